/*
 * Checks the growing byte stream: typed reads and writes, hex text, copies and borrowed views,
 * zlib decompression and loading from files. Reads and writes share one position, so the tests
 * rewind before they read back what they wrote. GetSize tells the size of the buffer, spare bytes
 * from growth included, which is why some tests first copy the written bytes into a stream of
 * exact size. Much of the code covers bad input: positions outside the data, false lengths,
 * damaged compressed data and missing files.
 */
#include "foundation/byte_stream.h"

#include <cstdio>
#include <vector>

#include "file_test_support.h"

namespace { namespace VANTOR_UNITY_ID {

// Reads from the start of the buffer whatever the position is, and count must not exceed GetSize.
std::vector<uint8_t> Bytes(const CStream& s, int64_t count) {
  return std::vector<uint8_t>(s.GetBuffer(), s.GetBuffer() + count);
}

// The payload the compressor below is given: i * 7 mod 251 for i < 100000.
std::vector<uint8_t> Payload() {
  std::vector<uint8_t> data(100000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 % 251);
  return data;
}

// The payload compressed by Python's zlib.
std::vector<uint8_t> PythonCompressedPayload() {
  // The formula in the script must stay the same as in Payload. popen goes through a shell, so a
  // machine without python3 gives an empty result here rather than a null pipe, and the test's
  // size check stops it.
  FILE* pipe = popen(
      "python3 -c \"import zlib,sys; "
      "sys.stdout.buffer.write(zlib.compress(bytes(i*7%251 for i in range(100000)), 9))\"",
      "r");
  std::vector<uint8_t> out;
  if (pipe == nullptr) return out;
  uint8_t chunk[4096];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.insert(out.end(), chunk, chunk + got);
  pclose(pipe);
  return out;
}

// A compressed block: 32-bit length, then the zlib bytes.
void PutBlock(CStream& s, const std::vector<uint8_t>& zlibBytes, int32_t declared) {
  // The declared length is given apart from the bytes so that a test can state a false one.
  s.WriteInt32(declared);
  s.WriteBytes(zlibBytes.data(), int64_t(zlibBytes.size()));
  s.SetPosition(0);
}

TEST(ByteStream, GrowthDoublesOrFitsTheWrite) {
  CStream s;
  // 258 is 0x0102 and is stored low byte first.
  s.WriteInt32(258);
  EXPECT_EQ(Bytes(s, 4), (std::vector<uint8_t>{0x02, 0x01, 0x00, 0x00}));
  EXPECT_EQ(s.GetPosition(), 4);
  EXPECT_EQ(s.GetSize(), 4);
  // The write needs 4 + 8 = 12 bytes, more than the doubled size of 8, so the buffer grows to
  // exactly 12.
  s.WriteReal(1.5);
  EXPECT_EQ(s.GetSize(), 12);
  // Here 16 bytes are needed and doubling 12 gives 24, so the size runs ahead of the position by 8
  // spare bytes.
  s.WriteInt32(-1);
  EXPECT_EQ(s.GetSize(), 24);
  EXPECT_EQ(s.GetPosition(), 16);
}

TEST(ByteStream, TypedFieldsRoundTrip) {
  CStream s;
  s.WriteInt32(-123456);
  s.WriteInt64(0x0102030405060708LL);
  s.WriteReal(-2.25);
  s.WriteString("h\xC3\xA9llo");
  s.WriteString("");
  s.WriteString(nullptr);
  int64_t end = s.GetPosition();
  s.Seek(0, 0);
  EXPECT_EQ(s.ReadInt32(), -123456);
  EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
  EXPECT_EQ(s.ReadReal(), -2.25);
  EXPECT_EQ(s.ReadString(), std::optional<std::string>("h\xC3\xA9llo"));
  // Empty and null strings both read back as no value, yet each read still moves past its field,
  // as the final position shows.
  EXPECT_EQ(s.ReadString(), std::nullopt);
  EXPECT_EQ(s.ReadString(), std::nullopt);
  EXPECT_EQ(s.GetPosition(), end);

  // Origin 2 counts from the end of the buffer. A read there gives 0 without moving, and the
  // unknown origin 7 further down leaves the position alone.
  s.Seek(0, 2);
  EXPECT_EQ(s.ReadInt32(), 0);
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  s.Seek(-4, 2);
  EXPECT_EQ(s.GetPosition(), s.GetSize() - 4);
  s.Seek(100, 7);
  EXPECT_EQ(s.GetPosition(), s.GetSize() - 4);
}

TEST(ByteStream, PositionsOutsideTheDataReadAndWriteNothing) {
  CStream s;
  const uint8_t data[] = {1, 2, 3, 4, 5, 6, 7, 8};
  s.WriteBytes(data, 8);
  // Position 8 is the first one past the eight bytes. A failed read leaves the position where it
  // was.
  for (int64_t position : {-1LL, -100000LL, 8LL, 9LL, 100000LL}) {
    s.SetPosition(position);
    uint8_t out[8] = {};
    EXPECT_EQ(s.ReadBytes(out, 8), 0) << position;
    EXPECT_EQ(s.ReadInt64(), 0) << position;
    EXPECT_EQ(s.ReadString(), std::nullopt) << position;
    EXPECT_EQ(s.GetPosition(), position);
  }
  // Writes at a negative position are dropped, so the original eight bytes must be unchanged.
  s.SetPosition(-3);
  EXPECT_EQ(s.WriteBytes(data, 8), 0);
  s.WriteInt32(7);
  EXPECT_EQ(Bytes(s, 8), std::vector<uint8_t>(data, data + 8));

  s.SetPosition(6);  // a field that runs past the end reads its missing bytes as 0
  // Bytes 7 and 8 are the low half and the two missing ones count as 0, which gives 0x0807.
  EXPECT_EQ(s.ReadInt32(), 0x0807);
}

TEST(ByteStream, StringLengthsBeyondTheDataGiveNoText) {
  // The length field is tried below, at and above the three bytes present, and at both ends of the
  // int32 range, where adding it to a position could overflow.
  struct Case { int32_t length; const char* bytes; std::optional<std::string> expected; } cases[] = {
      {3, "abc", "abc"},
      {2, "abc", "ab"},
      {4, "abc", std::nullopt},
      {-1, "abc", std::nullopt},
      {INT32_MAX, "abc", std::nullopt},
      {INT32_MIN, "abc", std::nullopt},
      {1, "", std::nullopt},
  };
  for (const Case& c : cases) {
    CStream s;
    s.WriteInt32(c.length);
    s.WriteBytes(c.bytes, int64_t(std::strlen(c.bytes)));
    CStream exact;  // without the spare capacity: the data ends after the bytes
    s.SetPosition(0);
    // After the length and "abc" the buffer has doubled from 4 to 8, one byte more than was
    // written. A length of 4 would fit into that spare byte, so only the exact copy of 7 bytes can
    // show the refusal.
    exact.CopyFrom(s, 4 + int64_t(std::strlen(c.bytes)), false);
    exact.SetPosition(0);
    EXPECT_EQ(exact.ReadString(), c.expected) << c.length;
  }
}

TEST(ByteStream, HexText) {
  CStream s;
  const uint8_t bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(s.ToHex(), "");
  s.WriteBytes(bytes, 2);
  EXPECT_EQ(s.ToHex(), "0AFF");

  // Digits are taken in either case, and the odd digit at the end of "0aff1" is left out.
  for (const char* text : {"0aff", "0AfF", "0aff1"}) {
    CStream d;
    d.FromHex(text);
    EXPECT_EQ(d.GetSize(), 2) << text;
    EXPECT_EQ(d.GetPosition(), 0) << text;
    EXPECT_EQ(Bytes(d, 2), std::vector<uint8_t>(bytes, bytes + 2)) << text;
  }

  CStream all;
  // Multiplying by 0x01010101 repeats i in all four bytes, so each byte value from 0 to 255 occurs
  // whatever the byte order.
  for (int i = 0; i < 256; ++i) all.WriteInt32(int32_t(uint32_t(i) * 0x01010101u));
  std::string hex = all.ToHex();
  CStream back;
  back.FromHex(hex.c_str());
  // FromHex leaves the position at 0, so it is moved to the end before the bytes are turned back
  // into text.
  back.Seek(0, 2);
  EXPECT_EQ(back.ToHex(), hex);
}

TEST(ByteStream, CopyFromAppendsOrBorrows) {
  CStream source;
  const char text[] = "0123456789";
  source.WriteBytes(text, 10);
  source.Seek(0, 2);
  int64_t sourceSize = source.GetSize();

  CStream whole;
  // A count of 0 copies the whole source even though its position is at the end, and does not move
  // that position. The counted copy below starts at position 4 and moves it to 7.
  EXPECT_EQ(whole.CopyFrom(source, 0, false), sourceSize);
  EXPECT_EQ(source.GetPosition(), sourceSize);

  source.SetPosition(4);
  CStream part;
  EXPECT_EQ(part.CopyFrom(source, 3, false), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(part.GetBuffer()), 3), "456");
  EXPECT_EQ(source.GetPosition(), 7);

  source.SetPosition(8);
  CStream view;
  // Only 10 - 8 = 2 bytes remain, so the request for 1000 is cut to 2. The view points into the
  // source's buffer, which therefore has to outlive it.
  EXPECT_EQ(view.CopyFrom(source, 1000, true), sourceSize - 8);  // a view never reaches past the source
  EXPECT_TRUE(view.IsBorrowed());
  EXPECT_EQ(view.GetSize(), sourceSize - 8);
  EXPECT_EQ(view.GetBuffer(), source.GetBuffer() + 8);

  view.SetPosition(view.GetSize());
  view.WriteInt64(-1);  // growth moves the view into a block of its own
  EXPECT_FALSE(view.IsBorrowed());
  EXPECT_NE(view.GetBuffer(), source.GetBuffer() + 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetBuffer()), 10), text);
}

TEST(ByteStream, InflatesPythonZlibData) {
  const std::vector<uint8_t> compressed = PythonCompressedPayload();
  ASSERT_GT(compressed.size(), 16u);
  const int32_t length = int32_t(compressed.size());

  CStream block;
  PutBlock(block, compressed, length);
  testing::internal::CaptureStdout();
  std::unique_ptr<CStream> out = ZDecompressStream(block);
  std::string log = testing::internal::GetCapturedStdout();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->GetPosition(), 0);
  // The output buffer may hold spare bytes, so its size is only a lower bound and the payload is
  // compared over its own length.
  ASSERT_GE(out->GetSize(), 100000);
  EXPECT_EQ(Bytes(*out, 100000), Payload());
  EXPECT_EQ(log, "ZDecompressStream " + std::to_string(length) + "\nDone ZDecompressStream\n");

  // Each case must give null: a stream that stops halfway, a declared length larger than what
  // follows, and lengths of zero and below.
  struct Bad { const char* what; size_t keep; int32_t declared; } bad[] = {
      {"cut short", compressed.size() / 2, length / 2},
      {"length beyond the data", compressed.size() / 2, length},
      {"no length", 0, 0},
      {"negative length", compressed.size(), -5},
  };
  for (const Bad& b : bad) {
    CStream s;
    PutBlock(s, std::vector<uint8_t>(compressed.begin(), compressed.begin() + long(b.keep)), b.declared);
    CStream exact;
    exact.CopyFrom(s, 4 + int64_t(b.keep), false);
    exact.SetPosition(0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ZDecompressStream(exact), nullptr) << b.what;
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Done"), std::string::npos) << b.what;
  }

  CStream garbage;
  garbage.WriteBytes("not zlib at all", 15);
  garbage.SetPosition(0);
  CStream sink;
  // -3 is zlib's Z_DATA_ERROR; the text fails already at the stream header.
  EXPECT_EQ(CStream::Inflate(garbage, sink), -3);
}

using StreamFiles = FileAreas;

TEST_F(StreamFiles, LoadFilePrefersTheSaveCopyAndSkips) {
  // The file is stored as data.bin and asked for as Data.bin. Skipping 7 bytes drops "bundle-" and
  // leaves the five of "bytes".
  Put(working + "data.bin", "bundle-bytes");
  CStream s;
  s.LoadFile("Data.bin", 7);
  EXPECT_EQ(s.GetSize(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), 5), "bytes");

  ASSERT_TRUE(LoadSave_WriteFile("Data.bin", "save-bytes", 10));
  s.LoadFile("Data.bin", 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), size_t(s.GetSize())), "save-bytes");

  // A skip equal to the ten bytes of the save copy, one beyond it and a negative one each leave an
  // empty stream, not the contents of the load before.
  for (int64_t skip : {10LL, 11LL, -1LL}) {
    s.LoadFile("Data.bin", skip);
    EXPECT_EQ(s.GetSize(), 0) << skip;
  }
  // The captured output is thrown away; it only keeps what a failed load may print out of the test
  // log.
  testing::internal::CaptureStdout();
  s.LoadFile("missing.bin", 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.GetSize(), 0);
  EXPECT_EQ(s.GetBuffer(), nullptr);
}

// A folder of the name in the save area does not hide the bundle's file; a
// folder as the file loads nothing.
TEST_F(StreamFiles, LoadFileTakesTheBundlesFileBehindASaveAreaFolder) {
  Put(working + "data.bin", "bundle-bytes");
  std::filesystem::create_directories(save + "data.bin");
  CStream s;
  s.LoadFile("data.bin", 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetBuffer()), size_t(s.GetSize())), "bundle-bytes");
  std::filesystem::create_directories(working + "folder.bin");
  testing::internal::CaptureStdout();
  s.LoadFile("folder.bin", 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.GetSize(), 0);
}

}  }  // namespace
