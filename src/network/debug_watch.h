// The string table the debugger publishes while a watch or condition runs.
#pragma once

#include <cstdint>

// Entry n of the watch string table, or null when empty or absent.
const char* Debug_WatchString(int32_t index);
void Debug_SetWatchStrings(const char* const* strings, int32_t count);
