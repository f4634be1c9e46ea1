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

std::string Host_DefaultSaveDirectory(std::string_view saveKey) {
  std::string path = Host_UserDataDirectory();
  path += "/vantor/";
  path += saveKey;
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

std::string Host_GameSaveKey(std::string_view projectName, int32_t gameId) {
  constexpr size_t kMaxNameLength = 64;
  std::string key;
  for (char c : projectName.substr(0, kMaxNameLength)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    key += kept ? c : '_';
  }
  if (key.empty() || key.find_first_not_of('.') == std::string::npos) key = "game";
  key += '-';
  key += std::to_string(gameId);
  return key;
}

std::string Host_MissingGameMessage(const std::string& given) {
  struct stat info;
  if (stat(given.c_str(), &info) != 0) return "vantor: cannot find the game " + given + ": no such file or folder";
  if (S_ISDIR(info.st_mode)) {
    std::string game = given + (given.back() == '/' ? "" : "/") + "games/game.ios";
    if (stat(game.c_str(), &info) != 0)
      return "vantor: the folder " + given + " holds no game: " + game + " is missing";
  }
  return {};
}
