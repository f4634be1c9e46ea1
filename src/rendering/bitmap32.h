// CBitmap32, the engine's working image: 32-bit pixels, rows top to bottom,
// for run-time sprites and backgrounds (from files, strips, surfaces, colours
// and gradients), alpha transfer, resizing, opaque bounds and texture
// creation. A pixel word holds alpha in its top byte over three colour
// bytes, so a colour given as an integer (red low) lies in memory as red,
// green, blue, alpha; pixels taken from a TBitmap keep its byte order.
// Every failed constructor leaves the bitmap invalid (0 x 0, no pixels);
// one that runs out of memory (or is asked for more pixels than memory can
// hold) throws std::bad_alloc, never another exception.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBitmap;

struct SOpaqueBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class CBitmap32 {
 public:
  CBitmap32() = default;
  virtual ~CBitmap32() = default;

  void InitCopy(const CBitmap32& other);
  // The w x h rectangle at (x, y); invalid unless it lies inside a valid other.
  void InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t w, int32_t h);
  // max(w, 1) x max(h, 1) pixels of the colour, opaque.
  void InitFilled(int32_t w, int32_t h, uint32_t colour);
  // Opaque two-colour gradient: kind 0 horizontal, 1 vertical, 2 rectangle,
  // 3 ellipse, 4 double horizontal, 5 double vertical; other kinds black.
  void InitGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind);
  // The w x h rectangle at (x, y) of RGBA pixels in rows of imageWidth (it
  // must lie inside the image): with their alpha when keepAlpha, else
  // opaque; removeBackground as InitFromBitmap.
  void InitFromRGBA(const uint8_t* rgba, int32_t imageWidth, int32_t x, int32_t y, int32_t w, int32_t h,
                    bool removeBackground, bool smooth, bool keepAlpha);
  // keepAlpha: InitFromBitmap32, else InitFromBitmap.
  void InitFromImage(const TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
  // 24- and 32-bit bitmaps made opaque; other formats give an invalid bitmap.
  void InitFromBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth);
  void InitFromBitmap24or32(const TBitmap* bitmap, bool removeBackground, bool smooth);
  // 32-bit bitmaps with their alpha.
  void InitFromBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth);

  // Over the common area: alpha = min(alpha, mean of the other's colour bytes).
  void SetAlphaFrom(const CBitmap32* other);
  // Nearest-neighbour resampling to w x h.
  void Resize(int32_t w, int32_t h);
  // {left, top, right, bottom} of the pixels whose alpha is not 0, starting
  // from {width - 1, height - 1, 0, 0}; zeros for an invalid bitmap.
  SOpaqueBounds GetOpaqueBounds() const;
  // A new 32-bit TBitmap holding the pixels, or null when invalid.
  TBitmap* CreateTBitmap() const;
  void SmoothEdges();
  void BleedTransparentColour();

  bool IsValid() const { return m_valid; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  // The pixels and their byte length.
  uint32_t* GetData(int32_t& byteLength) {
    byteLength = m_width * m_height * 4;
    return m_pixels.data();
  }
  const uint32_t* Pixels() const { return m_pixels.data(); }
  uint32_t* Pixels() { return m_pixels.data(); }
  // Width x height, the count of pixels.
  size_t PixelCount() const { return m_pixels.size(); }
  uint32_t Pixel(int32_t x, int32_t y) const { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

 private:
  void Reset();
  void Allocate(int32_t w, int32_t h);
  void RemoveBackground(bool smooth);
  uint32_t& At(int32_t x, int32_t y) { return m_pixels[size_t(y) * size_t(m_width) + size_t(x)]; }

  bool m_valid = false;
  int32_t m_width = 0, m_height = 0;
  std::vector<uint32_t> m_pixels;
};
