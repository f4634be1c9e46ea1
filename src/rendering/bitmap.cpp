/*
 * Keeps an image as one block, a BMP header followed by its rows, with m_pixels pointing into it.
 * The block is read by LoadBMP, allocated by the first ScanLine, copied by Assign or adopted by
 * AttachData, and the bitmap frees it. Size, format and row size live in members beside the block,
 * and row access goes by those, not by the header. TImageList holds a block of the same form and
 * wraps copies of it in bitmaps.
 */
#include "rendering/bitmap.h"

#include <algorithm>
#include <cstring>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"

namespace {

uint32_t U32(const uint8_t* block, uint32_t at) {
  uint32_t value;
  std::memcpy(&value, block + at, 4);
  return value;
}
void SetU32(uint8_t* block, uint32_t at, uint32_t value) { std::memcpy(block + at, &value, 4); }

int32_t BitsOf(int32_t format) {
  switch (format) {
    case kPixel1: return 1;
    case kPixel4: return 4;
    case kPixel8: return 8;
    case kPixel15: case kPixel16: return 16;
    case kPixel24: return 24;
    default: return 32;
  }
}

int32_t FormatOf(uint32_t bits) {
  switch (bits) {
    case 1: return kPixel1;
    case 4: return kPixel4;
    case 8: return kPixel8;
    case 15: return kPixel15;
    case 16: return kPixel16;
    case 24: return kPixel24;
    default: return kPixel32;
  }
}

// The block has to arrive zeroed: WriteBitmapHeader leaves the compression field unwritten, and
// LoadBMP writes only alpha for colours missing from the table.
uint8_t* NewBlock(size_t size) { return static_cast<uint8_t*>(MemoryManager::Alloc(size, __FILE__, __LINE__, true)); }

// A memory-form header for width x height at 32 bits a pixel.
void WriteBitmapHeader(uint8_t* block, int32_t width, int32_t height) {
  SetU32(block, kBitmapPixelOffset, kBitmapHeaderSize);
  SetU32(block, kBitmapInfoSize, 40);
  SetU32(block, kBitmapWidth, uint32_t(width));
  SetU32(block, kBitmapHeight, uint32_t(height));
  block[kBitmapPlanes] = 1;
  block[kBitmapBits] = 32;
}

}  // namespace

int32_t Bitmap_RowSize(int32_t width, int32_t format) {
  // Adding 31 rounds up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
  // words, 12 bytes.
  return int32_t((int64_t(width) * BitsOf(format) + 31) / 32 * 4);
}

TBitmap::~TBitmap() { FreeImage(); }

void TBitmap::FreeImage() {
  MemoryManager::Free(m_block);
  m_block = nullptr;
  m_blockSize = 0;
  m_pixels = nullptr;
}

void TBitmap::SetWidth(int32_t width) {
  m_width = width;
  m_rowSize = Bitmap_RowSize(width, m_format);
}

void TBitmap::SetPixelFormat(int32_t format) {
  m_format = format;
  m_rowSize = Bitmap_RowSize(m_width, format);
}

void TBitmap::LoadFromStream(CStream& stream) {
  FreeImage();
  if (stream.GetPosition() >= stream.GetSize()) return;
  uint8_t magic[2] = {0, 0};
  if (stream.ReadBytes(magic, 2) != 2 || magic[0] != 'B' || magic[1] != 'M') return;
  LoadBMP(stream);
}

void TBitmap::LoadBMP(CStream& stream) {
  FreeImage();
  const int64_t size = stream.GetSize();
  if (size < 2 + kBitmapHeaderSize) return;
  const size_t blockSize = size_t(size - 2);
  uint8_t* block = NewBlock(blockSize);
  stream.SetPosition(2);
  if (stream.ReadBytes(block, int64_t(blockSize)) != int64_t(blockSize)) {
    MemoryManager::Free(block);
    return;
  }
  const int32_t width = int32_t(U32(block, kBitmapWidth));
  int32_t height = int32_t(U32(block, kBitmapHeight));
  const bool topDown = height < 0;
  // INT32_MIN has no positive counterpart; it becomes 0 and the height check below turns it away.
  if (topDown) height = height == INT32_MIN ? 0 : -height;
  const uint32_t bits = uint32_t(block[kBitmapBits] | block[kBitmapBits + 1] << 8);
  const int32_t format = FormatOf(bits);
  const int32_t rowSize = Bitmap_RowSize(width, format);
  // The file counts this offset from its magic, which the block lacks: 54 in the file is 52 here.
  // An offset under 2 wraps to a huge number and fails the range check.
  const uint64_t pixelAt = uint64_t(U32(block, kBitmapPixelOffset)) - 2;
  // Compressed data and headers that do not fit the file leave the bitmap empty.
  if (width <= 0 || height <= 0 || U32(block, kBitmapCompression) != 0 || pixelAt > blockSize ||
      uint64_t(rowSize) * uint64_t(height) > blockSize - pixelAt) {
    MemoryManager::Free(block);
    return;
  }
  m_block = block;
  m_blockSize = int32_t(blockSize);
  m_pixels = block + pixelAt;
  m_width = width;
  m_height = height;
  m_format = format;
  m_rowSize = rowSize;
  if (!topDown) {
    // Bottom-up files are flipped in place from the outside in: with 5 rows, 0 and 4 swap, then 1
    // and 3, and row 2 stays.
    for (int32_t i = 0; i < height - 1 - i; ++i)
      std::swap_ranges(m_pixels + size_t(i) * rowSize, m_pixels + size_t(i + 1) * rowSize,
                       m_pixels + size_t(height - 1 - i) * rowSize);
  }
  if (format != kPixel8) return;

  // 8-bit images become 32 bits a pixel through their colour table (blue,
  // green, red, then an opaque fourth byte); indexes past the table are black.
  const uint64_t tableAt = uint64_t(kBitmapInfoSize) + U32(block, kBitmapInfoSize);
  uint32_t entries = U32(block, kBitmapColoursUsed);
  if (entries == 0 || entries > 256) entries = 256;
  // The table may not run into the pixels: after a 40-byte info header it starts at 52, and pixels
  // at 1076 leave room for (1076 - 52) / 4 = 256 entries. A table starting past the pixels counts
  // as empty.
  if (tableAt > pixelAt) entries = 0;
  else entries = uint32_t(std::min<uint64_t>(entries, (pixelAt - tableAt) / 4));
  const size_t converted = size_t(width) * size_t(height) * 4 + kBitmapHeaderSize;
  uint8_t* out = NewBlock(converted);
  std::memcpy(out, block, kBitmapHeaderSize);
  WriteBitmapHeader(out, width, height);
  SetU32(out, kBitmapHeight, uint32_t(topDown ? -height : height));
  uint8_t* pixel = out + kBitmapHeaderSize;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = m_pixels + size_t(y) * rowSize;
    for (int32_t x = 0; x < width; ++x, pixel += 4) {
      const uint32_t index = row[x];
      if (index < entries) std::memcpy(pixel, block + tableAt + index * 4, 3);
      pixel[3] = 255;
    }
  }
  // The old block can go only now, since the loop reads its rows and its colour table.
  MemoryManager::Free(block);
  m_block = out;
  m_blockSize = int32_t(converted);
  m_pixels = out + kBitmapHeaderSize;
  m_format = kPixel32;
  m_rowSize = width * 4;
}

// Allocates only while there is no block, from the size and format set by then. A row out of range
// gives a null rowAddress, yet the result is still row 0.
uint8_t* TBitmap::ScanLine(int32_t row, uint8_t*& rowAddress, int32_t& stride) {
  rowAddress = nullptr;
  stride = m_rowSize;
  if (!m_block) {
    if (m_width <= 0 || m_height <= 0) return nullptr;
    const size_t size = size_t(m_height) * size_t(m_rowSize) + kBitmapHeaderSize;
    m_block = NewBlock(size);
    m_blockSize = int32_t(size);
    SetU32(m_block, kBitmapPixelOffset, kBitmapHeaderSize);
    m_pixels = m_block + kBitmapHeaderSize;
  }
  if (row >= 0 && row < m_height) rowAddress = m_pixels + size_t(row) * size_t(m_rowSize);
  return m_pixels;
}

void TBitmap::Assign(const TBitmap& other) {
  if (&other == this) return;
  FreeImage();
  m_width = other.m_width;
  m_height = other.m_height;
  m_format = other.m_format;
  m_rowSize = other.m_rowSize;
  if (!other.m_block) return;
  m_block = NewBlock(size_t(other.m_blockSize));
  std::memcpy(m_block, other.m_block, size_t(other.m_blockSize));
  m_blockSize = other.m_blockSize;
  // The pixels of a loaded file need not start at 52, so their offset is carried over to the new
  // block.
  m_pixels = m_block + (other.m_pixels - other.m_block);
}

// Takes ownership even when the header is unusable. FreeImage gives the block to
// MemoryManager::Free, so it has to come from MemoryManager.
void TBitmap::AttachData(uint8_t* block, int32_t size) {
  FreeImage();
  if (!block) return;
  m_block = block;
  m_blockSize = size;
  m_format = kPixel32;
  // Nothing is subtracted here, since blocks made in memory count the offset from their own start.
  // Under 52 bytes the zeros lead to the empty case.
  const uint32_t pixelAt = size >= int32_t(kBitmapHeaderSize) ? U32(block, kBitmapPixelOffset) : 0;
  const int32_t width = size >= int32_t(kBitmapHeaderSize) ? int32_t(U32(block, kBitmapWidth)) : 0;
  const int32_t height = size >= int32_t(kBitmapHeaderSize) ? int32_t(U32(block, kBitmapHeight)) : 0;
  // A block whose pixels do not fit is kept but shows no image.
  if (width <= 0 || height <= 0 || pixelAt > uint32_t(size) ||
      uint64_t(width) * uint64_t(height) * 4 > uint64_t(size) - pixelAt) {
    m_width = m_height = m_rowSize = 0;
    m_pixels = block;
    return;
  }
  m_pixels = block + pixelAt;
  m_width = width;
  m_height = height;
  m_rowSize = width * 4;
}

TImageList::~TImageList() { MemoryManager::Free(m_block); }

TImageList* TImageList::Create(const uint8_t* pixels, int32_t width, int32_t height) {
  auto* list = new TImageList;
  if (width <= 0 || height <= 0 || !pixels) return list;
  const size_t bytes = size_t(width) * size_t(height) * 4;
  list->m_block = NewBlock(bytes + kBitmapHeaderSize);
  list->m_blockSize = int32_t(bytes + kBitmapHeaderSize);
  WriteBitmapHeader(list->m_block, width, height);
  std::memcpy(list->m_block + kBitmapHeaderSize, pixels, bytes);
  list->m_frameCount = 1;
  return list;
}

TBitmap* TImageList::GetFrame(int32_t index) const {
  if (index < 0 || index >= m_frameCount) return nullptr;
  // The bitmap frees its block, so each call hands out a separate copy and the list keeps its own.
  uint8_t* copy = NewBlock(size_t(m_blockSize));
  std::memcpy(copy, m_block, size_t(m_blockSize));
  auto* bitmap = new TBitmap;
  bitmap->AttachData(copy, m_blockSize);
  return bitmap;
}
