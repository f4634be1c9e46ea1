// Script texts as UTF-16 code units: the engine keeps strings as UTF-8, the
// object runtime's string methods count positions in code units.
#pragma once

#include <cstdint>
#include <string>

// A UTF-8 text's code units (two for each code point above U+FFFF). The
// units are a memory-manager block of exactly count units.
class UTF16Text {
 public:
  explicit UTF16Text(const char* text);
  virtual ~UTF16Text();
  UTF16Text(const UTF16Text&) = delete;
  UTF16Text& operator=(const UTF16Text&) = delete;

  uint16_t* units = nullptr;
  int32_t count = 0;
};

// Decodes the next code point of a NUL-terminated UTF-8 text and advances p;
// a sequence cut short by the end or by a byte that does not continue it
// gives the lead byte's value alone.
uint32_t UTF8_NextCodePoint(const unsigned char*& p);
// Appends the UTF-8 form of a code point (a surrogate half as its
// three-byte form).
void UTF8_Append(std::string& out, uint32_t cp);
// The UTF-8 form of units [start, start + count): a high surrogate followed
// by a low one makes one code point; a unit 0 ends the text.
std::string UTF16_Encode(const uint16_t* units, int32_t start, int32_t count);
// The unit at index (the surrogate halves of a code point above U+FFFF);
// 0 for an index outside the text.
uint16_t UTF16_CodeUnitAt(const char* text, int64_t index);
