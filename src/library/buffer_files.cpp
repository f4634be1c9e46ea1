// The buffer's files, texts, digests and surfaces.
#include "library/buffer_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/digest.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/save_file_replace.h"
#include "library/buffer.h"

namespace {

// Feeds count bytes from the offset, running over the end of a wrap buffer
// and on from its start, in pieces of at most 64 KiB.
template <typename Feed>
void FeedWrapped(const IBuffer& buffer, int64_t offset, int64_t count, Feed feed) {
  // Callers pass an m_Size of at least 1 and an offset inside the buffer; on an empty buffer the
  // inner loop would never advance. With size 10, offset 7 and count 8, it gathers 3 bytes from 7
  // and 5 from 0 into one piece.
  if (count <= 0) return;
  std::vector<uint8_t> piece(size_t(std::min<int64_t>(count, 65536)));
  int64_t at = offset;
  while (count > 0) {
    int64_t n = std::min<int64_t>(count, int64_t(piece.size()));
    for (int64_t done = 0; done < n;) {
      int64_t run = std::min<int64_t>(n - done, buffer.m_Size - at);
      std::memcpy(piece.data() + done, buffer.m_pData + at, size_t(run));
      done += run;
      at += run;
      if (at >= buffer.m_Size) at = 0;
    }
    feed(piece.data(), size_t(n));
    count -= n;
  }
}

std::string Hex(const uint8_t* bytes, size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    // High half first, so each byte gives two digits: 10 becomes "0a".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

}  // namespace

// Leaves a range that lies inside the buffer, or 0 and 0 for an empty one.
void IBuffer::ClampRange(int32_t& offset, int32_t& size) const {
  if (m_Size < 1) {
    offset = 0, size = 0;
    return;
  }
  offset = std::clamp(offset, 0, m_Size - 1);
  // Done after the offset is clamped, so "all" means all that follows it: in 100 bytes, offset 40
  // and size -1 give 60 bytes.
  if (size < 0) size = m_Size;
  size = std::min(size, m_Size - offset);
}

// Answers 1 when the file was written, else 0. An empty range is still saved, as a file of no
// bytes.
int32_t IBuffer::Save(const char* name, int32_t offset, int32_t size) {
  if (name == nullptr) return 0;
  ClampRange(offset, size);
  return LoadSave_ReplaceSaveFile(name, size > 0 ? m_pData + offset : nullptr, size) ? 1 : 0;
}

// Web addresses are refused. The file is read whole into a block that must be freed on each path,
// then sourceOffset and size pick the part to copy. Answers 1 once the file was read, even if it
// was empty and nothing was copied.
int32_t IBuffer::Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset) {
  if (name == nullptr || std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0) return 0;
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadFoundFile(name, &length);
  if (data == nullptr) return 0;
  if (length > INT32_MAX) {
    MemoryManager::Free(data);
    return 0;
  }
  CopyFromMemory(data, int32_t(length), sourceOffset, size, destinationOffset, m_Type == BUFFER_GROW || m_Size == 0,
                 m_Type == BUFFER_WRAP, false);
  MemoryManager::Free(data);
  return 1;
}

void IBuffer::Base64Encode(SValue* value, int32_t offset, int32_t size) {
  if (value == nullptr) return;
  ClampRange(offset, size);
  // In pieces of whole three-byte groups, so no count passed on gets large.
  constexpr int32_t kPiece = 3 << 20;
  std::string text;
  // Four characters for each started group of three bytes: 4 bytes need 8 characters.
  text.reserve(size_t(4 * ((int64_t(size) + 2) / 3)));
  std::vector<char> encoded(size_t(4 * (kPiece / 3) + 1));
  for (int32_t done = 0; done < size;) {
    int32_t n = std::min(kPiece, size - done);
    // As each piece but the last is a multiple of three bytes, padding can only appear at the very
    // end of the joined text.
    Base64_Encode(m_pData + offset + done, n, encoded.data());
    text.append(encoded.data());
    done += n;
  }
  SValue_SetString(*value, text.c_str());
}

bool IBuffer::Base64Decode(const char* text, int32_t destinationOffset, int32_t size) {
  if (text == nullptr) return false;
  // An upper bound for the decoded bytes plus spare: 8 characters give a block of 10 bytes, of
  // which at most 6 are decoded data. A grow buffer filled with size -1 takes in all 10.
  const int64_t blockLength = int64_t(std::strlen(text)) * 3 / 4 + 4;
  if (blockLength > INT32_MAX) return false;
  // The whole block goes in: the decoded bytes and the zeros after them.
  std::vector<uint8_t> block(size_t(blockLength), 0);
  Base64_Decode(text, int32_t(blockLength), block.data(), false);
  CopyFromMemory(block.data(), int32_t(blockLength), 0, size, destinationOffset,
                 m_Type == BUFFER_GROW || m_Size == 0, m_Type == BUFFER_WRAP, false);
  return true;
}

// An empty buffer leaves the value as it was, while SHA1 gives the digest of no bytes.
void IBuffer::MD5(SValue* value, int32_t offset, int32_t size) {
  if (value == nullptr || m_Size < 1) return;
  int64_t from = offset, count = size < 0 ? m_Size : size;
  if (Wraps()) {
    // C++ keeps the sign in a remainder, hence the added size: offset -3 in 10 bytes gives 7. The
    // count is not cut in this case, so one larger than the buffer digests bytes more than once.
    from = ((from % m_Size) + m_Size) % m_Size;
  } else {
    from = std::clamp<int64_t>(from, 0, m_Size - 1);
    count = std::min<int64_t>(count, m_Size - from);
  }
  MD5Context context;
  MD5_Init(&context);
  FeedWrapped(*this, from, count, [&](const uint8_t* bytes, size_t n) { MD5_Update(&context, bytes, n); });
  MD5_Final(&context);
  SValue_SetString(*value, Hex(context.digest, 16).c_str());
}

void IBuffer::SHA1(SValue* value, int32_t offset, int32_t size) {
  if (value == nullptr) return;
  SHA1Context context;
  SHA1_Reset(&context);
  if (m_Size > 0) {
    int64_t from = offset, count = size < 0 ? m_Size : size;
    if (Wraps()) {
      from = ((from % m_Size) + m_Size) % m_Size;
    } else {
      from = std::clamp<int64_t>(from, 0, m_Size - 1);
      count = std::min<int64_t>(count, m_Size - from);
    }
    FeedWrapped(*this, from, count, [&](const uint8_t* bytes, size_t n) { SHA1_Input(&context, bytes, n); });
  }
  SHA1_Result(&context);
  char text[41];
  // Each word fills 8 digits, zero-padded, and a terminator that the next word overwrites; the
  // last terminator lands in text[40].
  for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context.intermediateHash[i]);
  SValue_SetString(*value, text);
}

namespace {

SBufferSurfaceHooks SurfaceHooks = {};

bool SurfaceSize(int32_t surface, int64_t& width, int64_t& height) {
  // The sizes are widened to 64 bits so that the callers' width x height x 4 is not computed in 32
  // bits.
  int32_t w = 0, h = 0;
  if (SurfaceHooks.size == nullptr || !SurfaceHooks.size(surface, &w, &h)) return false;
  width = w, height = h;
  return true;
}

}  // namespace

void Buffer_SetSurfaceHooks(const SBufferSurfaceHooks& hooks) { SurfaceHooks = hooks; }

bool Buffer_SurfaceExists(int32_t surface) {
  int64_t width = 0, height = 0;
  return SurfaceSize(surface, width, height);
}

// Copies the surface's rows into the buffer from the offset, with rowGap untouched bytes between
// them. The second argument is not used.
void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t rowGap) {
  int64_t width = 0, height = 0;
  if (!SurfaceSize(surface, width, height)) return;
  const int64_t row = width * 4;
  // Only the rows without gaps must fit here. For 2 x 3 pixels, 24 bytes and a gap of 4, the rows
  // start at 0, 12 and 24, so the check passes and the loop drops the third.
  if (width < 1 || height < 1 || offset < 0 || rowGap < 0 || offset + row * height > m_Size) return;
  uint8_t* pixels = SurfaceHooks.read ? SurfaceHooks.read(surface, int32_t(width), int32_t(height)) : nullptr;
  if (pixels == nullptr) return;
  // Rows that a gap would push past the end are left out.
  for (int64_t r = 0; r < height; ++r) {
    int64_t at = offset + r * (row + rowGap);
    if (at + row > m_Size) break;
    std::memcpy(m_pData + at, pixels + r * row, size_t(row));
  }
  MemoryManager::Free(pixels);
}

// Takes the rows packed, without gaps, and hands the hook a pointer straight into the buffer; the
// size check is what keeps its reads inside.
void IBuffer::SetSurface(int32_t surface, int32_t offset) {
  int64_t width = 0, height = 0;
  if (!SurfaceSize(surface, width, height)) return;
  if (width < 1 || height < 1 || offset < 0 || offset + width * height * 4 > m_Size) return;
  if (SurfaceHooks.write) SurfaceHooks.write(surface, m_pData + offset, int32_t(width), int32_t(height));
}
