// CRC-32, UTF-8 helpers and integer-to-text conversion.
//
// Texts are NUL-terminated UTF-8 whose code points are 16-bit: sequences of
// one to three bytes, told apart by the lead byte alone (bit 7 clear: one
// byte; bit 7 and bit 5 set: three; bit 7 set, bit 5 clear: two). Nothing is
// validated, but decoding never reads past the terminating NUL: a sequence
// cut short by it is one character that ends at the NUL, its missing bytes
// read as zero bits.
#pragma once

#include <cstddef>
#include <cstdint>

// The longest text a script may have made for it, in bytes without the
// terminator. Every text whose size a script chooses (joins, repeats,
// formats, replacements, the text form of a value) is refused above it
// with a runtime error, before anything is allocated.
constexpr int64_t TEXT_MAX_BYTES = int64_t(1) << 26;
// True when a text of that many bytes may be made; otherwise raises the
// runtime error "<what> :: a text of N bytes is longer than the limit of
// TEXT_MAX_BYTES bytes" and answers false.
bool Text_SizeAllowed(int64_t bytes, const char* what);

// The CRC table is a compile-time constant; kept as the start-up step.
void CRC32_BuildTable();
// For each byte: crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8). A length of 0
// or less answers crc unchanged.
uint32_t CRC32_Update(const void* data, int32_t length, uint32_t crc);
// Started at 0xFFFFFFFF and not inverted at the end: the bitwise complement
// of the standard CRC-32.
uint32_t CRC32_Compute(const void* data, int32_t length);
// CRC32_Compute of eight bytes given as their little-endian word (a double's
// or a pointer's bytes in memory order).
uint32_t CRC32_Compute8(uint64_t bytes);
// CRC32_Compute over a NUL-terminated text; 0xFFFFFFFF for a null text.
uint32_t CRC32_String(const char* text);

// Decodes the character at the cursor and advances the cursor past it (one
// byte for a NUL).
uint16_t UTF8_Decode(const char*& cursor);
inline uint16_t UTF8_Decode(char*& cursor) {
  const char* c = cursor;
  uint16_t code = UTF8_Decode(c);
  cursor += c - cursor;
  return code;
}
uint16_t UTF8_DecodeAt(const char* position);
// Writes 1, 2 or 3 bytes at the cursor and advances it.
void UTF8_Encode(char*& cursor, uint16_t code);
int32_t UTF8_EncodedLength(uint16_t code);
// Code points before the terminating NUL.
int32_t UTF8_Length(const char* text);
// Compares at most n code points: 0 when equal that far, else the difference
// of the code points where they part (a text that ends first is smaller).
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);
// The first position of pattern in text; null when absent or text is empty.
const char* UTF8_FindSubstring(const char* text, const char* pattern);
inline char* UTF8_FindSubstring(char* text, const char* pattern) {
  return const_cast<char*>(UTF8_FindSubstring(static_cast<const char*>(text), pattern));
}
// Searching backwards from the terminating NUL (which is tested first), the
// last position holding c1 or c2; null when none.
const char* UTF8_FindLastOf(const char* text, uint16_t c1, uint16_t c2);
inline char* UTF8_FindLastOf(char* text, uint16_t c1, uint16_t c2) {
  return const_cast<char*>(UTF8_FindLastOf(static_cast<const char*>(text), c1, c2));
}

// The length of the longest start of a text of length bytes that has at
// most limit bytes and ends at a character boundary: length when it fits,
// else limit less the bytes of a sequence the limit falls inside (the byte
// at limit is a continuation byte, 10xxxxxx; at most three are stepped
// back over, so a run of stray continuation bytes is cut at limit).
// Inline: the console, which the memory manager's own test program links
// alone, cuts with it too.
inline size_t UTF8_BoundaryBefore(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  auto continues = [text](size_t at) { return (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80; };
  size_t at = limit;
  while (at > 0 && limit - at < 3 && continues(at)) --at;
  return continues(at) ? limit : at;
}

// The value as text in a base from 2 to 36 (empty text for any other base);
// buffer holds at least 34 bytes. Answers buffer.
char* Support_IntToString(int32_t value, char* buffer, int32_t base);
