/*
 * Computes CRC-32 from tables made at compile time, steps through NUL-terminated texts of 16-bit
 * code points, and writes integers as text. The decoding functions rest on DecodeSequence, which
 * takes at least one byte even at a NUL, so a loop over a text must stop at the NUL itself or
 * count its characters beforehand.
 */
#include "foundation/text.h"

#include <array>
#include <cinttypes>
#include <cstring>

#include "foundation/console.h"

namespace {

// Entry n is what byte n leaves after eight shifts, lowest bit first. For n = 128 seven shifts
// give 1, and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Tables for eight bytes a step: kCrcTables[k][n] is the register that byte n
// leaves after k more zero bytes, so eight lookups of one step are independent.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;
constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  tables[0] = kCrcTable;
  for (int k = 1; k < 8; ++k)
    for (uint32_t n = 0; n < 256; ++n) {
      // One more zero byte is one plain table step without data, so each table follows from the
      // one before it.
      const uint32_t c = tables[size_t(k - 1)][n];
      tables[size_t(k)][n] = (c >> 8) ^ kCrcTable[c & 0xFF];
    }
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// The length the lead byte announces: 1, 2 or 3.
int AnnouncedLength(unsigned char lead) {
  if ((lead & 0x80) == 0) return 1;
  return (lead & 0x20) ? 3 : 2;
}

// Decodes at p; length receives the bytes the character takes, which stops
// short at a NUL inside the sequence.
uint16_t DecodeSequence(const unsigned char* p, int& length) {
  unsigned lead = p[0];
  int announced = AnnouncedLength(lead);
  if (announced == 1) {
    length = 1;
    return uint16_t(lead);
  }
  // p[1] may be read because the lead is not NUL here, and p[2] only once p[1] is known not to be
  // NUL.
  unsigned b1 = p[1];
  unsigned b2 = (announced == 3 && b1 != 0) ? p[2] : 0;
  if (b1 == 0)
    length = 1;
  else if (announced == 3 && b2 == 0)
    length = 2;
  else
    length = announced;
  // The cut to 16 bits drops the lead's marker bits: E2 82 AC gives 0xE20AC, cut to 0x20AC.
  if (announced == 3) return uint16_t(((lead << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F)) & 0xFFFF);
  return uint16_t(((lead & 0x1F) << 6) | (b1 & 0x3F));
}

}  // namespace

void CRC32_BuildTable() {}

uint32_t CRC32_Update(const void* data, int32_t length, uint32_t crc) {
  auto* bytes = static_cast<const unsigned char*>(data);
  int32_t i = 0;
  // Eight bytes a step (map keys are often doubles: one step), then the rest
  // a byte at a time; the register is the same as byte by byte.
  for (; i + 8 <= length; i += 8) {
    const unsigned char* b = bytes + i;
    // The register is folded into the first four bytes. Shifts build the words, so the host's byte
    // order does not matter. Byte 0 has seven bytes after it and takes table 7; byte 7 takes table
    // 0.
    const uint32_t lo = crc ^ (uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    const uint32_t hi = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
    crc = kCrcTables[7][lo & 0xFF] ^ kCrcTables[6][(lo >> 8) & 0xFF] ^ kCrcTables[5][(lo >> 16) & 0xFF] ^
          kCrcTables[4][lo >> 24] ^ kCrcTables[3][hi & 0xFF] ^ kCrcTables[2][(hi >> 8) & 0xFF] ^
          kCrcTables[1][(hi >> 16) & 0xFF] ^ kCrcTables[0][hi >> 24];
  }
  for (; i < length; ++i) crc = kCrcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

uint32_t CRC32_Compute(const void* data, int32_t length) { return CRC32_Update(data, length, 0xFFFFFFFFu); }

// The eight-byte step of CRC32_Update with the starting register fixed; a change to one must be
// made in the other, or the same bytes give two values.
uint32_t CRC32_Compute8(uint64_t bytes) {
  const uint32_t lo = 0xFFFFFFFFu ^ uint32_t(bytes), hi = uint32_t(bytes >> 32);
  return kCrcTables[7][lo & 0xFF] ^ kCrcTables[6][(lo >> 8) & 0xFF] ^ kCrcTables[5][(lo >> 16) & 0xFF] ^
         kCrcTables[4][lo >> 24] ^ kCrcTables[3][hi & 0xFF] ^ kCrcTables[2][(hi >> 8) & 0xFF] ^
         kCrcTables[1][(hi >> 16) & 0xFF] ^ kCrcTables[0][hi >> 24];
}

uint32_t CRC32_String(const char* text) {
  // Equals the result for an empty text, which leaves the starting register unchanged.
  if (text == nullptr) return 0xFFFFFFFFu;
  return CRC32_Compute(text, int32_t(std::strlen(text)));
}

uint16_t UTF8_Decode(const char*& cursor) {
  int length = 1;
  uint16_t code = DecodeSequence(reinterpret_cast<const unsigned char*>(cursor), length);
  cursor += length;
  return code;
}

uint16_t UTF8_DecodeAt(const char* position) {
  int length = 1;
  return DecodeSequence(reinterpret_cast<const unsigned char*>(position), length);
}

// Writes no terminator; that is left to the caller. 0xE9 becomes C3 A9.
void UTF8_Encode(char*& cursor, uint16_t code) {
  auto* out = reinterpret_cast<unsigned char*>(cursor);
  if (code < 0x80) {
    out[0] = uint8_t(code);
    cursor += 1;
  } else if (code < 0x800) {
    out[0] = uint8_t(0xC0 | (code >> 6));
    out[1] = uint8_t(0x80 | (code & 0x3F));
    cursor += 2;
  } else {
    out[0] = uint8_t(0xE0 | (code >> 12));
    out[1] = uint8_t(0x80 | ((code >> 6) & 0x3F));
    out[2] = uint8_t(0x80 | (code & 0x3F));
    cursor += 3;
  }
}

int32_t UTF8_EncodedLength(uint16_t code) {
  if (code < 0x80) return 1;
  return code < 0x800 ? 2 : 3;
}

int32_t UTF8_Length(const char* text) {
  int32_t count = 0;
  while (*text != '\0') {
    UTF8_Decode(text);
    ++count;
  }
  return count;
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
  for (;;) {
    // Tested before either text is read, so n = 0 is equal whatever the texts hold. A negative n
    // stops at the next line and compares just the first characters.
    if (n == 0) return 0;
    if (*a == '\0' || *b == '\0' || n < 0) break;
    // Stepping copies leaves a and b on the characters that differ, for the last line to decode
    // again. A NUL decodes as 0, so "abc" against "ab" gives 99.
    const char* nextA = a;
    const char* nextB = b;
    uint16_t ca = UTF8_Decode(nextA);
    uint16_t cb = UTF8_Decode(nextB);
    --n;
    if (ca != cb) break;
    a = nextA;
    b = nextB;
  }
  return int32_t(UTF8_DecodeAt(a)) - int32_t(UTF8_DecodeAt(b));
}

const char* UTF8_FindSubstring(const char* text, const char* pattern) {
  int32_t n = UTF8_Length(text);
  int32_t m = UTF8_Length(pattern);
  const char* position = text;
  for (int32_t i = 0; i < n; ++i) {
    // An empty pattern has m = 0 and matches at the first position of a text that is not empty.
    if (UTF8_CompareN(position, pattern, m) == 0) return position;
    UTF8_Decode(position);
  }
  return nullptr;
}

const char* UTF8_FindLastOf(const char* text, uint16_t c1, uint16_t c2) {
  const char* position = text + std::strlen(text);
  for (;;) {
    uint16_t code = UTF8_DecodeAt(position);
    if (code == c1 || code == c2) return position;
    // Tested before stepping back, so the search never leaves the start of the text.
    if (position == text) return nullptr;
    // One byte back may land inside a character; the loop below goes on to its lead byte, as from
    // A9 to C3 in C3 A9.
    --position;
    while (position > text && (static_cast<unsigned char>(*position) & 0xC0) == 0x80) --position;
  }
}

char* Support_IntToString(int32_t value, char* buffer, int32_t base) {
  if (base < 2 || base > 36) {
    buffer[0] = '\0';
    return buffer;
  }
  // The digits mirror around '0' at index 35, so a negative remainder finds its digit too: -7
  // reads index 28, '7'. The value is never negated, which would overflow for the smallest
  // int32_t.
  static const char kDigits[] = "zyxwvutsrqponmlkjihgfedcba9876543210123456789abcdefghijklmnopqrstuvwxyz";
  bool negative = value < 0;
  char* out = buffer;
  int32_t rest = value;
  do {
    int32_t q = rest / base;
    int32_t r = rest - q * base;
    *out++ = kDigits[35 + r];
    rest = q;
  } while (rest != 0);
  if (negative) *out++ = '-';
  *out = '\0';
  // Digits were written lowest first and the sign last: -42 stands as "24-" until this reversal.
  for (char *lo = buffer, *hi = out - 1; lo < hi; ++lo, --hi) {
    char t = *lo;
    *lo = *hi;
    *hi = t;
  }
  return buffer;
}

bool Text_SizeAllowed(int64_t bytes, const char* what) {
  if (bytes <= TEXT_MAX_BYTES) return true;
  Error_Raise("%s :: a text of %" PRId64 " bytes is longer than the limit of %" PRId64 " bytes", what, bytes,
              TEXT_MAX_BYTES);
  return false;
}
