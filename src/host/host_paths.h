// Where the host finds the game and keeps the player's files.
#pragma once

#include <string>
#include <string_view>

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; no trailing '/'.
std::string Host_UserDataDirectory();
// <user data folder>/vantor/<game file name>/
std::string Host_DefaultSaveDirectory(std::string_view gameFileName);
// Points the file layer at a game given as a bundle folder (holding
// games/game.ios) or as a game file (its folder becomes the bundle).
// Answers the game file's path, or empty text when the path is neither.
std::string Host_SelectGame(const char* path);
