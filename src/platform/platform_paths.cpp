/*
 * Turns file names into normalised paths and tests whether a path is a directory.
 */
#include "platform/platform_paths.h"

#include <sys/stat.h>

#include <cstring>

#include "foundation/file_layer.h"
#include "foundation/run_globals.h"

bool IOS_ResolvePath(const char* name, std::string& out) {
  out.clear();
  if (name == nullptr || std::strlen(name) > kMaxPathLength) return false;
  std::string joined;
  if (name[0] == '/') {
    joined = name;
  } else {
    const char* base = Run_WorkingDirectory != nullptr ? Run_WorkingDirectory : Platform_GetBundlePrefix();
    if (base == nullptr) return false;
    joined = base;
    if (joined.empty() || joined.back() != '/') joined += '/';
    joined += name;
  }
  // The limit is checked again because the base can push a short name past it.
  return Path_Normalise(joined, out) && out.size() <= kMaxPathLength;
}

bool IOS_DirectoryExists(const char* path) {
  // stat follows symbolic links, so a link to a directory counts as one.
  struct stat info;
  return path != nullptr && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
