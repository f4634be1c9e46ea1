/*
 * Holds a borrowed string table and hands out its entries; nothing is copied, so the table must
 * outlive its use.
 */
#include "network/debug_watch.h"

namespace {
const char* const* g_strings = nullptr;
int32_t g_watchCount = 0;
}  // namespace

const char* Debug_WatchString(int32_t index) {
  if (!g_strings || index < 0 || index >= g_watchCount) return nullptr;
  return g_strings[index];
}

void Debug_SetWatchStrings(const char* const* strings, int32_t count) {
  g_strings = strings;
  g_watchCount = count;
}
