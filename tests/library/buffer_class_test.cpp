// The buffer class: typed values of every type, alignment and buffer kind as
// one table, then peeks and pokes, seeks, fills, copies, digests and texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/args.h"
#include "library/buffer.h"
#include "library_values.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libvalues;

// Drives the buffer class through its own methods and checks what each step leaves behind: the
// result code, the position, the size, the wrap offset and the raw bytes. Most tests are tables
// whose rows each get a new buffer, so growth or a wrap offset from one row cannot reach the next.
// Small helpers turn values and bytes into text or vectors, so that one comparison covers both the
// kind of a result and its value. Expected bytes are little-endian, and memory that a row does not
// mention is expected to be zero, or a marker byte in the fill table.
std::unique_ptr<IBuffer> Make(int32_t kind, int32_t size, int32_t alignment) {
  if (kind == BUFFER_FAST) return std::make_unique<CBufferFast>(size, kind, alignment);
  return std::make_unique<CBuffer>(size, kind, alignment);
}

// "i32 7", "i64 9", "real 1.5", "str ab": the kind and the value of a result.
std::string Describe(const SValue& v) {
  // The longest real needs 5 characters for the prefix, 24 for the number and one for the NUL, so
  // 64 is ample. The array is copied into the returned string before it goes out of scope.
  char text[64];
  switch (SValue_Kind(v)) {
    case VALUE_INT32: return "i32 " + std::to_string(v.v32);
    case VALUE_INT64: return "i64 " + std::to_string(v.v64);
    // Seventeen significant digits tell any two doubles apart, so a slightly wrong result cannot
    // pass as the right one. Values such as 1.5 still print short, because %g drops trailing
    // zeros.
    case VALUE_REAL: std::snprintf(text, sizeof(text), "real %.17g", v.val); return text;
    case VALUE_STRING: return "str " + TextOf(v);
    // A kind without a case of its own prints its raw number, so an unexpected result shows up as
    // a readable mismatch.
    default: return "kind " + std::to_string(v.kind);
  }
}

// Reads m_pData without checking the range, so from + count must not exceed m_Size. A count of 0
// gives an empty string.
std::string Hex(const IBuffer& b, int32_t from, int32_t count) {
  std::string text;
  for (int32_t i = from; i < from + count; ++i) {
    char two[4];
    std::snprintf(two, sizeof(two), "%02X", b.m_pData[i]);
    // The separator goes before each byte but the first, which keeps a trailing space out of the
    // expected strings.
    if (!text.empty()) text += ' ';
    text += two;
  }
  return text;
}

// The pointer decides, not the content: an empty but non-null text still makes a string value,
// which one fill row relies on. The caller has to clear the result.
SValue ValueOf(double number, const char* text) { return text ? Text(text) : Real(number); }

using Spans = std::vector<std::pair<int32_t, std::vector<uint8_t>>>;

// Every byte of the buffer: the spans' bytes where they are, zero elsewhere.
void ExpectContents(const IBuffer& b, const Spans& spans) {
  // Sized by the buffer as it is now, so after a growth the new bytes are compared as well.
  // Starting from zeros means that a stray write outside the listed spans fails the test.
  std::vector<uint8_t> expected(size_t(b.m_Size), 0);
  // Spans are written without a bounds check and must fit the buffer. A value split by a ring
  // takes two: {4, {1, 2}} and {0, {3, 4}} in six bytes give 03 04 00 00 01 02.
  for (const auto& [at, bytes] : spans)
    for (size_t i = 0; i < bytes.size(); ++i) expected[size_t(at) + i] = bytes[i];
  EXPECT_EQ(std::vector<uint8_t>(b.m_pData, b.m_pData + b.m_Size), expected);
}

// Each row writes one value, checks the buffer, then seeks back to the same start and reads with
// the same type. Both directions align the position on their own, so they have to arrive at the
// same byte for the value to come back.
TEST(BufferClassTest, TypedWritesAndReadsOfEveryTypeAlignmentAndKind) {
  struct Case {
    const char* what;
    // The start is where the seek goes before any alignment; it may lie past the size, as in the
    // row that starts at 100 in a buffer of 1.
    int32_t kind, size, alignment, start;
    int32_t type;
    double number;
    const char* text;
    // The rows expect 0 for success, -1 for a type that is not supported, -2 for a value that does
    // not fit and -4 for a type that a fast buffer does not take.
    int32_t writeResult;
    Spans bytes;
    // The wrap offset is what must be added to the position to get the alignment of the unbroken
    // stream. In a ring of 10 aligned to 4, a start of 9 aligns to 12 and lands on 2; the offset 2
    // records that position 2 stands for a multiple of 4.
    int32_t position, sizeAfter, wrapOffset;
    // Reading the type back from the start position.
    int32_t readResult;
    // The text that Describe gives. A read past the end yields the real -3, an unsupported type
    // the real 0.
    const char* readBack;
    // Can differ from the position after the write, and can move on a failed read. Text "ab" is
    // written as two bytes but read to position 3, as the read also steps over the zero behind it;
    // a failed f16 read still advances by 2.
    int32_t readPosition;
  };
  // Some rows traced: 300 is 0x12C, so one byte keeps 0x2C, or 44. 67305985 is 0x04030201; from
  // position 4 of a ring of 6 its bytes 1, 2 fill the end and 3, 4 the start. "abcdef" with its
  // NUL is seven bytes in a ring of 4, so e, f and the NUL overwrite a, b and c, and only d
  // survives from the first round.
  const Case cases[] = {
      {"u8 keeps the low byte", BUFFER_FIXED, 8, 1, 0, BUFFER_U8, -1, nullptr, 0, {{0, {0xFF}}}, 1, 8, 0, 0, "i32 255", 1},
      {"s8 keeps the low byte", BUFFER_FIXED, 8, 1, 0, BUFFER_S8, 300, nullptr, 0, {{0, {0x2C}}}, 1, 8, 0, 0, "i32 44", 1},
      {"s8 reads signed", BUFFER_FIXED, 8, 1, 0, BUFFER_S8, -1, nullptr, 0, {{0, {0xFF}}}, 1, 8, 0, 0, "i32 -1", 1},
      {"u16 of -1 is 0", BUFFER_FIXED, 8, 1, 0, BUFFER_U16, -1, nullptr, 0, {}, 2, 8, 0, 0, "i32 0", 2},
      {"u16", BUFFER_FIXED, 8, 1, 0, BUFFER_U16, 65535, nullptr, 0, {{0, {0xFF, 0xFF}}}, 2, 8, 0, 0, "i32 65535", 2},
      {"s16", BUFFER_FIXED, 8, 1, 0, BUFFER_S16, -2, nullptr, 0, {{0, {0xFE, 0xFF}}}, 2, 8, 0, 0, "i32 -2", 2},
      {"u32 of -1 is 0", BUFFER_FIXED, 8, 1, 0, BUFFER_U32, -1, nullptr, 0, {}, 4, 8, 0, 0, "i64 0", 4},
      {"u32 reads as int64", BUFFER_FIXED, 8, 1, 0, BUFFER_U32, 4294967295.0, nullptr, 0,
       {{0, {0xFF, 0xFF, 0xFF, 0xFF}}}, 4, 8, 0, 0, "i64 4294967295", 4},
      {"s32", BUFFER_FIXED, 8, 1, 0, BUFFER_S32, -2, nullptr, 0, {{0, {0xFE, 0xFF, 0xFF, 0xFF}}}, 4, 8, 0, 0,
       "i32 -2", 4},
      {"f16 is not supported", BUFFER_FIXED, 8, 1, 0, BUFFER_F16, 1, nullptr, -1, {}, 0, 8, 0, -1, "real 0", 2},
      {"f32", BUFFER_FIXED, 8, 1, 0, BUFFER_F32, 1.5, nullptr, 0, {{0, {0, 0, 0xC0, 0x3F}}}, 4, 8, 0, 0, "real 1.5", 4},
      {"f64", BUFFER_FIXED, 8, 1, 0, BUFFER_F64, -0.25, nullptr, 0, {{0, {0, 0, 0, 0, 0, 0, 0xD0, 0xBF}}}, 8, 8, 0, 0,
       "real -0.25", 8},
      {"bool", BUFFER_FIXED, 8, 1, 0, BUFFER_BOOL, 0.7, nullptr, 0, {{0, {1}}}, 1, 8, 0, 0, "i32 1", 1},
      {"string ends with a NUL", BUFFER_FIXED, 8, 1, 0, BUFFER_STRING, 0, "ab", 0, {{0, {0x61, 0x62, 0}}}, 3, 8, 0, 0,
       "str ab", 3},
      {"u64", BUFFER_FIXED, 8, 1, 0, BUFFER_U64, 1099511627776.0, nullptr, 0, {{0, {0, 0, 0, 0, 0, 1, 0, 0}}}, 8, 8, 0,
       0, "i64 1099511627776", 8},
      {"text has no NUL", BUFFER_FIXED, 8, 1, 0, BUFFER_TEXT, 0, "ab", 0, {{0, {0x61, 0x62}}}, 2, 8, 0, 0, "str ab", 3},
      {"unknown type", BUFFER_FIXED, 8, 1, 0, 99, 1, nullptr, -1, {}, 0, 8, 0, -1, "real 0", 0},
      {"u8 aligned to 4", BUFFER_FIXED, 8, 4, 1, BUFFER_U8, 7, nullptr, 0, {{4, {7}}}, 5, 8, 0, 0, "i32 7", 5},
      {"f64 aligned to 8", BUFFER_GROW, 16, 8, 3, BUFFER_F64, 1, nullptr, 0, {{8, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}}, 16,
       16, 0, 0, "real 1", 16},
      {"string aligned to 2", BUFFER_FIXED, 8, 2, 1, BUFFER_STRING, 0, "a", 0, {{2, {0x61, 0}}}, 4, 8, 0, 0, "str a", 4},
      {"fixed end: -2, then -3 on read", BUFFER_FIXED, 10, 4, 9, BUFFER_U8, 7, nullptr, -2, {}, 12, 10, 0, -1,
       "real -3", 12},
      {"vbuffer ends as fixed", BUFFER_VBUFFER, 10, 4, 9, BUFFER_U8, 7, nullptr, -2, {}, 12, 10, 0, -1, "real -3", 12},
      {"grow doubles to fit", BUFFER_GROW, 10, 4, 9, BUFFER_U8, 7, nullptr, 0, {{12, {7}}}, 13, 20, 0, 0, "i32 7", 13},
      {"wrap runs on at the start", BUFFER_WRAP, 10, 4, 9, BUFFER_U8, 7, nullptr, 0, {{2, {7}}}, 3, 10, 2, 0, "i32 7",
       3},
      {"grow of 1 seeked to 100", BUFFER_GROW, 1, 1, 100, BUFFER_U8, 9, nullptr, 0, {{100, {9}}}, 101, 128, 0, 0,
       "i32 9", 101},
      {"u32 across a wrap buffer's end", BUFFER_WRAP, 6, 1, 4, BUFFER_U32, 67305985, nullptr, 0,
       {{4, {1, 2}}, {0, {3, 4}}}, 2, 6, 0, 0, "i64 67305985", 2},
      {"u16 after a wrap keeps the stream aligned", BUFFER_WRAP, 6, 4, 5, BUFFER_U16, 513, nullptr, 0, {{2, {1, 2}}}, 4,
       6, 2, 0, "i32 513", 4},
      {"u32 past a fixed buffer's end", BUFFER_FIXED, 6, 1, 4, BUFFER_U32, 1, nullptr, -2, {}, 4, 6, 0, -1, "real -3",
       4},
      {"string longer than a wrap buffer", BUFFER_WRAP, 4, 1, 0, BUFFER_STRING, 0, "abcdef", 0,
       {{0, {0x65, 0x66, 0, 0x64}}}, 3, 4, 0, 0, "str ef", 3},
      {"fast byte reads as a real", BUFFER_FAST, 4, 1, 0, BUFFER_U8, -1, nullptr, 0, {{0, {0xFF}}}, 1, 4, 0, 0,
       "real 255", 1},
      {"fast takes only u8", BUFFER_FAST, 4, 1, 0, BUFFER_S8, 1, nullptr, -4, {}, 0, 4, 0, -4, "real 0", 0},
      {"fast end", BUFFER_FAST, 1, 1, 1, BUFFER_U8, 1, nullptr, -2, {}, 1, 1, 0, -2, "real 0", 1},
      {"fast has no alignment", BUFFER_FAST, 8, 4, 1, BUFFER_U8, 5, nullptr, 0, {{1, {5}}}, 2, 8, 0, 0, "real 5", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<IBuffer> b = Make(c.kind, c.size, c.alignment);
    b->Seek(BUFFER_SEEK_START, c.start);
    SValue value = ValueOf(c.number, c.text);
    EXPECT_EQ(b->Write(c.type, value), c.writeResult);
    // Cleared before the contents are compared, so a string's bytes must by now be in the buffer's
    // own memory.
    SValue_Clear(value);
    Arg_ReleaseScratch();
    EXPECT_EQ(b->m_Position, c.position);
    EXPECT_EQ(b->m_Size, c.sizeAfter);
    EXPECT_EQ(b->m_WrapOffset, c.wrapOffset);
    // Runs for refused writes too: their rows list no spans, so the whole buffer has to be zero
    // still.
    ExpectContents(*b, c.bytes);

    // Going back to an absolute position must also drop the wrap offset left by the write, or a
    // ring would align the same start to a different byte.
    b->Seek(BUFFER_SEEK_START, c.start);
    // No row expects 123, so a read that leaves its output alone is caught.
    SValue read = Real(123);
    EXPECT_EQ(b->Read(c.type, read), c.readResult);
    EXPECT_EQ(Describe(read), c.readBack);
    EXPECT_EQ(b->m_Position, c.readPosition);
    SValue_Clear(read);
  }
}

TEST(BufferClassTest, UsedSizeGrowsWithWritesAndBoundsTextReads) {
  IBuffer empty;
  EXPECT_EQ(empty.m_UsedSize, 0);
  // Three letters and the NUL make the used size 4; the default buffer starts with no bytes and
  // has to grow for them.
  empty.WriteCString("xyz");
  EXPECT_EQ(empty.m_UsedSize, 4);
  CBuffer text(8, BUFFER_FIXED, 1);
  std::memcpy(text.m_pData, "abcdefgh", 8);
  // Set by hand because memcpy goes round the class. All eight bytes are letters, so only this
  // bound can end the text read.
  text.m_UsedSize = 5;
  SValue v = Real(0);
  EXPECT_EQ(text.Read(BUFFER_TEXT, v), 0);
  EXPECT_EQ(TextOf(v), "abcde");  // no NUL before the used size
  // Five letters plus one step for the terminator, although no NUL stands there.
  EXPECT_EQ(text.m_Position, 6);
  EXPECT_EQ(text.Read(BUFFER_STRING, v), 0);
  EXPECT_EQ(TextOf(v), "");  // past the used size: empty
  // Even an empty result consumes one byte, the place of the terminator, and the read still
  // reports success.
  EXPECT_EQ(text.m_Position, 7);
  SValue_Clear(v);
}

TEST(BufferClassTest, PeeksAndPokesLeaveThePosition) {
  CBuffer fixed(8, BUFFER_FIXED, 4);
  // Zeroed so that the used size checked below comes from the poke alone.
  fixed.m_UsedSize = 0;
  fixed.Seek(BUFFER_SEEK_START, 3);
  fixed.Poke(1, BUFFER_U16, Real(0x0102));  // no alignment
  // The value lands on offset 1 exactly, although the buffer is aligned to 4. The low byte 02
  // comes first.
  EXPECT_EQ(Hex(fixed, 0, 4), "00 02 01 00");
  // The poke covers bytes 1 and 2, so the used size becomes its end, 3, not the number of bytes
  // written.
  EXPECT_EQ(fixed.m_UsedSize, 3);
  fixed.Poke(6, BUFFER_U32, Real(1));  // does not fit: nothing
  fixed.Poke(-1, BUFFER_U8, Real(1));
  fixed.Poke(0, BUFFER_F16, Real(1));
  EXPECT_EQ(Hex(fixed, 4, 4), "00 00 00 00");
  SValue hi = Text("hi");
  fixed.Poke(4, BUFFER_STRING, hi);
  SValue_Clear(hi);
  EXPECT_EQ(Hex(fixed, 4, 3), "68 69 00");
  EXPECT_EQ(fixed.m_Position, 3);

  SValue v = Real(0);
  fixed.Peek(1, BUFFER_U16, v);
  EXPECT_EQ(Describe(v), "i32 258");
  // Four bytes from 6 would end at 10 in a buffer of 8. The 258 from the peek before must be
  // replaced by 0, not left standing.
  fixed.Peek(6, BUFFER_U32, v);
  EXPECT_EQ(Describe(v), "real 0");
  fixed.Peek(4, BUFFER_STRING, v);  // texts cannot be peeked
  EXPECT_EQ(Describe(v), "real 0");
  fixed.Peek(-1, BUFFER_U8, v);
  EXPECT_EQ(Describe(v), "real 0");
  fixed.Peek(0, BUFFER_F16, v);
  EXPECT_EQ(Describe(v), "real 0");
  EXPECT_EQ(fixed.m_Position, 3);

  CBuffer ring(5, BUFFER_WRAP, 1);
  ring.Poke(9, BUFFER_U32, Real(0x04030201));  // 9 mod 5 = 4
  EXPECT_EQ(Hex(ring, 0, 5), "02 03 04 00 01");
  // 14 mod 5 is 4, so the low byte 01 comes from the end of the ring and the high byte 02 from its
  // start: 0x0201 is 513.
  ring.Peek(14, BUFFER_U16, v);
  EXPECT_EQ(Describe(v), "i32 513");
  ring.Peek(0, BUFFER_U64, v);  // longer than the ring: runs round again
  EXPECT_EQ(Describe(v), "i64 " + std::to_string(0x0403020100040302LL));
  SValue seven = Text("abcdefg");
  ring.Poke(0, BUFFER_TEXT, seven);  // only the last five bytes stay
  SValue_Clear(seven);
  // The first five letters fill the ring, then f and g overwrite a and b.
  EXPECT_EQ(Hex(ring, 0, 5), "66 67 63 64 65");

  CBufferFast fast(4, BUFFER_FAST, 1);
  // 300 keeps its low byte 0x2C. The two pokes after it, a u16 and one at the end of the buffer,
  // must change nothing.
  fast.Poke(2, BUFFER_U8, Real(300));
  fast.Poke(2, BUFFER_U16, Real(7));
  fast.Poke(4, BUFFER_U8, Real(7));
  EXPECT_EQ(Hex(fast, 0, 4), "00 00 2C 00");
  fast.Peek(2, BUFFER_U8, v);
  EXPECT_EQ(Describe(v), "real 44");
  fast.Peek(2, BUFFER_S8, v);
  EXPECT_EQ(Describe(v), "real 0");
  SValue_Clear(v);
  Arg_ReleaseScratch();
}

TEST(BufferClassTest, Seeks) {
  struct Case {
    int32_t kind, size, alignment, from, base, offset, position, wrapOffset;
  };
  // An end seek counts backwards: 3 from the end of 10 is 7, and results are kept between 0 and
  // 10. In a ring, 1 - 3 is -2 and becomes 8; with alignment 4 the offset 2 is needed because -2
  // lies two past a multiple of 4 while 8 is one itself. For 2000000011 the stream position
  // 2000000012 is a multiple of 4 and falls on 2, so the offset is again 2.
  const Case cases[] = {
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_START, -3, 0, 0},
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_START, 50, 50, 0},  // not limited to the size
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_RELATIVE, -9, 0, 0},
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_RELATIVE, 20, 24, 0},
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, -5, 10, 0},
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, 3, 7, 0},
      {BUFFER_FIXED, 10, 1, 4, BUFFER_SEEK_END, 30, 0, 0},
      {BUFFER_FIXED, 10, 1, 4, 7, 3, 4, 0},  // an unknown base changes nothing
      {BUFFER_WRAP, 10, 1, 1, BUFFER_SEEK_RELATIVE, -3, 8, 0},
      {BUFFER_WRAP, 10, 4, 1, BUFFER_SEEK_RELATIVE, -3, 8, 2},
      {BUFFER_WRAP, 10, 4, 1, BUFFER_SEEK_RELATIVE, 25, 6, 0},  // two wraps of 10 over alignment 4
      {BUFFER_WRAP, 10, 4, 1, BUFFER_SEEK_RELATIVE, 2000000011, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " base " + std::to_string(c.base) + " offset " + std::to_string(c.offset));
    CBuffer b(c.size, c.kind, c.alignment);
    b.Seek(BUFFER_SEEK_START, c.from);
    // Seek answers the new position, so the return value is compared instead of the field.
    EXPECT_EQ(b.Seek(c.base, c.offset), c.position);
    EXPECT_EQ(b.m_WrapOffset, c.wrapOffset);
  }
}

TEST(BufferClassTest, Fills) {
  struct Case {
    const char* what;
    int32_t kind, size, alignment, offset, length, type;
    double number;
    const char* text;
    // A stride of -1 puts each value on the next aligned start. Any other stride sets the distance
    // itself, without alignment: from 1 in steps of 3 the values land on 1, 4 and 7.
    int32_t stride;
    const char* contents;
  };
  // The gaps between values are zeroed, while bytes outside the range keep AA. With a stride of 2
  // each u32 overwrites the second half of the one before, and the last is cut to the two bytes
  // left; without a stride, a last gap too short for the value stays zero.
  const Case cases[] = {
      {"bytes on aligned starts", BUFFER_FIXED, 12, 4, 0, 12, BUFFER_U8, 255, nullptr, -1,
       "FF 00 00 00 FF 00 00 00 FF 00 00 00"},
      {"a last gap too short for a u32", BUFFER_FIXED, 10, 4, 0, 10, BUFFER_U32, 1, nullptr, -1,
       "01 00 00 00 01 00 00 00 00 00"},
      {"a misaligned offset skips to the next start", BUFFER_FIXED, 8, 4, 2, -1, BUFFER_U8, 9, nullptr, -1,
       "AA AA 00 00 09 00 00 00"},
      {"all integer types through the signed getter", BUFFER_FIXED, 4, 1, 0, 4, BUFFER_U16, -1, nullptr, -1,
       "FF FF FF FF"},
      {"a stride", BUFFER_FIXED, 8, 4, 1, 7, BUFFER_U8, 1, nullptr, 3, "AA 01 00 00 01 00 00 01"},
      {"a stride shorter than the value", BUFFER_FIXED, 6, 1, 0, 6, BUFFER_U32, 0x01020304, nullptr, 2,
       "04 03 04 03 04 03"},
      {"strings with their NUL", BUFFER_FIXED, 8, 4, 0, 8, BUFFER_STRING, 0, "ab", -1, "61 62 00 00 61 62 00 00"},
      {"an empty text is all gap", BUFFER_FIXED, 4, 1, 0, 4, BUFFER_TEXT, 0, "", -1, "00 00 00 00"},
      {"f16 does nothing", BUFFER_FIXED, 4, 1, 0, 4, BUFFER_F16, 1, nullptr, -1, "AA AA AA AA"},
      {"past the end does nothing", BUFFER_FIXED, 4, 1, 4, 4, BUFFER_U8, 1, nullptr, -1, "AA AA AA AA"},
      {"a wrap fill crosses the end", BUFFER_WRAP, 6, 2, 4, 6, BUFFER_U8, 7, nullptr, -1, "07 00 07 00 07 00"},
      {"a negative wrap offset counts back", BUFFER_WRAP, 6, 1, -2, 3, BUFFER_U8, 5, nullptr, -1, "05 AA AA AA 05 05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBuffer b(c.size, c.kind, c.alignment);
    // A marker other than zero separates bytes that the fill zeroed from bytes it did not touch.
    std::memset(b.m_pData, 0xAA, size_t(b.m_Size));
    b.m_UsedSize = 0;
    SValue value = ValueOf(c.number, c.text);
    b.Fill(c.offset, c.length, c.type, value, c.stride, true);
    SValue_Clear(value);
    Arg_ReleaseScratch();
    EXPECT_EQ(Hex(b, 0, b.m_Size), c.contents);
    EXPECT_EQ(b.m_Position, 0);
  }
  CBuffer used(8, BUFFER_FIXED, 1);
  used.m_UsedSize = 0;
  used.Fill(2, 3, BUFFER_U8, Real(1), -1, true);
  // Offset 2 plus length 3: the used size reaches the end of the filled range.
  EXPECT_EQ(used.m_UsedSize, 5);
}

TEST(BufferClassTest, CopiesGrowWrapAndCut) {
  const uint8_t source[] = {1, 2, 3, 4, 5};
  struct Case {
    const char* what;
    int32_t kind, size, sourceOffset, count, destinationOffset;
    bool grow, destinationWraps, sourceWraps;
    // The result is the destination offset just behind the last byte copied, or -1 when nothing
    // could be copied. A wrapping destination reports it within the ring: 3 + 3 in a size of 4
    // gives 2.
    int32_t result, sizeAfter;
    const char* contents;
  };
  // The last row traced: seven bytes from a wrapping source of five are 1 2 3 4 5 1 2. In a ring
  // of 3, place 0 receives 1, 4, 2, place 1 receives 2, 5 and place 2 receives 3, 1, leaving 02 05
  // 01 with the end at 7 mod 3 = 1.
  const Case cases[] = {
      {"whole source", BUFFER_FIXED, 6, 0, -1, 1, false, false, false, 6, 6, "00 01 02 03 04 05"},
      {"cut at the destination's end", BUFFER_FIXED, 4, 0, -1, 2, false, false, false, 4, 4, "00 00 01 02"},
      {"destination past its end", BUFFER_FIXED, 4, 0, -1, 4, false, false, false, -1, 4, "00 00 00 00"},
      {"source offset clamped", BUFFER_FIXED, 4, 9, 3, 0, false, false, false, 1, 4, "05 00 00 00"},
      {"grow to exactly the end", BUFFER_GROW, 2, 1, 3, 4, true, false, false, 7, 7, "00 00 00 00 02 03 04"},
      {"a wrapping destination", BUFFER_WRAP, 4, 0, 3, 3, false, true, false, 2, 4, "02 03 00 01"},
      {"a wrapping source", BUFFER_FIXED, 4, 3, 4, 0, false, false, true, 4, 4, "04 05 01 02"},
      {"both wrap, longer than the destination", BUFFER_WRAP, 3, 0, 7, 0, false, true, true, 1, 3, "02 05 01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CBuffer b(c.size, c.kind, 1);
    b.m_UsedSize = 0;
    EXPECT_EQ(b.CopyFromMemory(source, 5, c.sourceOffset, c.count, c.destinationOffset, c.grow, c.destinationWraps,
                               c.sourceWraps),
              c.result);
    EXPECT_EQ(b.m_Size, c.sizeAfter);
    EXPECT_EQ(Hex(b, 0, b.m_Size), c.contents);
    EXPECT_EQ(b.m_Position, 0);
  }
  CBuffer fixed(2, BUFFER_FIXED, 1);
  EXPECT_EQ(fixed.CopyFromMemory(nullptr, 5, 0, 1, 0, false, false, false), -1);
  IBuffer empty;  // size 0 without growing: nothing
  EXPECT_EQ(empty.CopyFromMemory(source, 5, 0, 1, 0, false, false, false), -1);

  uint8_t raw[4] = {};
  // Three bytes are asked for, but only 4 and 5 lie behind source offset 3. They end at 4, which
  // in a wrapping destination of size 4 is 0, so here 0 means success.
  EXPECT_EQ(Buffer_CopyRawMemory(raw, 4, source, 5, 3, 3, 2, true, false), 0);
  EXPECT_EQ((std::vector<uint8_t>(raw, raw + 4)), (std::vector<uint8_t>{0, 0, 4, 5}));
  EXPECT_EQ(Buffer_CopyRawMemory(raw, 0, source, 5, 0, 1, 0, false, false), -1);

  // CopyTo: a wrap source runs on; an empty destination grows to the range.
  CBuffer ring(4, BUFFER_WRAP, 1);
  std::memcpy(ring.m_pData, "wxyz", 4);
  CBuffer target(0, BUFFER_FIXED, 1);
  ring.CopyTo(2, 4, &target, 1);
  EXPECT_EQ(target.m_Size, 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(target.m_pData) + 1, 4), "yzwx");
  CBuffer self(4, BUFFER_GROW, 1);
  std::memcpy(self.m_pData, "abcd", 4);
  // The source range 0 to 3 and the destination 3 to 6 share byte 3, and the buffer has to grow in
  // between. The last letter must still be the old d, not the a that is copied over it.
  self.CopyTo(0, 4, &self, 3);  // onto itself, growing
  EXPECT_EQ(std::string(reinterpret_cast<char*>(self.m_pData), 7), "abcabcd");
}

TEST(BufferClassTest, ResizeKeepsBytesAndMovesThePositionWhenPast) {
  CBuffer b(8, BUFFER_FIXED, 4);
  std::memcpy(b.m_pData, "abcdefgh", 8);
  b.Seek(BUFFER_SEEK_START, 6);
  b.Resize(12);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b.m_pData), 8), "abcdefgh");
  EXPECT_EQ(Hex(b, 8, 4), "00 00 00 00");
  EXPECT_EQ(b.m_Position, 6);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % 4, 0u);
  b.Resize(6);
  // The position was 6 and the size is now 6: a position equal to the new size already counts as
  // past and goes back to 0.
  EXPECT_EQ(b.m_Position, 0);
  EXPECT_EQ(b.m_UsedSize, 6);
  CBuffer ring(10, BUFFER_WRAP, 4);
  ring.Seek(BUFFER_SEEK_START, 9);
  SValue v = Real(1);
  ring.Write(BUFFER_U8, v);
  EXPECT_EQ(ring.m_WrapOffset, 2);
  // The write left the position at 3, the new size, so it returns to 0; the wrap offset belonged
  // to the old ring and must go with it.
  ring.Resize(3);
  EXPECT_EQ(ring.m_Position, 0);
  EXPECT_EQ(ring.m_WrapOffset, 0);
}

TEST(BufferClassTest, DigestsAndBase64) {
  CBuffer b(3, BUFFER_FIXED, 1);
  std::memcpy(b.m_pData, "abc", 3);
  SValue v = Real(0);
  b.MD5(&v, 0, -1);
  EXPECT_EQ(TextOf(v), "900150983cd24fb0d6963f7d28e17f72");
  b.SHA1(&v, 0, -1);
  EXPECT_EQ(TextOf(v), "a9993e364706816aba3e25717850c26c9cd0d89d");
  b.MD5(&v, 1, 50);  // cut to what lies after the offset
  EXPECT_EQ(TextOf(v), "5360af35bde9ebd8f01f492dc059593c");
  CBuffer ring(3, BUFFER_WRAP, 1);
  std::memcpy(ring.m_pData, "abc", 3);
  ring.MD5(&v, 3, 8);  // runs round: "abcabcab"
  EXPECT_EQ(TextOf(v), "848d93ed4ee299c40529b8e30f41bd01");
  ring.SHA1(&v, -3, 8);
  EXPECT_EQ(TextOf(v), "6881c58f4eaa62fdc3c3a95334582ed535abca35");
  IBuffer empty;
  // A marker value, so that the next call can be seen to leave its output untouched.
  SValue_SetReal(v, 5);
  empty.MD5(&v, 0, -1);  // nothing for a buffer of size 0
  EXPECT_EQ(Describe(v), "real 5");
  empty.SHA1(&v, 0, -1);  // the digest of no bytes
  EXPECT_EQ(TextOf(v), "da39a3ee5e6b4b0d3255bfef95601890afd80709");

  b.Base64Encode(&v, 0, -1);
  EXPECT_EQ(TextOf(v), "YWJj");
  // One byte, "b", encodes to two characters and two padding signs.
  b.Base64Encode(&v, 1, 1);
  EXPECT_EQ(TextOf(v), "Yg==");
  IBuffer decoded;
  EXPECT_TRUE(decoded.Base64Decode("YWJj", 0, -1));
  // Three decoded bytes and four zeros behind them, so the size of the buffer is not the length of
  // the decoded data.
  EXPECT_EQ(decoded.m_Size, 7);
  EXPECT_EQ(Hex(decoded, 0, 7), "61 62 63 00 00 00 00");
  EXPECT_FALSE(decoded.Base64Decode(nullptr, 0, -1));
  CBuffer fixed(4, BUFFER_FIXED, 1);
  // Still answers true although the c finds no room; the result does not tell whether everything
  // fitted.
  EXPECT_TRUE(fixed.Base64Decode("YWJj", 2, -1));  // cut at the fixed end
  EXPECT_EQ(Hex(fixed, 0, 4), "00 00 61 62");
  SValue_Clear(v);
}

// Wrapping by the size would divide by zero or loop without end when the size is 0, so each
// operation has to deal with that case before it wraps.
TEST(BufferClassTest, AWrapBufferOfNoBytesNeverHangs) {
  CBuffer ring(0, BUFFER_WRAP, 4);
  SValue v = Real(1);
  EXPECT_EQ(ring.Write(BUFFER_U32, v), -2);
  EXPECT_EQ(ring.Read(BUFFER_U8, v), -1);
  ring.Peek(3, BUFFER_U8, v);
  ring.Poke(3, BUFFER_U8, v);
  ring.Fill(0, 10, BUFFER_U8, v, -1, true);
  EXPECT_EQ(ring.Seek(BUFFER_SEEK_RELATIVE, -7), 0);
  ring.SHA1(&v, 0, 5);
  EXPECT_EQ(TextOf(v), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(ring.WriteBytes("ab", 1, 2), 0);
  // A far position wraps in one step, keeping the stream's alignment.
  CBuffer small(3, BUFFER_WRAP, 4);
  // INT32_MAX aligned to 4 is 2147483648, one more than an int32_t can hold. Modulo 3 that is 2,
  // where the 5 lands; the position then wraps to 0, and since the stream is now one past a
  // multiple of 4 the offset is 1.
  small.Seek(BUFFER_SEEK_START, INT32_MAX);
  EXPECT_EQ(small.Write(BUFFER_U8, Real(5)), 0);
  EXPECT_EQ(small.m_pData[2], 5);
  EXPECT_EQ(small.m_Position, 0);
  EXPECT_EQ(small.m_WrapOffset, 1);
  char out[2];
  EXPECT_EQ(ring.ReadBytes(out, 1, 2), 0);
  SValue_Clear(v);
}

}  }  // namespace
