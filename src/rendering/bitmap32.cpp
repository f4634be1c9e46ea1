/*
 * Builds and edits images of one uint32_t a pixel, alpha in the top byte. The Init methods clear
 * the old image before they build the new one, so refused input leaves an empty, invalid bitmap.
 * Those that read an outside image can end with RemoveBackground, which clears a key colour,
 * spreads edge colour into the cleared pixels and may soften the rim. The rest adjust, scale or
 * measure the finished pixels, or copy them out as a TBitmap.
 */
#include "rendering/bitmap32.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "rendering/bitmap.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u, kColourBytes = 0x00FFFFFFu;

// Each channel lrint((1 - t) * a + t * b), opaque.
uint32_t GradientColour(uint32_t a, uint32_t b, double t) {
  uint32_t out = kOpaque;
  for (int shift = 0; shift < 24; shift += 8) {
    const double ca = double((a >> shift) & 255), cb = double((b >> shift) & 255);
    out |= (uint32_t(std::lrint((1.0 - t) * ca + t * cb)) & 255) << shift;
  }
  return out;
}

// Whether (x, y) lies in step j of the ellipse gradient: inside the inset
// rectangle and the ellipse of semi-axes (w - 2j) / 2, (h - 2j) / 2.
bool InEllipseStep(int32_t x, int32_t y, int32_t w, int32_t h, int32_t j) {
  // Passing this test means w - 2j and h - 2j are at least 1, so the divisions below never meet a
  // zero axis.
  if (x < j || x >= w - j || y < j || y >= h - j) return false;
  const double ax = (w - 2.0 * j) / 2.0, ay = (h - 2.0 * j) / 2.0;
  const double dx = x - w / 2.0, dy = y - h / 2.0;
  return (dx * dx) / (ax * ax) + (dy * dy) / (ay * ay) <= 1.0;
}

}  // namespace

void CBitmap32::Reset() {
  m_valid = false;
  m_width = m_height = 0;
  m_pixels.clear();
}

void CBitmap32::Allocate(int32_t w, int32_t h) {
  // A count of pixels past what a vector may hold is memory run out too.
  const uint64_t count = uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0));
  if (count > m_pixels.max_size()) throw std::bad_alloc();
  // The fields are set only once the vector has its memory, so a throw here leaves the bitmap as
  // Reset left it.
  m_pixels.assign(size_t(count), 0);
  m_valid = true;
  m_width = w;
  m_height = h;
}

void CBitmap32::InitCopy(const CBitmap32& other) {
  if (&other == this) return;
  Reset();
  m_valid = other.m_valid;
  m_width = other.m_width;
  m_height = other.m_height;
  m_pixels = other.m_pixels;
}

void CBitmap32::InitSubRect(const CBitmap32& other, int32_t x, int32_t y, int32_t w, int32_t h) {
  // Reset would wipe the source when cutting from itself, so the cut is made from a copy.
  if (&other == this) {
    CBitmap32 copy;
    copy.InitCopy(other);
    InitSubRect(copy, x, y, w, h);
    return;
  }
  Reset();
  if (!other.m_valid || x < 0 || y < 0 || w <= 0 || h <= 0 || int64_t(x) + w > other.m_width ||
      int64_t(y) + h > other.m_height)
    return;
  Allocate(w, h);
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(&At(0, row), other.Pixels() + size_t(y + row) * size_t(other.m_width) + size_t(x), size_t(w) * 4);
}

void CBitmap32::InitFilled(int32_t w, int32_t h, uint32_t colour) {
  Reset();
  Allocate(std::max(w, 1), std::max(h, 1));
  std::fill(m_pixels.begin(), m_pixels.end(), (colour & kColourBytes) | kOpaque);
}

void CBitmap32::InitGradient(int32_t w, int32_t h, uint32_t c1, uint32_t c2, int32_t kind) {
  Reset();
  w = std::max(w, 1);
  h = std::max(h, 1);
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      double t;
      switch (kind) {
        // t stays below 1, so the last column falls short of c2: at w = 4 the columns get 0, 0.25,
        // 0.5 and 0.75.
        case 0: t = double(x) / w; break;
        case 1: t = double(y) / h; break;
        case 2: t = std::min(std::min(x, w - 1 - x), std::min(y, h - 1 - y)) / (std::min(w, h) * 0.5); break;
        case 3: {
          // Smaller ellipses overwrite larger ones and each lies inside the
          // one before, so a pixel takes the last step that holds it.
          const double r = std::min(w, h) * 0.5;
          int32_t low = 0, high = int32_t(std::ceil(r)) - 1;  // steps j < r
          if (!InEllipseStep(x, y, w, h, 0)) {
            t = 0;
            break;
          }
          // Step low holds the pixel throughout, which is why step 0 is tested first. Rounding mid
          // up makes low move forward; rounded down, low = 0 and high = 1 could repeat forever.
          // For pixel (4, 4) of an 8 x 8 image low goes 0, 2, 3 and t = 3 / 4.
          while (low < high) {
            const int32_t mid = (low + high + 1) / 2;
            if (InEllipseStep(x, y, w, h, mid)) low = mid;
            else high = mid - 1;
          }
          t = low / r;
          break;
        }
        case 4: t = std::min(x, w - 1 - x) / (w * 0.5); break;
        case 5: t = std::min(y, h - 1 - y) / (h * 0.5); break;
        default: At(x, y) = kOpaque; continue;
      }
      At(x, y) = GradientColour(c1, c2, t);
    }
  }
}

// The image's height is not passed, so the caller has to make sure rgba holds y + h full rows.
void CBitmap32::InitFromRGBA(const uint8_t* rgba, int32_t imageWidth, int32_t x, int32_t y, int32_t w, int32_t h,
                             bool removeBackground, bool smooth, bool keepAlpha) {
  Reset();
  if (!rgba || w <= 0 || h <= 0 || x < 0 || y < 0 || int64_t(x) + w > imageWidth) return;
  Allocate(w, h);
  for (int32_t row = 0; row < h; ++row) {
    uint32_t* out = &At(0, row);
    std::memcpy(out, rgba + (size_t(y + row) * size_t(imageWidth) + size_t(x)) * 4, size_t(w) * 4);
    if (!keepAlpha)
      for (int32_t i = 0; i < w; ++i) out[i] |= kOpaque;
  }
  if (removeBackground) RemoveBackground(smooth);
}

// Keeping alpha works for 32-bit bitmaps only: a 24-bit one comes out empty on that path and
// opaque on the other.
void CBitmap32::InitFromImage(const TBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
  if (keepAlpha) InitFromBitmap32(bitmap, removeBackground, smooth);
  else InitFromBitmap(bitmap, removeBackground, smooth);
}

void CBitmap32::InitFromBitmap(const TBitmap* bitmap, bool removeBackground, bool smooth) {
  InitFromBitmap24or32(bitmap, removeBackground, smooth);
}

void CBitmap32::InitFromBitmap24or32(const TBitmap* bitmap, bool removeBackground, bool smooth) {
  Reset();
  if (!bitmap || !bitmap->Pixels()) return;
  const int32_t format = bitmap->GetPixelFormat();
  if (format != kPixel24 && format != kPixel32) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0) return;
  const int32_t step = format == kPixel24 ? 3 : 4;
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bitmap->Pixels() + size_t(y) * size_t(bitmap->RowSize());
    for (int32_t x = 0; x < w; ++x, row += step) At(x, y) = uint32_t(row[0] | row[1] << 8 | row[2] << 16) | kOpaque;
  }
  if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::InitFromBitmap32(const TBitmap* bitmap, bool removeBackground, bool smooth) {
  Reset();
  if (!bitmap || !bitmap->Pixels() || bitmap->GetPixelFormat() != kPixel32) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  if (w <= 0 || h <= 0) return;
  Allocate(w, h);
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(&At(0, y), bitmap->Pixels() + size_t(y) * size_t(bitmap->RowSize()), size_t(w) * 4);
  if (removeBackground) RemoveBackground(smooth);
}

void CBitmap32::RemoveBackground(bool smooth) {
  if (!m_valid || m_pixels.empty()) return;
  // The bottom-left pixel gives the background colour. It is compared without alpha, and matches
  // are cleared wherever they lie, enclosed areas included.
  const uint32_t key = At(0, m_height - 1) & kColourBytes;
  for (uint32_t& pixel : m_pixels) {
    if ((pixel & kColourBytes) == key) pixel = key;
  }
  BleedTransparentColour();
  if (smooth) SmoothEdges();
}

// A transparent pixel takes the colour of its first visible neighbour, in the order left, right,
// up, down. Its alpha stays 0, so it never becomes a source itself: colour spreads by one pixel
// and the scan order does not matter.
void CBitmap32::BleedTransparentColour() {
  if (!m_valid) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      uint32_t& pixel = At(x, y);
      if (pixel >> 24) continue;
      const int32_t neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
      for (const auto& n : neighbours) {
        if (n[0] < 0 || n[0] >= m_width || n[1] < 0 || n[1] >= m_height) continue;
        const uint32_t other = At(n[0], n[1]);
        if (other >> 24) {
          pixel = other & kColourBytes;
          break;
        }
      }
    }
  }
}

void CBitmap32::SmoothEdges() {
  if (!m_valid) return;
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if (At(x, y) >> 24) continue;
      for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
        for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
          uint32_t& pixel = At(nx, ny);
          // Each transparent neighbour costs 32: next to one, alpha 255 becomes 223. With all
          // eight transparent it stops at 31 after seven, as the test keeps alpha from wrapping
          // below zero.
          if ((pixel >> 24) >= 32) pixel -= 32u << 24;
        }
      }
    }
  }
}

void CBitmap32::SetAlphaFrom(const CBitmap32* other) {
  if (!m_valid || !other || !other->m_valid) return;
  const int32_t w = std::min(m_width, other->m_width), h = std::min(m_height, other->m_height);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t source = other->Pixel(x, y);
      // The other image acts as a brightness mask that can only lower alpha: channels 255, 0, 0
      // average 85, so alpha 255 drops to 85 while 40 stays. Pixels outside the shared area keep
      // theirs.
      const uint32_t mean = ((source & 255) + (source >> 8 & 255) + (source >> 16 & 255)) / 3;
      uint32_t& pixel = At(x, y);
      pixel = (pixel & kColourBytes) | std::min(pixel >> 24, mean) << 24;
    }
  }
}

void CBitmap32::Resize(int32_t w, int32_t h) {
  if (!m_valid || w <= 0 || h <= 0 || (w == m_width && h == m_height)) return;
  std::vector<uint32_t> resized;
  if (uint64_t(w) * uint64_t(h) > resized.max_size()) throw std::bad_alloc();
  resized.assign(size_t(w) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y) {
    // Rounding down picks the source row and keeps it in range: 4 rows to 2 take rows 0 and 2, and
    // 2 rows to 4 take 0, 0, 1, 1.
    const int32_t sy = int32_t(int64_t(m_height) * y / h);
    for (int32_t x = 0; x < w; ++x) resized[size_t(y) * size_t(w) + size_t(x)] = Pixel(int32_t(int64_t(m_width) * x / w), sy);
  }
  m_pixels.swap(resized);
  m_width = w;
  m_height = h;
}

SOpaqueBounds CBitmap32::GetOpaqueBounds() const {
  SOpaqueBounds bounds;
  if (!m_valid || m_pixels.empty()) return bounds;
  // Starts inside out so that the first visible pixel sets all four sides. A fully transparent 4 x
  // 4 image therefore returns left 3 and right 0.
  bounds = {m_width - 1, m_height - 1, 0, 0};
  for (int32_t y = 0; y < m_height; ++y) {
    for (int32_t x = 0; x < m_width; ++x) {
      if ((Pixel(x, y) >> 24) == 0) continue;
      bounds.left = std::min(bounds.left, x);
      bounds.top = std::min(bounds.top, y);
      bounds.right = std::max(bounds.right, x);
      bounds.bottom = std::max(bounds.bottom, y);
    }
  }
  return bounds;
}

TBitmap* CBitmap32::CreateTBitmap() const {
  if (!m_valid) return nullptr;
  auto* bitmap = TBitmap::Create();
  // Format and size have to be set before the first ScanLine, which allocates from them. The
  // caller owns the result.
  bitmap->SetPixelFormat(kPixel32);
  bitmap->SetWidth(m_width);
  bitmap->SetHeight(m_height);
  for (int32_t y = 0; y < m_height; ++y) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->ScanLine(y, row, stride);
    if (row) std::memcpy(row, Pixels() + size_t(y) * size_t(m_width), size_t(m_width) * 4);
  }
  return bitmap;
}
