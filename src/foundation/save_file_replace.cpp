#include "foundation/save_file_replace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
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

}  // namespace

bool LoadSave_ReplaceSaveFile(const char* name, const void* data, int64_t length) {
  const std::string path = LoadSave_GetSaveWritePath(name);
  if (path.empty() || path.back() == '/' || length < 0 || (length > 0 && !data)) return false;
  // A fifo, device or socket there is refused, not renamed over.
  if (!LoadSave_CanReplace(path)) return false;
  File_CreateParentDirectory(path);
  // The temporary lies in the same folder, so the rename never crosses file
  // systems; its name is hidden from listings of the folder.
  const std::string directory = File_ExtractDir(path);
  std::string temporary = directory + "/.vantor-write-XXXXXX";
  const int fd = Area_MakeTemporary(temporary);
  if (fd < 0) return false;
  // As a file the save area makes directly (the temporary is made private).
  bool good = ::fchmod(fd, 0666 & ~CreationMask()) == 0;
  good = good && LoadSave_WriteAll(fd, data, length) == length;
  good = good && ::fsync(fd) == 0;
  good = ::close(fd) == 0 && good;
  good = good && Area_Rename(temporary.c_str(), path.c_str()) == 0;
  if (!good) Area_Remove(temporary.c_str());
  return good;
}
