// Source positions of running code from a unit's debug line table.
#include <cstring>
#include <string>

#include "foundation/value_helpers.h"
#include "interpreter/vm_frame.h"

namespace {
// Holds the line VM_GetSourceLineText last returned; its next call overwrites it, and longer lines
// are cut to 255 bytes.
char g_lineText[256];
constexpr char kLineDirective[] = "#line ";
}  // namespace

// Pairs are (code offset, source position), ascending by offset, since the scan stops at the first
// one past the target. With offsets 0, 12 and 40, offset 20 yields the pair of 12; an offset
// before the first yields null.
const int32_t* VM_FindLineEntry(const VMBuffer* lineTable, int32_t offset) {
  if (!lineTable || !lineTable->code || lineTable->size < 8) return nullptr;
  const auto* pairs = reinterpret_cast<const int32_t*>(lineTable->code);
  int32_t count = lineTable->size / 8;
  const int32_t* found = nullptr;
  for (int32_t i = 0; i < count; ++i) {
    if (pairs[2 * i] > offset) break;
    found = &pairs[2 * i];
  }
  return found;
}

// Counts newlines backwards from the entry's position until a line directive or the text's start.
// Without an entry it answers -1, without text 1; name stays null unless a directive is met.
int32_t VM_GetSourceLine(const int32_t* entry, const char* sourceText, char** name) {
  if (name) *name = nullptr;
  if (!entry) return -1;
  if (!sourceText) return 1;
  int32_t length = static_cast<int32_t>(std::strlen(sourceText));
  int32_t pos = entry[1];
  if (pos >= length) pos = length - 1;
  int32_t newlines = 0;
  for (int32_t p = pos - 1; p >= 0; --p) {
    if (sourceText[p] != '\n') continue;
    if (std::strncmp(sourceText + p + 1, kLineDirective, sizeof kLineDirective - 1) == 0) {
      const char* q = sourceText + p + 1 + (sizeof kLineDirective - 1);
      const char* nameStart = q;
      while (*q && *q != ' ' && *q != '\t' && *q != '\r' && *q != '\n') ++q;
      const char* nameEnd = q;
      while (*q == ' ' || *q == '\t') ++q;
      int32_t number = 0;
      while (*q >= '0' && *q <= '9') number = number * 10 + (*q++ - '0');
      if (name) {
        size_t n = static_cast<size_t>(nameEnd - nameStart);
        std::string copy(nameStart, n);
        *name = VM_StrDup(copy.c_str());
      }
      // The newline ending the directive's own line was counted too, hence the -1: right below a
      // directive numbered 10, 1 + 10 - 1 gives 10.
      return newlines + number - 1;
    }
    ++newlines;
  }
  return 1 + newlines;
}

const char* VM_GetSourceLineText(const int32_t* entry, const char* sourceText) {
  if (!entry || !sourceText) return "<unknown source line>";
  // The position counts UTF-8 characters here.
  int32_t characters = 0;
  for (const char* p = sourceText; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++characters;
  int32_t target = entry[1];
  // Empty text makes this -1, so the walk is skipped and the line comes out empty.
  if (target > characters - 1) target = characters - 1;
  const char* p = sourceText;
  const char* lineStart = sourceText;
  for (int32_t c = 0; c < target && *p; ++c) {
    // Only newlines before the target move the start, so a position on a newline belongs to the
    // line it ends.
    if (*p == '\n') lineStart = p + 1;
    ++p;
    while ((static_cast<unsigned char>(*p) & 0xC0) == 0x80) ++p;
  }
  size_t n = 0;
  while (lineStart[n] && lineStart[n] != '\n' && n < sizeof g_lineText - 1) ++n;
  std::memcpy(g_lineText, lineStart, n);
  g_lineText[n] = 0;
  return g_lineText;
}
