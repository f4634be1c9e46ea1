/*
 * Works out where saves go, points the file layer at the game, and words the message for a game
 * that cannot run. Paths are examined with stat and never opened here. One static record pairs the
 * running game's normalised path with the text typed for it; until Host_NoteGameTyped fills it,
 * Host_GameFileShownName hands back its argument.
 */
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
    // Without a usable HOME the account's own entry gives the folder, and /tmp serves when the
    // user has no entry. The text belongs to the C library, so it is copied into a string straight
    // away.
    const passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : "/tmp";
  }
  return std::string(home) + "/.local/share";
}

std::string Host_DefaultSaveDirectory(std::string_view saveKey) {
  std::string path = Host_UserDataDirectory();
  path += "/vantor/";
  // Appended as it stands, so the key must already be a single folder name, as Host_GameSaveKey
  // makes it.
  path += saveKey;
  path += '/';
  return path;
}

std::string Host_SelectGame(const char* path) {
  struct stat info;
  // Returns before any setter runs, so a path that does not exist leaves the file layer's settings
  // as they were.
  if (path == nullptr || stat(path, &info) != 0) return {};
  std::string given = path;
  if (S_ISDIR(info.st_mode)) {
    Platform_SetBundleDirectory(given);
    // Whether games/game.ios exists is not tested here; Host_MissingGameMessage does that.
    Platform_SetGameFileName("game.ios");
    if (given.back() != '/') given += '/';
    return given + "games/game.ios";
  }
  std::string folder = File_ExtractDir(given);
  // An empty folder part stands for the root when the path starts with '/', else for the working
  // folder.
  Platform_SetBundleDirectory(folder.empty() ? (given[0] == '/' ? "/" : ".") : folder);
  Platform_SetGameFileName(File_ExtractName(given));
  return given;
}

std::string Host_GameSaveKey(std::string_view projectName, int32_t gameId) {
  constexpr size_t kMaxNameLength = 64;
  std::string key;
  // The limit and the replacement go by bytes, not letters: a two-byte UTF-8 letter gives two
  // underscores, so "Zoë" with id 7 becomes "Zo__-7".
  for (char c : projectName.substr(0, kMaxNameLength)) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                      c == '-' || c == '_';
    key += kept ? c : '_';
  }
  // A name of dots alone is replaced as well: ".." with id 5 gives "game-5".
  if (key.empty() || key.find_first_not_of('.') == std::string::npos) key = "game";
  key += '-';
  key += std::to_string(gameId);
  return key;
}

namespace {

// What a file that is neither a regular file nor a folder is, for a message.
const char* SpecialKind(mode_t mode) {
  if (S_ISFIFO(mode)) return "a fifo";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "a special file";
}

}  // namespace

std::string Host_MissingGameMessage(const std::string& given) {
  // stat only: opening a fifo for reading would wait for a writer.
  struct stat info;
  if (stat(given.c_str(), &info) != 0) return "vantor: cannot find the game " + given + ": no such file or folder";
  if (S_ISDIR(info.st_mode)) {
    // back() is valid here because stat has already refused an empty path.
    std::string game = given + (given.back() == '/' ? "" : "/") + "games/game.ios";
    if (stat(game.c_str(), &info) != 0)
      return "vantor: the folder " + given + " holds no game: " + game + " is missing";
    // The second stat has overwritten info, which now describes the game file and not the folder.
    if (!S_ISREG(info.st_mode))
      return "vantor: the folder " + given + " holds no game: " + game + " is " + SpecialKind(info.st_mode) +
             ", not a file";
  } else if (!S_ISREG(info.st_mode)) {
    return "vantor: cannot run the game " + given + ": it is " + SpecialKind(info.st_mode) +
           ", not a game file or a bundle folder";
  }
  return {};
}

namespace {

struct STypedGame {
  std::string typed, path;  // path normalised
};
STypedGame& TypedGame() {
  static STypedGame game;
  return game;
}

}  // namespace

void Host_NoteGameTyped(const std::string& typed, const std::string& gamePath) {
  TypedGame().typed = typed;
  // A path that cannot be normalised leaves the record empty, and an empty record matches nothing.
  if (!Path_Normalise(gamePath, TypedGame().path)) TypedGame().path.clear();
}

std::string Host_GameFileShownName(const std::string& path) {
  std::string normalised;
  const STypedGame& game = TypedGame();
  // Both sides are compared in normalised form, so another spelling of the same path still finds
  // the typed name.
  if (game.path.empty() || !Path_Normalise(path, normalised) || normalised != game.path) return path;
  return game.typed;
}

std::string Host_FoundGamePath(const std::string& given) {
  struct stat info;
  if (given.empty() || stat(given.c_str(), &info) != 0) return given;
  if (S_ISDIR(info.st_mode)) {
    const std::string real = Path_Real(given);
    return real.empty() ? given : real;
  }
  // Only the folder is resolved, then the name is put back: with "link" leading to /data/x,
  // "link/Game.ios" becomes "/data/x/Game.ios" even when Game.ios is itself a link.
  std::string folder = File_ExtractDir(given);
  // One character (GCC 12 takes the assignment of a one-byte literal for an
  // overlapping copy).
  if (folder.empty()) folder.assign(1, given[0] == '/' ? '/' : '.');
  const std::string real = Path_Real(folder);
  if (real.empty()) return given;
  // The root already ends in '/', so none is added after it.
  return real + (real.back() == '/' ? "" : "/") + File_ExtractName(given);
}
