// Look-ups in the generated Unicode tables.
#include <algorithm>

#include "objects/unicode_tables.h"

namespace {

// The table must be sorted by its from field for the binary search. A code point with no entry
// maps to itself.
uint32_t Map(const SUnicodeMapping* table, int32_t count, uint32_t cp) {
  const SUnicodeMapping* end = table + count;
  const SUnicodeMapping* it =
      std::lower_bound(table, end, cp, [](const SUnicodeMapping& m, uint32_t c) { return m.from < c; });
  return it != end && it->from == cp ? it->to : cp;
}

}  // namespace

// ASCII is answered without the table: "A" (65) becomes 97.
uint32_t Unicode_ToLower(uint32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp + 32 : cp;
  return Map(Unicode_LowerTable, Unicode_LowerCount, cp);
}

uint32_t Unicode_ToUpper(uint32_t cp) {
  if (cp < 0x80) return cp >= 'a' && cp <= 'z' ? cp - 32 : cp;
  return Map(Unicode_UpperTable, Unicode_UpperCount, cp);
}

EUnicodeCategory Unicode_Category(uint32_t cp) {
  if (cp > 0x10FFFF) return UNICODE_CN;
  const SUnicodeCategoryRange* end = Unicode_CategoryTable + Unicode_CategoryCount;
  // Finds the first range that starts beyond cp; the one before it holds cp. This needs ranges
  // sorted by first, with the table's first range starting at 0, or it - 1 would fall before the
  // table.
  const SUnicodeCategoryRange* it = std::upper_bound(
      Unicode_CategoryTable, end, cp, [](uint32_t c, const SUnicodeCategoryRange& r) { return c < r.first; });
  return static_cast<EUnicodeCategory>((it - 1)->category);
}
