// Path services of the platform layer used by the file layer.
#pragma once

#include <string>

// A name not starting with '/' is appended to the game's working directory
// (or, while there is none, to the bundle prefix); the result is normalised
// lexically. False when the name climbs above the root or is too long.
bool IOS_ResolvePath(const char* name, std::string& out);
// True when the path exists and is a directory.
bool IOS_DirectoryExists(const char* path);
