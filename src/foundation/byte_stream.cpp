/*
 * Moves bytes between one memory block and its callers, with a single position shared by reads and
 * writes. Writes go through Grow, which enlarges the block before the copy; typed reads go through
 * ReadField, which zeroes the field first. Ownership follows m_Borrowed: a borrowed block is not
 * freed or resized here, and the stream gets a block of its own once it has to grow. Inflate
 * passes one stream's bytes through zlib into another, and ZDecompressStream feeds it a borrowed
 * view, so the packed bytes are not copied first.
 */
#include "foundation/byte_stream.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"

static_assert(std::endian::native == std::endian::little, "stream fields are stored in host order");

namespace {
constexpr const char* kStreamTag = "Files/Support/Stream";
constexpr int kWindow = 16384;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  // Widened before the multiplication, so that the product of two 32-bit counts cannot wrap.
  return MemoryManager::Alloc(uint64_t(items) * size, kStreamTag, __LINE__, false);
}
void ZFree(voidpf, voidpf block) { MemoryManager::Free(block); }
}  // namespace

CStream::CStream(int64_t size) {
  if (size > 0) {
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(size), kStreamTag, __LINE__, true));
    m_Size = size;
  }
}

CStream::~CStream() { ReleaseBuffer(); }

// Leaves the position and the borrowed flag as they were; callers that install a new block set the
// flag after this call, since it decides here whether the old block is freed.
void CStream::ReleaseBuffer() {
  if (m_Borrowed == 0) MemoryManager::Free(m_pBuffer);
  m_pBuffer = nullptr;
  m_Size = 0;
}

void CStream::Attach(uint8_t* buffer, int64_t size) {
  // Attaching the block already held must not free it, as it stays in use.
  if (buffer != m_pBuffer && m_Borrowed == 0) MemoryManager::Free(m_pBuffer);
  m_pBuffer = buffer;
  m_Size = buffer != nullptr ? std::max<int64_t>(size, 0) : 0;
  m_Position = 0;
}

// A borrowed buffer is never resized in place: growth moves the data into a
// block of the stream's own.
bool CStream::Grow(int64_t needed) {
  if (m_Position < 0 || needed > INT32_MAX) return false;
  if (m_Size - m_Position >= needed) return true;
  // With size 10 and position 8, writing 4 bytes finds 2 left and grows to max(20, 12) = 20.
  // Doubling keeps a run of small writes from reallocating each time.
  int64_t capacity = std::max(2 * m_Size, m_Position + needed);
  if (capacity > INT32_MAX) return false;
  uint8_t* grown;
  if (m_Borrowed != 0) {
    grown = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(capacity), kStreamTag, __LINE__, true));
    if (grown != nullptr && m_pBuffer != nullptr) std::memcpy(grown, m_pBuffer, size_t(m_Size));
  } else {
    grown = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pBuffer, uint64_t(capacity), kStreamTag, __LINE__));
  }
  if (grown == nullptr) return false;
  m_pBuffer = grown;
  // The block is now the stream's own, so ReleaseBuffer has to free it.
  m_Borrowed = 0;
  m_Size = capacity;
  return true;
}

int64_t CStream::WriteBytes(const void* data, int64_t length) {
  if (data == nullptr || length < 1 || !Grow(length)) return 0;
  std::memcpy(m_pBuffer + m_Position, data, size_t(length));
  m_Position += length;
  return length;
}

int64_t CStream::ReadBytes(void* destination, int64_t length) {
  if (destination == nullptr || m_Position < 0 || m_Position >= m_Size || length < 1) return 0;
  int64_t count = std::min(length, m_Size - m_Position);
  std::memcpy(destination, m_pBuffer + m_Position, size_t(count));
  m_Position += count;
  return count;
}

// The result is not clamped. Outside the data, reads take nothing; a write beyond the size grows
// the buffer to reach it, and one at a negative position is refused by Grow.
int64_t CStream::Seek(int64_t offset, int origin) {
  switch (origin) {
    case 0: m_Position = offset; break;
    case 1: m_Position += offset; break;
    case 2: m_Position = m_Size + offset; break;
    default: break;
  }
  return m_Position;
}

bool CStream::ReadField(void* field, int width) {
  std::memset(field, 0, size_t(width));
  if (m_Position < 0 || m_Position >= m_Size) return false;
  std::memcpy(field, m_pBuffer + m_Position, size_t(std::min<int64_t>(width, m_Size - m_Position)));
  // Moves by the full width even when fewer bytes were left: at position 4 of 6, a 4-byte read
  // copies 2 bytes, leaves the other 2 zero and ends at 8.
  m_Position += width;
  return true;
}

void CStream::WriteField(const void* field, int width) {
  if (!Grow(width)) return;
  std::memcpy(m_pBuffer + m_Position, field, size_t(width));
  m_Position += width;
}

// The typed reads can ignore ReadField's answer because it zeroes the value before it checks the
// position.
int32_t CStream::ReadInt32() {
  int32_t value;
  ReadField(&value, 4);
  return value;
}

int64_t CStream::ReadInt64() {
  int64_t value;
  ReadField(&value, 8);
  return value;
}

double CStream::ReadReal() {
  double value;
  ReadField(&value, 8);
  return value;
}

std::optional<std::string> CStream::ReadString() {
  int32_t length;
  ReadField(&length, 4);
  // A refused length leaves the position just after the 4-byte count. Comparing with the bytes
  // left also keeps a bad count from causing a huge allocation.
  if (length <= 0 || m_Position < 0 || length > m_Size - m_Position) return std::nullopt;
  std::string text(reinterpret_cast<const char*>(m_pBuffer + m_Position), size_t(length));
  m_Position += length;
  return text;
}

void CStream::WriteInt32(int32_t value) { WriteField(&value, 4); }
void CStream::WriteInt64(int64_t value) { WriteField(&value, 8); }
void CStream::WriteReal(double value) { WriteField(&value, 8); }

// Stores the byte count and then the bytes without a closing NUL. A null text is written as a
// count of 0, which ReadString answers with no text.
void CStream::WriteString(const char* text) {
  size_t length = text != nullptr ? std::strlen(text) : 0;
  if (length > INT32_MAX) return;
  WriteInt32(int32_t(length));
  WriteBytes(text, int64_t(length));
}

void CStream::LoadFile(const char* name, int64_t skip) {
  ReleaseBuffer();
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadFoundFile(name, &length);
  if (data == nullptr) return;
  m_Borrowed = 0;
  // A skip below 0 or at or past the file's end leaves the stream empty; the loaded block is freed
  // either way.
  if (skip >= 0 && skip < length) {
    m_Size = length - skip;
    m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(m_Size), kStreamTag, __LINE__, true));
    std::memcpy(m_pBuffer, data + skip, size_t(m_Size));
  }
  MemoryManager::Free(data);
}

int64_t CStream::CopyFrom(CStream& source, int64_t count, bool borrow) {
  bool sourceInRange = source.m_Position >= 0 && source.m_Position <= source.m_Size;
  int64_t left = sourceInRange ? source.m_Size - source.m_Position : 0;
  // Ignores both the borrow flag and the source's position: the source is copied from its first
  // byte and left at its end.
  if (count == 0) {
    int64_t taken = WriteBytes(source.m_pBuffer, source.m_Size);
    source.m_Position = source.m_Size;
    return taken;
  }
  if (borrow) {
    int64_t taken = std::clamp<int64_t>(count, 0, left);
    // Must come before the flag is set, or a block the stream owns would be taken for a borrowed
    // one and not freed.
    ReleaseBuffer();
    m_Borrowed = 1;
    m_pBuffer = taken > 0 ? source.m_pBuffer + source.m_Position : nullptr;
    m_Size = taken;
    // The view starts at its end, so a reader has to rewind it first. It points into the source's
    // block and is valid only while that block stays in place.
    m_Position = taken;
    source.m_Position += taken;
    return taken;
  }
  int64_t taken = std::clamp<int64_t>(count, 0, left);
  if (taken > 0) taken = WriteBytes(source.m_pBuffer + source.m_Position, taken);
  source.m_Position += taken;
  return taken;
}

std::string CStream::ToHex() const {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  int64_t end = std::min(m_Position, m_Size);
  if (end <= 0) return text;
  text.resize(size_t(end) * 2);
  for (int64_t i = 0; i < end; ++i) {
    text[size_t(2 * i)] = kDigits[m_pBuffer[i] >> 4];
    text[size_t(2 * i + 1)] = kDigits[m_pBuffer[i] & 15];
  }
  return text;
}

void CStream::FromHex(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  size_t length = std::strlen(text);
  int64_t pairs = 0;
  // An odd last digit has no partner and is dropped: "1A2" counts one pair, decoded as 1 << 4 | 10
  // = 26.
  for (size_t i = 0; i + 1 < length; i += 2)
    if (HexValue(text[i]) >= 0 && HexValue(text[i + 1]) >= 0) ++pairs;
  if (pairs > INT32_MAX) return;
  ReleaseBuffer();
  m_Borrowed = 0;
  if (pairs > 0) m_pBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(pairs), kStreamTag, __LINE__, true));
  m_Size = pairs;
  m_Position = 0;
  for (int64_t i = 0; i < pairs; ++i) {
    int high = HexValue(text[2 * i]), low = HexValue(text[2 * i + 1]);
    m_pBuffer[i] = uint8_t((std::max(high, 0) << 4) | std::max(low, 0));
  }
}

int CStream::Inflate(CStream& source, CStream& destination) {
  z_stream zs{};
  zs.zalloc = ZAlloc;
  zs.zfree = ZFree;
  int result = inflateInit(&zs);
  if (result != Z_OK) return result;
  uint8_t window[kWindow];
  // Stays the answer if the input runs out before zlib reports the end of the stream.
  result = Z_DATA_ERROR;
  bool done = false;
  while (!done && source.m_Position >= 0 && source.m_Position < source.m_Size) {
    int64_t chunk = std::min<int64_t>(kWindow, source.m_Size - source.m_Position);
    zs.next_in = source.m_pBuffer + source.m_Position;
    zs.avail_in = uInt(chunk);
    // Advances by whole chunks, so the source may end up past the last byte of the zlib stream. An
    // input of 20000 bytes is fed as 16384 and then 3616.
    source.m_Position += chunk;
    do {
      zs.next_out = window;
      zs.avail_out = kWindow;
      int code = inflate(&zs, Z_NO_FLUSH);
      if (code == Z_NEED_DICT || code == Z_DATA_ERROR || code == Z_MEM_ERROR || code == Z_STREAM_ERROR) {
        result = code == Z_NEED_DICT ? Z_DATA_ERROR : code;
        done = true;
        break;
      }
      int64_t produced = kWindow - int64_t(zs.avail_out);
      if (produced > 0 && destination.WriteBytes(window, produced) != produced) {
        result = -1;
        done = true;
        break;
      }
      if (code == Z_STREAM_END) {
        result = Z_OK;
        done = true;
        break;
      }
      // No progress was possible without more input, which is no error; the outer loop supplies
      // the next chunk.
      if (code == Z_BUF_ERROR && zs.avail_out != 0) break;
    } while (zs.avail_out == 0);
  }
  inflateEnd(&zs);
  return result;
}

std::unique_ptr<CStream> ZDecompressStream(CStream& source) {
  int32_t length = source.ReadInt32();
  CStream view;
  // CopyFrom cuts a length beyond the source's end to the bytes left. A length of 0 or less leaves
  // the view empty, so Inflate fails and the answer is null.
  if (length > 0) view.CopyFrom(source, length, true);
  view.SetPosition(0);
  DebugConsole->Output("ZDecompressStream %d\n", length);
  auto inflated = std::make_unique<CStream>();
  if (CStream::Inflate(view, *inflated) != 0) return nullptr;
  DebugConsole->Output("Done ZDecompressStream\n");
  inflated->SetPosition(0);
  return inflated;
}
