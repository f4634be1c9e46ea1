#include "host/host_paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "foundation/file_layer.h"

std::string Host_UserDataDirectory() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') {
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/share";
}

std::string Host_DefaultSaveDirectory(std::string_view gameFileName) {
  std::string path = Host_UserDataDirectory();
  path += "/vantor/";
  path += gameFileName;
  path += '/';
  return path;
}

std::string Host_SelectGame(const char* path) {
  struct stat info;
  if (path == nullptr || stat(path, &info) != 0) return {};
  std::string given = path;
  if (S_ISDIR(info.st_mode)) {
    Platform_SetBundleDirectory(given);
    Platform_SetGameFileName("game.ios");
    if (given.back() != '/') given += '/';
    return given + "games/game.ios";
  }
  std::string folder = File_ExtractDir(given);
  Platform_SetBundleDirectory(folder.empty() ? (given[0] == '/' ? "/" : ".") : folder);
  Platform_SetGameFileName(File_ExtractName(given));
  return given;
}
