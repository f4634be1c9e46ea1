/*
 * Rewrites legacy newline markers inside the caller's own buffer and hands out environment values
 * as copies the caller owns.
 */
#include "foundation/utilities.h"

#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"

int32_t Support_HashToNewline(char* text) {
  if (text == nullptr) return 0;
  if (!Run_Version2) {
    // Writing never overtakes reading, as each step stores one byte and consumes one or two: a\#b#
    // becomes a#b plus a carriage return.
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
      if (in[0] == '\\' && in[1] == '#') {
        *out++ = '#';
        ++in;
      } else {
        *out++ = in[0] == '#' ? '\r' : in[0];
      }
    }
    *out = '\0';
  }
  return UTF8_Length(text);
}

char* Support_GetEnv(const char* name) {
  const char* value = name ? std::getenv(name) : nullptr;
  if (value == nullptr) return nullptr;
  // Counts the terminator, so the memcpy brings it along.
  size_t size = std::strlen(value) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
  std::memcpy(copy, value, size);
  return copy;
}

int32_t Support_IsBigEndian() { return 0; }
