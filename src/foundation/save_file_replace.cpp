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

bool WriteAll(int fd, const uint8_t* bytes, int64_t length) {
  int64_t done = 0;
  while (done < length) {
    const ssize_t wrote = ::write(fd, bytes + done, size_t(length - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += wrote;
  }
  return true;
}

}  // namespace

bool LoadSave_ReplaceSaveFile(const char* name, const void* data, int64_t length) {
  const std::string path = LoadSave_GetSaveWritePath(name);
  if (path.empty() || path.back() == '/' || length < 0 || (length > 0 && !data)) return false;
  // A fifo, device or socket there is refused, not renamed over.
  if (!LoadSave_CanReplace(path)) return false;
  File_CreateParentDirectory(path);
  // The temporary lies in the same folder, so the rename never crosses file systems.
  std::string temporary = path + ".XXXXXX";
  const int fd = Area_MakeTemporary(temporary);
  if (fd < 0) return false;
  // As a file the save area makes directly (mkstemp makes it private).
  ::fchmod(fd, 0644);
  bool good = WriteAll(fd, static_cast<const uint8_t*>(data), length);
  good = ::fsync(fd) == 0 && good;
  good = ::close(fd) == 0 && good;
  good = good && Area_Rename(temporary.c_str(), path.c_str()) == 0;
  if (!good) Area_Remove(temporary.c_str());
  return good;
}
