#include "drawing/font_cache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>

#include "drawing/font.h"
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
  if (m_texture >= 0) Texture_Free(m_texture);
  m_texture = -1;
  m_object = nullptr;
  if (m_face) FT_Done_Face(m_face);
  m_face = nullptr;
}

bool CFontGlyphCache::Init(int32_t width, int32_t height, FT_Face face, int32_t cellWidth, int32_t cellHeight,
                           int32_t ascender) {
  Release();
  m_face = face;
  m_cellWidth = std::max(cellWidth, 1);
  m_cellHeight = std::max(cellHeight, 1);
  m_ascender = ascender;
  m_texture = Texture_CreateEmpty(width, height, false, false, 4);
  m_object = Texture_GetObject(m_texture);
  if (!m_object || !m_object->cpuPixels) return false;
  m_width = m_object->width;
  m_height = m_object->height;
  // The texture starts fully transparent (its pixels are zeroed); a cell is
  // cleared to transparent white when it takes a glyph, so filtering at a
  // glyph's edge blends with white. Its GL texture is cleared on the GPU now
  // rather than copied from the CPU at its first draw.
  GLTexture_UploadZeroed(m_object);
  const int64_t rows = (m_height - 4) / (m_cellHeight + kSpacing);
  const int64_t columns = (m_width - 4) / (m_cellWidth + kSpacing);
  const int64_t count = rows > 0 && columns > 0 ? rows * columns : 0;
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

uint8_t CFontGlyphCache::AlphaAt(int32_t x, int32_t y) const {
  if (!m_object || !m_object->cpuPixels || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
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

bool CFontGlyphCache::RenderGlyph(uint16_t code, bool antialias, SGlyphImage& image) const {
  if (!m_face) return false;
  if (FT_Load_Glyph(m_face, FT_Get_Char_Index(m_face, code), FT_LOAD_DEFAULT) != 0) return false;
  if (FT_Render_Glyph(m_face->glyph, antialias ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bitmap = m_face->glyph->bitmap;
  if (bitmap.rows == 0) return false;
  image.width = int32_t(bitmap.width);
  image.rows = int32_t(bitmap.rows);
  const int64_t top = (int64_t(m_ascender) + 63 - m_face->glyph->metrics.horiBearingY);
  image.top = int32_t(top >= 0 ? top / 64 : -((-top + 63) / 64));
  image.alpha.assign(size_t(image.width) * size_t(image.rows), 0);
  for (int32_t r = 0; r < image.rows; ++r) {
    const uint8_t* row = bitmap.buffer + int64_t(r) * bitmap.pitch;
    uint8_t* out = image.alpha.data() + size_t(r) * size_t(image.width);
    for (int32_t c = 0; c < image.width; ++c) {
      switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_MONO: out[c] = (row[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0; break;
        case FT_PIXEL_MODE_GRAY:
        case FT_PIXEL_MODE_LCD:
        case FT_PIXEL_MODE_LCD_V: out[c] = row[c]; break;
        case FT_PIXEL_MODE_GRAY2: out[c] = uint8_t(((row[c >> 2] >> (6 - 2 * (c & 3))) & 3) * 63); break;
        case FT_PIXEL_MODE_GRAY4: out[c] = uint8_t(((row[c >> 1] >> (4 - 4 * (c & 1))) & 15) * 7); break;
        default: break;
      }
    }
  }
  return true;
}

int32_t CFontGlyphCache::AddGlyph(SFontGlyph* glyph, int32_t frame, bool antialias) {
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
  ClearCell(cell);
  SGlyphImage image;
  if (RenderGlyph(glyph->code, antialias, image)) PlaceImage(index, image);
  // Quads already batched never sample this cell now (a cell drawn this frame
  // flushed above), so the upload needs no flush of its own.
  GLTexture_UpdateRegion(m_object, cell.x, cell.y, std::min(m_cellWidth, m_width - cell.x),
                         std::min(m_cellHeight, m_height - cell.y), false);
  return index;
}
