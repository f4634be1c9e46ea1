#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

TEST(Crc32Test, NoFinalInversion) {
  struct Case {
    const char* data;
    uint32_t crc;
  };
  const Case cases[] = {
      {"123456789", 0x340BC6D9u},  // complement of the standard check value 0xCBF43926
      {"abc", 0xCADBBE3Du},
      {"", 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CRC32_Compute(c.data, int32_t(std::strlen(c.data))), c.crc) << c.data;
    EXPECT_EQ(CRC32_String(c.data), c.crc) << c.data;
  }
  EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(CRC32_Update("abc", -1, 0x12345678u), 0x12345678u);
  // Updating in two pieces continues the same register.
  EXPECT_EQ(CRC32_Update("6789", 4, CRC32_Compute("12345", 5)), 0x340BC6D9u);
}

// Every length and start, against the register computed bit by bit from the
// polynomial: the eight-byte steps and the byte tail agree with it.
TEST(Crc32Test, LongInputsMatchTheBitByBitRegister) {
  unsigned char bytes[96];
  for (int i = 0; i < 96; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
  auto bitwise = [](const unsigned char* p, int n, uint32_t crc) {
    for (int i = 0; i < n; ++i) {
      crc ^= p[i];
      for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc;
  };
  for (int start = 0; start < 8; ++start)
    for (int length = 0; length <= 80; ++length) {
      EXPECT_EQ(CRC32_Compute(bytes + start, length), bitwise(bytes + start, length, 0xFFFFFFFFu))
          << start << " " << length;
      EXPECT_EQ(CRC32_Update(bytes + start, length, 0x1234567u), bitwise(bytes + start, length, 0x1234567u));
    }
}

// The eight-byte form is the register of the word's bytes in memory order.
TEST(Crc32Test, EightByteWordsMatchTheirBytes) {
  const double reals[] = {0.0, -0.0, 1.0, 0.25, 1.5e300, -7.125, 1e-300};
  for (double real : reals) {
    uint64_t bits;
    std::memcpy(&bits, &real, 8);
    EXPECT_EQ(CRC32_Compute8(bits), CRC32_Compute(&real, 8)) << real;
  }
  const uint64_t words[] = {0, 1, 0xFFFFFFFFFFFFFFFFull, 0x0123456789ABCDEFull, 0x8000000000000000ull};
  for (uint64_t word : words) EXPECT_EQ(CRC32_Compute8(word), CRC32_Compute(&word, 8)) << word;
}

TEST(Utf8Test, DecodeAdvancesBySequenceLength) {
  struct Case {
    const char* bytes;
    uint16_t code;
    int advance;
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x07D8, 3},  // four-byte lead read as three bytes
      {"\x85" "A", 0x0141, 2},           // stray continuation as a two-byte lead
      {"\xA9\x80\x80", 0x9000, 3},      // and as a three-byte lead
      // Cut short by the terminating NUL: one character ending at the NUL.
      {"\xC3", 0xC0, 1},
      {"\xE2", 0x2000, 1},
      {"\xE2\x82", 0x2080, 2},
      {"", 0, 1},
  };
  for (const Case& c : cases) {
    const char* cursor = c.bytes;
    EXPECT_EQ(UTF8_Decode(cursor), c.code) << testing::PrintToString(c.bytes);
    EXPECT_EQ(cursor - c.bytes, c.advance) << testing::PrintToString(c.bytes);
    EXPECT_EQ(UTF8_DecodeAt(c.bytes), c.code);
  }
}

TEST(Utf8Test, EncodeRoundTripsAtTheLengthBoundaries) {
  struct Case {
    uint16_t code;
    const char* bytes;
  };
  const Case cases[] = {
      {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
  };
  for (const Case& c : cases) {
    char buffer[4] = {};
    char* cursor = buffer;
    UTF8_Encode(cursor, c.code);
    EXPECT_STREQ(buffer, c.bytes);
    EXPECT_EQ(cursor - buffer, UTF8_EncodedLength(c.code));
    EXPECT_EQ(UTF8_EncodedLength(c.code), int(std::strlen(c.bytes)));
    const char* in = buffer;
    EXPECT_EQ(UTF8_Decode(in), c.code);
  }
}

TEST(Utf8Test, LengthCountsCodePointsAndTruncatedTails) {
  struct Case {
    const char* text;
    int32_t length;
  };
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"\xC3\xA9t\xC3\xA9", 3}, {"\xE2\x82\xAC!", 2},
      {"ab\xE2", 3}, {"ab\xE2\x82", 3}, {"ab\xC3", 3},
  };
  for (const Case& c : cases) EXPECT_EQ(UTF8_Length(c.text), c.length) << testing::PrintToString(c.text);
}

TEST(Utf8Test, CompareN) {
  struct Case {
    const char* a;
    const char* b;
    int32_t n;
    int32_t result;
  };
  const Case cases[] = {
      {"abc", "abd", 2, 0},
      {"abc", "abd", 3, -1},
      {"abc", "abc", 10, 0},   // texts that end together
      {"ab", "abc", 3, -'c'},  // the text that ends first is smaller
      {"abc", "ab", 3, 'c'},
      {"x", "y", 0, 0},
      {"x", "y", -1, 'x' - 'y'},
      {"\xE2\x82\xAC", "\xC3\xA9", 1, 0x20AC - 0xE9},
      {"a\xE2", "a\xE2\x82", 5, 0x2000 - 0x2080},  // truncated tails stay inside their texts
  };
  for (const Case& c : cases)
    EXPECT_EQ(UTF8_CompareN(c.a, c.b, c.n), c.result) << c.a << " / " << c.b << " n=" << c.n;
}

TEST(Utf8Test, FindSubstringAndFindLastOf) {
  const char* text = "h\xC3\xA9llo w\xC3\xA9rld";
  struct SubCase {
    const char* text;
    const char* pattern;
    int offset;  // -1: not found
  };
  const SubCase subs[] = {
      {text, "llo", 3}, {text, "w\xC3\xA9", 7}, {text, "rld", 10}, {text, "rlds", -1},
      {text, "", 0}, {"", "", -1}, {"", "a", -1}, {"ab\xE2", "\xE2", 2},
  };
  for (const SubCase& c : subs) {
    const char* found = UTF8_FindSubstring(c.text, c.pattern);
    EXPECT_EQ(found ? int(found - c.text) : -1, c.offset) << c.pattern;
  }

  struct LastCase {
    const char* text;
    uint16_t c1, c2;
    int offset;
  };
  const LastCase lasts[] = {
      {text, 0xE9, 0xE9, 8},  // the second é, found walking backwards over its continuation byte
      {text, 'h', 'w', 7},
      {text, 'h', 'q', 0},
      {text, 0, 'x', 13},     // the terminator is tested first
      {text, 'q', 'z', -1},
      {"", 'a', 'b', -1},
      {"\x80\x80", 'a', 'b', -1},  // a text of continuation bytes never steps before its start
  };
  for (const LastCase& c : lasts) {
    const char* found = UTF8_FindLastOf(c.text, c.c1, c.c2);
    EXPECT_EQ(found ? int(found - c.text) : -1, c.offset) << c.c1;
  }
}

TEST(IntToStringTest, Bases) {
  struct Case {
    int32_t value;
    int32_t base;
    const char* text;
  };
  const Case cases[] = {
      {-2147483648, 10, "-2147483648"}, {255, 16, "ff"}, {10, 1, ""}, {10, 37, ""},
      {0, 10, "0"}, {-255, 16, "-ff"}, {-1, 2, "-1"}, {2147483647, 36, "zik0zj"},
      {-2147483648, 2, "-10000000000000000000000000000000"},
  };
  for (const Case& c : cases) {
    char buffer[34];
    std::memset(buffer, 'Z', sizeof(buffer));
    EXPECT_EQ(Support_IntToString(c.value, buffer, c.base), buffer);
    EXPECT_STREQ(buffer, c.text) << c.value << " base " << c.base;
  }
}

}  }  // namespace
