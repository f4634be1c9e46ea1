// TBitmap, the platform bitmap: a block laid out like a BMP file in memory
// (without its 2-byte "BM" magic, so every header field sits 2 bytes earlier
// than in the file), with a size, a pixel format and row access; the exchange
// form between read-back, 32-bit bitmaps, run-time sprites and backgrounds.
// TImageList hands one 32-bit frame from the image loaders. Rows are kept top
// to bottom. Main thread only.
#pragma once

#include <cstdint>

class CStream;

// Offsets inside a block.
constexpr uint32_t kBitmapPixelOffset = 8, kBitmapInfoSize = 12, kBitmapWidth = 16, kBitmapHeight = 20,
                   kBitmapPlanes = 24, kBitmapBits = 26, kBitmapCompression = 28, kBitmapColoursUsed = 44;
// Header bytes of blocks made in memory; their pixels start right after it.
constexpr uint32_t kBitmapHeaderSize = 52;

enum EPixelFormat : int32_t {
  kPixel1 = 1, kPixel4 = 2, kPixel8 = 3, kPixel15 = 4, kPixel16 = 5, kPixel24 = 6, kPixel32 = 7
};

// Bytes of one row: the BMP stride, rounded up to 4 bytes.
int32_t Bitmap_RowSize(int32_t width, int32_t format);

class TBitmap {
 public:
  TBitmap() = default;
  virtual ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  static TBitmap* Create() { return new TBitmap; }

  // Frees the image; reads a BMP when the stream (from its position) starts
  // with "BM", else the bitmap stays empty.
  virtual void LoadFromStream(CStream& stream);
  // The whole stream as a BMP file. Files whose header does not fit their
  // bytes, and compressed files, leave the bitmap empty.
  void LoadBMP(CStream& stream);

  // Size and format may be set before the first ScanLine, which allocates for
  // them; setting them afterwards does not reallocate.
  virtual void SetWidth(int32_t width);
  virtual int32_t GetWidth() const { return m_width; }
  virtual void SetHeight(int32_t height) { m_height = height; }
  virtual int32_t GetHeight() const { return m_height; }
  virtual void SetPixelFormat(int32_t format);
  virtual int32_t GetPixelFormat() const { return m_format; }
  // The address of row (rowAddress) and the stride; allocates a zeroed
  // memory-form block on first use. Answers the address of row 0; null (and
  // a null row) for a row outside the bitmap.
  virtual uint8_t* ScanLine(int32_t row, uint8_t*& rowAddress, int32_t& stride);
  virtual void EndScanLine(void* token) {}
  // Takes the other's size, format and a copy of its block.
  virtual void Assign(const TBitmap& other);
  virtual void FreeImage();
  virtual void* GetHandle() const { return nullptr; }
  // Adopts a memory-form block (32 bits a pixel) of size bytes.
  virtual void AttachData(uint8_t* block, int32_t size);

  const uint8_t* Pixels() const { return m_pixels; }
  int32_t RowSize() const { return m_rowSize; }
  const uint8_t* Block() const { return m_block; }
  int32_t BlockSize() const { return m_blockSize; }

 private:
  uint8_t* m_block = nullptr;
  int32_t m_blockSize = 0;
  uint8_t* m_pixels = nullptr;
  int32_t m_format = kPixel32;
  int32_t m_width = 0, m_height = 0;
  int32_t m_rowSize = 0;
};

class TImageList {
 public:
  virtual ~TImageList();
  // One frame holding a copy of width x height RGBA pixels.
  static TImageList* Create(const uint8_t* pixels, int32_t width, int32_t height);
  virtual int32_t Reserved() const { return 0; }
  virtual int32_t GetFrameCount() const { return m_frameCount; }
  // A new 32-bit bitmap owning a copy of frame i, or null past the last frame.
  virtual TBitmap* GetFrame(int32_t index) const;

 private:
  uint8_t* m_block = nullptr;
  int32_t m_blockSize = 0;
  int32_t m_frameCount = 0;
};
