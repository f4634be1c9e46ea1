/*
 * Converts between the engine's UTF-8 and the UTF-16 units that string positions count. One
 * decoder serves both the whole-text conversion and the single-unit look-up, so the two agree on
 * positions even for malformed text.
 */
#include "objects/utf16_text.h"

#include "foundation/memory.h"

// Must not be called at the closing NUL, as it steps past the first byte unconditionally.
uint32_t UTF8_NextCodePoint(const unsigned char*& p) {
  uint32_t lead = *p++;
  int more;
  uint32_t cp;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    more = 1;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    more = 2;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    more = 3;
    cp = lead & 0x07;
  } else {
    return lead;
  }
  // All continuation bytes are checked before any is consumed, so after a broken sequence p stands
  // just behind the lead byte and decoding resumes there.
  for (int i = 0; i < more; ++i) {
    if ((p[i] & 0xC0) != 0x80) return lead;
  }
  for (int i = 0; i < more; ++i) cp = (cp << 6) | (*p++ & 0x3F);
  return cp > 0x10FFFF ? lead : cp;
}

void UTF8_Append(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

UTF16Text::UTF16Text(const char* text) {
  const auto* start = reinterpret_cast<const unsigned char*>(text ? text : "");
  // The first pass counts units and the second fills them; both must decode alike, or the writes
  // would not match the block's size.
  int64_t n = 0;
  for (const unsigned char* p = start; *p;) n += UTF8_NextCodePoint(p) > 0xFFFF ? 2 : 1;
  count = int32_t(n);
  units = static_cast<uint16_t*>(MemoryManager::Alloc(uint64_t(n > 0 ? n : 1) * 2, __FILE__, __LINE__, true));
  int32_t i = 0;
  for (const unsigned char* p = start; *p;) {
    uint32_t cp = UTF8_NextCodePoint(p);
    if (cp > 0xFFFF) {
      // U+1F600 leaves 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
      cp -= 0x10000;
      units[i++] = uint16_t(0xD800 + (cp >> 10));
      units[i++] = uint16_t(0xDC00 + (cp & 0x3FF));
    } else {
      units[i++] = uint16_t(cp);
    }
  }
}

UTF16Text::~UTF16Text() { MemoryManager::Free(units); }

std::string UTF16_Encode(const uint16_t* units, int32_t start, int32_t count) {
  std::string out;
  out.reserve(size_t(count > 0 ? count : 0));
  for (int32_t i = start; i < start + count; ++i) {
    uint32_t u = units[i];
    if (u == 0) break;
    // The low half is sought only inside the range, so a pair cut by its end leaves the high half
    // to be encoded alone.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < start + count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      u = (u - 0xD800) * 0x400 + 0x10000 + (units[i + 1] - 0xDC00u);
      ++i;
    }
    UTF8_Append(out, u);
  }
  return out;
}

// Decodes from the start on each call, so the cost grows with the index; a loop over a long text
// is cheaper on a UTF16Text.
uint16_t UTF16_CodeUnitAt(const char* text, int64_t index) {
  if (index < 0 || !text) return 0;
  int64_t n = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p;) {
    uint32_t cp = UTF8_NextCodePoint(p);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      if (n == index) return uint16_t(0xD800 + (cp >> 10));
      if (n + 1 == index) return uint16_t(0xDC00 + (cp & 0x3FF));
      n += 2;
    } else {
      if (n == index) return uint16_t(cp);
      ++n;
    }
  }
  return 0;
}
