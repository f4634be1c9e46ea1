/*
 * Checks the buffer classes through their status codes, position, size and raw bytes. Buffers are
 * mostly set up with a size, a type and an alignment, then moved with Seek and read or written one
 * typed value at a time. Reading and writing share one position, so a test that reads back its own
 * bytes must first seek to the start. Success is 0; running out of room gives -2 from Write and -1
 * from Read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/value_helpers.h"
#include "library/buffer.h"

namespace { namespace VANTOR_UNITY_ID {

SValue Real(double d) {
  SValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

// Copies the bytes up to the position, which leaves out spare room in a grown buffer. Call it
// before seeking back.
std::vector<uint8_t> Written(const IBuffer& b) { return {b.m_pData, b.m_pData + b.m_Position}; }

TEST(BufferTest, TypedWritesAreLittleEndian) {
  struct Case {
    int32_t type;
    double number;
    const char* text;
    std::vector<uint8_t> bytes;
  };
  // Out-of-range numbers depend on the width: 300 as S8 keeps its low byte 0x2C, but -1 as U16 or
  // U32 becomes 0. STRING adds a closing zero byte and TEXT does not; the number 12.5 written as
  // STRING becomes "12.50".
  const Case cases[] = {
      {BUFFER_U8, -1, nullptr, {0xFF}},
      {BUFFER_S8, 300, nullptr, {0x2C}},
      {BUFFER_U16, -1, nullptr, {0, 0}},
      {BUFFER_S16, -2, nullptr, {0xFE, 0xFF}},
      {BUFFER_U32, -1, nullptr, {0, 0, 0, 0}},
      {BUFFER_U32, 4294967295.0, nullptr, {0xFF, 0xFF, 0xFF, 0xFF}},
      {BUFFER_S32, -2, nullptr, {0xFE, 0xFF, 0xFF, 0xFF}},
      {BUFFER_F32, 1, nullptr, {0, 0, 0x80, 0x3F}},
      {BUFFER_F64, 1, nullptr, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {BUFFER_BOOL, 0.7, nullptr, {1}},
      {BUFFER_U64, 1099511627776.0, nullptr, {0, 0, 0, 0, 0, 1, 0, 0}},
      {BUFFER_STRING, 0, "ab", {0x61, 0x62, 0}},
      {BUFFER_TEXT, 0, "ab", {0x61, 0x62}},
      {BUFFER_STRING, 12.5, nullptr, {'1', '2', '.', '5', '0', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // With one byte to start with, the wider values succeed only if the buffer grows.
    CBuffer buffer(1, BUFFER_GROW, 1);
    SValue value = Real(c.number);
    if (c.text) SValue_SetString(value, c.text);
    EXPECT_EQ(buffer.Write(c.type, value), 0);
    EXPECT_EQ(Written(buffer), c.bytes);
    SValue_Clear(value);
    Arg_ReleaseScratch();
  }
  CBuffer buffer(8, BUFFER_GROW, 1);
  EXPECT_EQ(buffer.Write(BUFFER_F16, Real(1)), -1);
  EXPECT_EQ(buffer.Write(99, Real(1)), -1);
  EXPECT_EQ(buffer.m_Position, 0);
}

TEST(BufferTest, TypedReadsGiveTheirKinds) {
  CBuffer buffer(32, BUFFER_FIXED, 1);
  const uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x61, 0x62, 0, 0x80};
  buffer.WriteBytes(bytes, 1, sizeof(bytes));
  buffer.Seek(BUFFER_SEEK_START, 0);
  SValue v = Real(0);
  // 4294967295 does not fit a signed 32-bit value, so U32 comes back as INT64.
  EXPECT_EQ(buffer.Read(BUFFER_U32, v), 0);
  EXPECT_EQ(SValue_Kind(v), VALUE_INT64);
  EXPECT_EQ(v.v64, 4294967295);
  EXPECT_EQ(buffer.Read(BUFFER_U8, v), 0);
  EXPECT_EQ(SValue_Kind(v), VALUE_INT32);
  EXPECT_EQ(v.v32, 255);
  EXPECT_EQ(buffer.Read(BUFFER_STRING, v), 0);
  EXPECT_STREQ(v.pRefString->m_pString, "ab");
  EXPECT_EQ(buffer.m_Position, 8);
  EXPECT_EQ(buffer.Read(BUFFER_S8, v), 0);
  EXPECT_EQ(v.v32, -128);
  buffer.Seek(BUFFER_SEEK_START, 30);
  // Four bytes from 30 would end at 34, past the 32 available; the value is then set to -3.
  EXPECT_EQ(buffer.Read(BUFFER_U32, v), -1);
  EXPECT_EQ(v.val, -3.0);
  buffer.Seek(BUFFER_SEEK_START, 0);
  // F16 reports failure yet still moves the position by two bytes.
  EXPECT_EQ(buffer.Read(BUFFER_F16, v), -1);
  EXPECT_EQ(v.val, 0.0);
  EXPECT_EQ(buffer.m_Position, 2);
  SValue_Clear(v);
}

// Size 10, alignment 4, position 9: a byte goes to 12 (or wraps to 2).
TEST(BufferTest, EndsOfTheBuffer) {
  struct Case {
    int32_t type;
    int32_t result, size, at, wrapOffset;
  };
  const Case cases[] = {
      {BUFFER_FIXED, -2, 10, -1, 0},
      {BUFFER_GROW, 0, 20, 12, 0},
      {BUFFER_WRAP, 0, 10, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CBuffer buffer(10, c.type, 4);
    buffer.Seek(BUFFER_SEEK_START, 9);
    // The byte at 12 needs 13 bytes, so the growing buffer doubles from 10 to 20, while the fixed
    // one refuses.
    EXPECT_EQ(buffer.Write(BUFFER_U8, Real(7)), c.result);
    EXPECT_EQ(buffer.m_Size, c.size);
    EXPECT_EQ(buffer.m_WrapOffset, c.wrapOffset);
    if (c.at >= 0) {
      EXPECT_EQ(buffer.m_pData[c.at], 7);
    }
  }
  CBuffer small(1, BUFFER_GROW, 1);
  small.Seek(BUFFER_SEEK_START, 100);
  small.Write(BUFFER_U8, Real(9));
  // Doubling from 1 passes 64, too small for the 101 bytes needed, and stops at 128.
  EXPECT_EQ(small.m_Size, 128);
  EXPECT_EQ(small.m_pData[100], 9);
  IBuffer empty;
  EXPECT_EQ(empty.Write(BUFFER_U16, Real(513)), 0);
  EXPECT_EQ(empty.m_Size, 2);
}

TEST(BufferTest, WrappingReadsAndSeeks) {
  CBuffer ring(10, BUFFER_WRAP, 1);
  for (uint8_t i = 0; i < 10; ++i) ring.m_pData[i] = i;
  ring.Seek(BUFFER_SEEK_START, 8);
  SValue v = Real(0);
  EXPECT_EQ(ring.Read(BUFFER_U32, v), 0);
  // The read takes bytes 8, 9, 0 and 1, lowest first.
  EXPECT_EQ(v.v64, 0x01000908);
  ring.Seek(BUFFER_SEEK_START, 1);
  EXPECT_EQ(ring.Seek(BUFFER_SEEK_RELATIVE, -3), 8);
  // An offset from the end is subtracted from the size: 4 gives 6, and -5 would give 15 but is
  // held at 10, not wrapped to 5.
  EXPECT_EQ(ring.Seek(BUFFER_SEEK_END, -5), 10);
  EXPECT_EQ(ring.Seek(BUFFER_SEEK_END, 4), 6);
  CBuffer fixed(10, BUFFER_FIXED, 1);
  fixed.Seek(BUFFER_SEEK_START, 8);
  EXPECT_EQ(fixed.Read(BUFFER_U32, v), -1);
  EXPECT_EQ(v.val, -3.0);
  fixed.Resize(5);
  EXPECT_EQ(fixed.m_Position, 0);
  CBuffer zeroWrap(0, BUFFER_WRAP, 4);
  EXPECT_EQ(zeroWrap.Write(BUFFER_U8, Real(1)), -2);
  EXPECT_EQ(zeroWrap.Read(BUFFER_U8, v), -1);
}

TEST(BufferTest, CStrings) {
  CBuffer buffer(1, BUFFER_GROW, 1);
  // A null text is written as the two bytes 4 and 0, so it reads back as a one-character string.
  buffer.WriteCString(nullptr);
  buffer.WriteCString("hi");
  EXPECT_EQ(Written(buffer), (std::vector<uint8_t>{4, 0, 'h', 'i', 0}));
  buffer.Seek(BUFFER_SEEK_START, 0);
  char* first = buffer.ReadCString();
  char* second = buffer.ReadCString();
  EXPECT_STREQ(first, "\x04");
  EXPECT_STREQ(second, "hi");
  char* past = buffer.ReadCString();  // past the used size: an empty text
  EXPECT_STREQ(past, "");
  VM_Free(past);
  buffer.Seek(BUFFER_SEEK_END, 0);
  // At the very end there is no byte to read, so the answer is null and there is nothing to free.
  EXPECT_EQ(buffer.ReadCString(), nullptr);
  VM_Free(first);
  VM_Free(second);
}

TEST(BufferTest, AlignmentRounding) {
  const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {9, 16}, {300, 512}, {511, 512}};
  for (const auto& [requested, stored] : cases) EXPECT_EQ(Buffer_RoundAlignment(requested), stored) << requested;
}

}  }  // namespace
