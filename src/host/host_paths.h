// Where the host finds the game and keeps the player's files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; no trailing '/'.
std::string Host_UserDataDirectory();
// <user data folder>/vantor/<save key>/
std::string Host_DefaultSaveDirectory(std::string_view saveKey);
// The save key of a game: its project name and game id from the general
// header, made safe as one folder name ("Name-1001"): letters, digits, '.',
// '-' and '_' are kept, anything else becomes '_'; never empty, "." or "..".
std::string Host_GameSaveKey(std::string_view projectName, int32_t gameId);
// Why the game given to vantor cannot be run, or empty text when it can:
// the first line the host prints on standard error before the run. A name
// no file has, a folder without games/game.ios, and a game that is neither a
// file nor a folder (a fifo, a device, a socket), which is never opened.
std::string Host_MissingGameMessage(const std::string& given);
// The game as the kernel finds it, links followed: a folder's real path, or a
// file's name in its folder's real path (the name itself kept, even when it
// is a link); the path given when it cannot be resolved. The lexical form of
// a path through a link ("L/../Game.ios") can name another place.
std::string Host_FoundGamePath(const std::string& given);
// The game file the host runs (as Host_SelectGame answered it) and the path
// typed for it: a message about that file names it as typed, never the
// place a link led to.
void Host_NoteGameTyped(const std::string& typed, const std::string& gamePath);
// The path typed for the game file at path when it is the one the host runs; else path.
std::string Host_GameFileShownName(const std::string& path);
// Points the file layer at a game given as a bundle folder (holding
// games/game.ios) or as a game file (its folder becomes the bundle).
// Answers the game file's path, or empty text when the path is neither.
std::string Host_SelectGame(const char* path);
