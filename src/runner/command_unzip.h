// Expanding zip archives into a folder (libzip, opened with the first archive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Most bytes one archive may expand to, all entries together.
constexpr int64_t kUnzipMaxTotalBytes = int64_t(1) << 30;

// Opens the zip file (failure: "Unable to open %s for decompression\n" on the
// debug console, answer 0) and writes every file entry of non-zero size below
// the target folder; answers the archive's number of entries. Entries are
// opened by index. An entry whose normalised path would leave the folder, a
// symbolic link, or an entry that would take the archive past
// kUnzipMaxTotalBytes is skipped. The first pathCount written entry paths
// ("<folder>/<entry>", at most pathSize - 1 characters) are recorded into
// paths when it is given.
int32_t Command_Unzip(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                      std::vector<std::string>* paths);
// The same with another bound on the bytes written.
int32_t Command_UnzipBounded(const char* zipFile, const char* targetFolder, int pathCount, int pathSize,
                             std::vector<std::string>* paths, int64_t maxTotalBytes);
