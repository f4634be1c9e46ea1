// CStream: a growable in-memory byte stream with little-endian typed fields,
// counted strings, hex text and zlib inflation.
//
// Writes past the end grow the buffer to max(2 x size, position + n); the size
// then counts the whole capacity, so callers that need the written length use
// the position. Reads never fail: at a position outside 0..size they read
// nothing and typed reads answer 0.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class CStream {
 public:
  // A zeroed, owned buffer of the given size (none for 0).
  explicit CStream(int64_t size = 0);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  uint8_t* GetBuffer() const { return m_pBuffer; }
  int32_t GetPosition() const { return int32_t(m_Position); }
  int32_t GetSize() const { return int32_t(m_Size); }
  void SetPosition(int64_t position) { m_Position = position; }
  bool IsBorrowed() const { return m_Borrowed != 0; }
  // Marks the buffer as someone else's: the stream never releases it.
  void SetBorrowed(bool borrowed) { m_Borrowed = borrowed ? 1 : 0; }

  // Uses the buffer as the data at position 0; the borrowed flag is kept, so
  // an unborrowed stream takes the buffer (a memory-manager block) over.
  void Attach(uint8_t* buffer, int64_t size);
  // Replaces the data by a file's bytes after the first skip bytes (save area
  // first, then the bundle); a missing file leaves the stream empty.
  void LoadFile(const char* name, int64_t skip);
  // count 0: appends the whole source; borrow: becomes a view of the source's
  // next count bytes; otherwise appends up to count bytes from the source's
  // position. Answers the bytes taken.
  int64_t CopyFrom(CStream& source, int64_t count, bool borrow);

  int64_t WriteBytes(const void* data, int64_t length);
  int64_t ReadBytes(void* destination, int64_t length);
  int64_t Read(void* destination, int64_t length) { return ReadBytes(destination, length); }
  // origin 0 from the start, 1 from the position, 2 from the size; others leave it.
  int64_t Seek(int64_t offset, int origin);

  int32_t ReadInt32();
  int64_t ReadInt64();
  double ReadReal();
  // No text for a length of 0, below 0 or beyond the bytes left.
  std::optional<std::string> ReadString();
  void WriteInt32(int32_t value);
  void WriteInt64(int64_t value);
  void WriteReal(double value);
  void WriteString(const char* text);

  // Bytes 0..position as upper-case hex; empty when the position is 0 or less.
  std::string ToHex() const;
  // Decodes the leading hex digit pairs into the buffer (size = pairs, position 0).
  void FromHex(const char* text);

  // zlib stream of the source (from its position) appended to the destination:
  // 0 at the end of the stream, -3 when the input runs out or needs a
  // dictionary, -1 when the destination cannot grow, else zlib's code.
  static int Inflate(CStream& source, CStream& destination);

 private:
  bool Grow(int64_t needed);
  void ReleaseBuffer();
  // Copies up to width bytes at the position into a zeroed field; false at or beyond the end.
  bool ReadField(void* field, int width);
  void WriteField(const void* field, int width);

  int32_t m_Borrowed = 0;
  int64_t m_Size = 0;
  int64_t m_Position = 0;
  uint8_t* m_pBuffer = nullptr;
};

// Reads a 32-bit length and inflates that many bytes of the source into a new
// stream positioned at 0; null when inflation fails.
std::unique_ptr<CStream> ZDecompressStream(CStream& source);
