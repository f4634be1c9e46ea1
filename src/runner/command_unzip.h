// Expanding zip archives (stored and deflated entries).
#pragma once

#include <string>
#include <vector>

// Opens the zip file (failure: "Unable to open %s for decompression\n" on the
// debug console, answer false) and writes every entry below the target
// folder. The first pathCount entry paths ("<folder>/<entry>", at most
// pathSize - 1 characters) are recorded into paths when it is given.
// Entries whose names would lead outside the folder are skipped.
bool Command_Unzip(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                   std::vector<std::string>* paths);
