#include "foundation/save_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>

#include "foundation/area_walk.h"
#include "foundation/file_layer.h"

namespace {

// The process's file-creation mask, read once (setting it to read it is
// not for every write: another thread may make a file meanwhile).
mode_t CreationMask() {
  static const mode_t mask = [] {
    const mode_t was = umask(0);
    umask(was);
    return was;
  }();
  return mask;
}

// Whether the target's entry in the folder may be renamed over: nothing, a
// regular file, or a link that leads (inside the area) to nothing or a
// regular file; never a fifo, device, socket or folder, nor a link leading
// out. Only a link is looked at again by its path: what lies there decides
// a refusal, never where the bytes land.
bool Replaceable(int folder, const std::string& leaf, const std::string& path) {
  struct stat info;
  if (fstatat(folder, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISLNK(info.st_mode)) return LoadSave_CanReplace(path);
  return S_ISREG(info.st_mode);
}

// A new private file in the folder, its name hidden from listings
// (".vantor-write-" and six letters); -1 when none could be made.
int MakeTemporary(int folder, std::string& name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".vantor-write-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

bool LoadSave_ReplaceSaveFile(const char* name, const void* data, int64_t length) {
  const std::string path = LoadSave_GetSaveWritePath(name);
  if (path.empty() || path.back() == '/' || length < 0 || (length > 0 && !data)) return false;
  // One folder for the whole replace, opened once (and made when missing):
  // the temporary is made, renamed over the target and, on failure,
  // removed in it, so another program renaming or exchanging the folder
  // meanwhile moves the whole save with it, never half of it.
  std::string leaf;
  const int folder = Area_OpenFolderOf(path.c_str(), true, leaf);
  if (folder < 0) return false;
  std::string temporary;
  const int fd = Replaceable(folder, leaf, path) ? MakeTemporary(folder, temporary) : -1;
  if (fd < 0) {
    close(folder);
    return false;
  }
  // As a file the save area makes directly (the temporary is made private).
  bool good = ::fchmod(fd, 0666 & ~CreationMask()) == 0;
  good = good && LoadSave_WriteAll(fd, data, length) == length;
  good = good && ::fsync(fd) == 0;
  good = ::close(fd) == 0 && good;
  good = good && renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
  if (!good) unlinkat(folder, temporary.c_str(), 0);
  close(folder);
  return good;
}
