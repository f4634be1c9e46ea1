#include "drawing/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "drawing/font.h"
#include "foundation/console.h"
#include "foundation/image_room.h"
#include "rendering/batch.h"
#include "rendering/gl_texture.h"
#include "rendering/texture_table.h"

namespace {

constexpr int32_t kSpacing = 2;
constexpr uint32_t kClearPixel = 0x00FFFFFFu;

FT_Library g_Library = nullptr;

}  // namespace

FT_LibraryRec_* Font_FreeTypeLibrary() {
  if (!g_Library && FT_Init_FreeType(&g_Library) != 0) g_Library = nullptr;
  return g_Library;
}

CFontGlyphCache::~CFontGlyphCache() { Release(); }

void CFontGlyphCache::Release() {
  for (SGlyphCell& cell : m_cells)
    if (cell.glyph) cell.glyph->x = cell.glyph->y = -1;
  m_cells.clear();
  m_head = m_tail = -1;
  // The texture table may have gone first (the runner's shutdown frees every
  // texture before the fonts): only a texture still ours is touched.
  if (m_object && m_texture >= 0 && Texture_GetObject(m_texture) == m_object) {
    m_object->refreshCpuPixels = nullptr;
    Texture_Free(m_texture);
  }
  m_texture = -1;
  m_object = nullptr;
  ImageRoom_Give(m_imageRoom);
  m_imageRoom = 0;
  if (m_face) FT_Done_Face(m_face);
  m_face = nullptr;
}

bool CFontGlyphCache::Init(int32_t width, int32_t height, FT_Face face, int32_t cellWidth, int32_t cellHeight,
                           int32_t ascender, int64_t cellLimit) {
  Release();
  m_refused = false;
  m_face = face;
  m_cellWidth = std::max(cellWidth, 1);
  m_cellHeight = std::max(cellHeight, 1);
  m_ascender = ascender;
  // The page is no larger than a texture can be; its cells are no more than
  // the glyphs that can ever be in them at once, and it is cut to the rows
  // and columns those cells fill.
  const int32_t side = GLTexture_SideLimit();
  width = std::min(width, side);
  height = std::min(height, side);
  const int64_t planned = CellsFitting(width, height, cellLimit);
  if (planned >= 2) {
    const int64_t columns = (int64_t(width) - 4) / (m_cellWidth + kSpacing);
    const int64_t rows = (planned + columns - 1) / columns;
    width = int32_t(std::min<int64_t>(width, 4 + std::min(columns, planned) * (m_cellWidth + kSpacing)));
    height = int32_t(std::min<int64_t>(height, 4 + rows * (m_cellHeight + kSpacing)));
  }
  // The page and its cells take image room as an image of its size does.
  if (width > 0 && height > 0) {
    const uint64_t room = std::min(ImageRoom_ForImage(width, height) + uint64_t(planned) * sizeof(SGlyphCell),
                                   kImageRoomNever);
    if (!ImageRoom_Take(room)) {
      DebugConsole->Output("Out of memory for a font page of %d x %d\n", width, height);
      m_refused = true;
      return false;
    }
    m_imageRoom = room;
  }
  m_texture = Texture_CreateEmpty(width, height, false, false, 4);
  m_object = Texture_GetObject(m_texture);
  if (!m_object || !m_object->cpuPixels) return false;
  m_width = m_object->width;
  m_height = m_object->height;
  // The CPU copy starts fully transparent (its pixels are zeroed); a cell is
  // cleared to transparent white when it takes a glyph, so filtering at a
  // glyph's edge blends with white. The GL texture gets its storage now with
  // nothing copied or cleared: every glyph's upload covers all that its
  // quads can sample (the cell's used part and a ring of one pixel).
  GLTexture_AllocateUninitialised(m_object);
  m_object->refreshCpuPixels = &CFontGlyphCache::RefreshCpuCopy;
  m_object->refreshOwner = this;
  const int64_t count = CellsFitting(m_width, m_height, cellLimit);
  // A cache of fewer than two cells cannot rotate: the font draws no glyphs.
  if (count < 2) return false;
  m_cells.resize(size_t(count));
  int32_t x = kSpacing, y = kSpacing;
  for (int32_t i = 0; i < int32_t(count); ++i) {
    SGlyphCell& cell = m_cells[size_t(i)];
    cell.x = x;
    cell.y = y;
    cell.prev = i - 1;
    cell.next = i + 1 < count ? i + 1 : -1;
    if (x + 2 * m_cellWidth + kSpacing > m_width) {
      x = kSpacing;
      y += m_cellHeight + kSpacing;
    } else {
      x += m_cellWidth + kSpacing;
    }
  }
  m_head = 0;
  m_tail = int32_t(count) - 1;
  return true;
}

int64_t CFontGlyphCache::CellsFitting(int32_t width, int32_t height, int64_t cellLimit) const {
  const int64_t rows = (int64_t(height) - 4) / (m_cellHeight + kSpacing);
  const int64_t columns = (int64_t(width) - 4) / (m_cellWidth + kSpacing);
  return rows > 0 && columns > 0 ? std::min(rows * columns, std::max<int64_t>(cellLimit, 2)) : 0;
}

uint8_t CFontGlyphCache::AlphaAt(int32_t x, int32_t y) {
  if (!m_object || !m_object->cpuPixels || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  GLTexture_RefreshCpuPixels(m_object);
  return m_object->cpuPixels[(size_t(y) * size_t(m_width) + size_t(x)) * 4 + 3];
}

void CFontGlyphCache::ClearCell(const SGlyphCell& cell) {
  uint32_t* pixels = reinterpret_cast<uint32_t*>(m_object->cpuPixels);
  const int32_t right = std::min(cell.x + m_cellWidth, m_width), bottom = std::min(cell.y + m_cellHeight, m_height);
  for (int32_t y = cell.y; y < bottom; ++y)
    for (int32_t x = cell.x; x < right; ++x) pixels[size_t(y) * size_t(m_width) + size_t(x)] = kClearPixel;
}

void CFontGlyphCache::PlaceImage(int32_t index, const SGlyphImage& image) {
  if (index < 0 || index >= CellCount() || !m_object || !m_object->cpuPixels) return;
  RefreshCell(index);
  const SGlyphCell& cell = m_cells[size_t(index)];
  // Rows and columns outside the cell (and so outside the texture) are cut.
  const int32_t right = std::min(cell.x + m_cellWidth, m_width);
  const int32_t bottom = std::min(cell.y + m_cellHeight, m_height);
  for (int32_t r = 0; r < image.rows; ++r) {
    const int64_t y = int64_t(cell.y) + image.top + r;
    if (y < cell.y || y >= bottom) continue;
    for (int32_t c = 0; c < image.width; ++c) {
      const int64_t x = int64_t(cell.x) + c;
      if (x >= right) break;
      uint8_t* pixel = m_object->cpuPixels + (size_t(y) * size_t(m_width) + size_t(x)) * 4;
      pixel[0] = pixel[1] = pixel[2] = 255;
      pixel[3] = image.alpha[size_t(r) * size_t(image.width) + size_t(c)];
    }
  }
}

bool CFontGlyphCache::LoadAndRender(uint16_t code, bool antialias, bool loaded) const {
  if (!m_face) return false;
  if (!loaded && FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, code), FT_LOAD_DEFAULT) != 0) return false;
  if (FT_Render_Glyph(m_face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  return m_face->glyph->bitmap.rows != 0;
}

int32_t CFontGlyphCache::ImageTop() const {
  const int64_t top = (int64_t(m_ascender) + 63 - m_face->glyph->metrics.horiBearingY);
  return int32_t(top >= 0 ? top / 64 : -((-top + 63) / 64));
}

namespace {

// True when the bitmap's rows can be read: a font may give a glyph a size
// and no pixels (a null buffer), or rows shorter than its width needs.
bool BitmapReadable(const FT_Bitmap& bitmap) {
  if (bitmap.width == 0 || bitmap.rows == 0) return true;
  uint64_t bits;
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_MONO: bits = 1; break;
    case FT_PIXEL_MODE_GRAY2: bits = 2; break;
    case FT_PIXEL_MODE_GRAY4: bits = 4; break;
    default: bits = 8; break;
  }
  const uint64_t pitch = uint64_t(bitmap.pitch < 0 ? -int64_t(bitmap.pitch) : int64_t(bitmap.pitch));
  return bitmap.buffer && pitch >= (uint64_t(bitmap.width) * bits + 7) / 8;
}

// The first byte of row r (counted from the top); a negative pitch keeps the
// rows bottom first.
const uint8_t* BitmapRowStart(const FT_Bitmap& bitmap, int32_t r) {
  const int64_t first = bitmap.pitch < 0 ? -int64_t(bitmap.pitch) * (int64_t(bitmap.rows) - 1) : 0;
  return bitmap.buffer + first + int64_t(r) * bitmap.pitch;
}

// Alpha bytes of one bitmap row, count of them.
void BitmapRow(const FT_Bitmap& bitmap, int32_t r, int32_t count, uint8_t* out) {
  const uint8_t* row = BitmapRowStart(bitmap, r);
  switch (bitmap.pixel_mode) {
    case FT_PIXEL_MODE_GRAY:
    case FT_PIXEL_MODE_LCD:
    case FT_PIXEL_MODE_LCD_V: std::memcpy(out, row, size_t(count)); return;
    default: break;
  }
  for (int32_t c = 0; c < count; ++c) {
    switch (bitmap.pixel_mode) {
      case FT_PIXEL_MODE_MONO: out[c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0; break;
      case FT_PIXEL_MODE_GRAY2: out[c] = uint8_t(((row[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63); break;
      case FT_PIXEL_MODE_GRAY4: out[c] = uint8_t(((row[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7); break;
      default: out[c] = 0; break;
    }
  }
}

}  // namespace

bool CFontGlyphCache::RenderGlyph(uint16_t code, bool antialias, SGlyphImage& image) const {
  if (!LoadAndRender(code, antialias, false)) return false;
  const FT_Bitmap& bitmap = m_face->glyph->bitmap;
  // A bitmap with no rows, no columns or no pixels to read is an empty image.
  const bool drawn = bitmap.width > 0 && bitmap.rows > 0 && BitmapReadable(bitmap);
  image.width = drawn ? int32_t(bitmap.width) : 0;
  image.rows = drawn ? int32_t(bitmap.rows) : 0;
  image.top = ImageTop();
  image.alpha.assign(size_t(image.width) * size_t(image.rows), 0);
  for (int32_t r = 0; r < image.rows; ++r)
    BitmapRow(bitmap, r, image.width, image.alpha.data() + size_t(r) * size_t(image.width));
  return true;
}

bool CFontGlyphCache::UploadSlot(int32_t index, bool rendered) {
  SGlyphCell& cell = m_cells[size_t(index)];
  const int32_t cellRight = std::min(cell.x + m_cellWidth, m_width);
  const int32_t cellBottom = std::min(cell.y + m_cellHeight, m_height);
  // What the quads of this glyph sample (its box and one pixel past it), what
  // the bitmap covers, and what the cell's last glyph left.
  int32_t usedWidth = int32_t(cell.glyph->width) + 1, usedHeight = int32_t(cell.glyph->height) + 1;
  const FT_Bitmap* bitmap = rendered && BitmapReadable(m_face->glyph->bitmap) ? &m_face->glyph->bitmap : nullptr;
  const int32_t top = rendered ? ImageTop() : 0;
  if (bitmap) {
    usedWidth = std::max(usedWidth, int32_t(bitmap->width));
    usedHeight = std::max(usedHeight, top + int32_t(bitmap->rows));
  }
  const int32_t newWidth = std::clamp(usedWidth, 0, cellRight - cell.x);
  const int32_t newHeight = std::clamp(usedHeight, 0, cellBottom - cell.y);
  usedWidth = std::max<int32_t>(usedWidth, cell.usedWidth);
  usedHeight = std::max<int32_t>(usedHeight, cell.usedHeight);
  // The rectangle: a pixel of ring on every side, inside the texture.
  const int32_t x0 = std::max(cell.x - 1, 0), y0 = std::max(cell.y - 1, 0);
  const int32_t x1 = std::min(cell.x + usedWidth, std::min(cellRight + 1, m_width));
  const int32_t y1 = std::min(cell.y + usedHeight, std::min(cellBottom + 1, m_height));
  const int32_t w = x1 - x0, h = y1 - y0;
  if (w <= 0 || h <= 0) return true;
  m_scratch.resize(size_t(w) * size_t(h));
  for (int32_t y = y0; y < y1; ++y) {
    uint32_t* row = m_scratch.data() + size_t(y - y0) * size_t(w);
    const bool inRow = y >= cell.y && y < cellBottom;
    for (int32_t x = x0; x < x1; ++x) row[x - x0] = inRow && x >= cell.x && x < cellRight ? kClearPixel : 0u;
  }
  if (bitmap) {
    // Rows and columns outside the cell are cut.
    const int32_t columns = std::min(int32_t(bitmap->width), std::min(cellRight, x1) - cell.x);
    for (int32_t r = 0; r < int32_t(bitmap->rows) && columns > 0; ++r) {
      const int64_t y = int64_t(cell.y) + top + r;
      if (y < cell.y || y >= std::min(cellBottom, y1)) continue;
      uint32_t* out = m_scratch.data() + size_t(y - y0) * size_t(w) + size_t(cell.x - x0);
      const uint8_t* in = BitmapRowStart(*bitmap, r);
      if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY) {
        m_row.resize(size_t(columns));
        BitmapRow(*bitmap, r, columns, m_row.data());
        in = m_row.data();
      }
      for (int32_t c = 0; c < columns; ++c) out[c] = kClearPixel | uint32_t(in[c]) << 24;
    }
  }
  if (!GLTexture_UploadRect(m_object, x0, y0, w, h, reinterpret_cast<const uint8_t*>(m_scratch.data())))
    return false;
  cell.usedWidth = int16_t(newWidth);
  cell.usedHeight = int16_t(newHeight);
  return true;
}

void CFontGlyphCache::RefreshCell(int32_t index) {
  SGlyphCell& cell = m_cells[size_t(index)];
  if (!cell.cpuStale) return;
  cell.cpuStale = false;
  ClearCell(cell);
  SGlyphImage image;
  if (cell.glyph && RenderGlyph(cell.glyph->code, m_antialias, image)) PlaceImage(index, image);
}

void CFontGlyphCache::RefreshCpuCopy(STexture*, void* owner) {
  auto* cache = static_cast<CFontGlyphCache*>(owner);
  for (int32_t i = 0; i < cache->CellCount(); ++i) cache->RefreshCell(i);
}

int32_t CFontGlyphCache::AddGlyph(SFontGlyph* glyph, int32_t frame, bool antialias, bool loaded) {
  if (m_tail < 0 || m_head == m_tail) return -1;
  const int32_t index = m_tail;
  SGlyphCell& cell = m_cells[size_t(index)];
  // Unlink the tail and make it the head.
  m_tail = cell.prev;
  m_cells[size_t(m_tail)].next = -1;
  cell.prev = -1;
  cell.next = m_head;
  m_cells[size_t(m_head)].prev = index;
  m_head = index;
  if (cell.glyph) {
    // Quads of this frame may still use the old image.
    if (cell.lastFrame == frame) Batch_Flush();
    cell.glyph->x = cell.glyph->y = -1;
  }
  cell.glyph = glyph;
  glyph->x = int16_t(cell.x);
  glyph->y = int16_t(cell.y);
  m_antialias = antialias;
  // Quads already batched never sample this cell now (a cell drawn this frame
  // flushed above), so the upload needs no flush of its own.
  if (GLTexture_Uploaded(m_object)) {
    const bool rendered = LoadAndRender(glyph->code, antialias, loaded);
    if (UploadSlot(index, rendered)) {
      cell.cpuStale = true;
      return index;
    }
  }
  // No GL texture yet: the CPU copy is what its first upload takes.
  cell.cpuStale = false;
  ClearCell(cell);
  SGlyphImage image;
  if (RenderGlyph(glyph->code, antialias, image)) PlaceImage(index, image);
  GLTexture_UpdateRegion(m_object, cell.x, cell.y, std::min(m_cellWidth, m_width - cell.x),
                         std::min(m_cellHeight, m_height - cell.y), false);
  return index;
}
