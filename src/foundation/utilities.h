// Small text and platform utilities.
#pragma once

#include <cstdint>

// Legacy content only (not version-2): in place, each '#' becomes a carriage
// return and the pair '\' '#' becomes one '#'. Answers the text's length in
// code points; 0 for a null text.
int32_t Support_HashToNewline(char* text);
// A copy of the environment variable's value from the memory manager (the
// caller frees it with MemoryManager::Free), or null when it is not set.
char* Support_GetEnv(const char* name);
// The engine runs little-endian: 0.
int32_t Support_IsBigEndian();
