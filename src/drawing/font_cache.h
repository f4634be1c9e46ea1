// The glyph cache of a font read from a font file: one texture cut into
// cells of the face's largest advance by its line height, two pixels apart.
// A glyph gets a cell the first time it is drawn; cells are reused in the
// order they were filled, and reusing one drawn this frame flushes the batch
// first. Every glyph image is clipped to its cell. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct SFontGlyph;
struct STexture;
typedef struct FT_FaceRec_* FT_Face;

struct SGlyphCell {
  int32_t x = 0, y = 0;
  SFontGlyph* glyph = nullptr;
  int32_t lastFrame = 0;
  int32_t prev = -1, next = -1;
};

// A glyph image handed to the cache: rows of width alpha bytes, placed with
// its top row at top (from the cell's top).
struct SGlyphImage {
  int32_t width = 0, rows = 0, top = 0;
  std::vector<uint8_t> alpha;
};

class CFontGlyphCache {
 public:
  ~CFontGlyphCache();
  // Makes the texture (width x height) and its cells; false when not even two
  // cells fit. The cache takes the face.
  bool Init(int32_t width, int32_t height, FT_Face face, int32_t cellWidth, int32_t cellHeight, int32_t ascender);
  // Puts the glyph into the tail cell (moved to the head): returns its index.
  int32_t AddGlyph(SFontGlyph* glyph, int32_t frame, bool antialias);
  // Places an image into a cell, clipped to it (the face's renderer and the
  // tests' glyphs both come through here).
  void PlaceImage(int32_t cell, const SGlyphImage& image);
  void Touch(int32_t cell, int32_t frame) { m_cells[size_t(cell)].lastFrame = frame; }
  int32_t TextureId() const { return m_texture; }
  int32_t CellCount() const { return int32_t(m_cells.size()); }
  const SGlyphCell& Cell(int32_t i) const { return m_cells[size_t(i)]; }
  int32_t CellWidth() const { return m_cellWidth; }
  int32_t CellHeight() const { return m_cellHeight; }
  FT_Face Face() const { return m_face; }
  // Alpha of the CPU copy at (x, y).
  uint8_t AlphaAt(int32_t x, int32_t y) const;
  void Release();

 private:
  void ClearCell(const SGlyphCell& cell);
  bool RenderGlyph(uint16_t code, bool antialias, SGlyphImage& image) const;

  int32_t m_texture = -1;
  STexture* m_object = nullptr;
  FT_Face m_face = nullptr;
  int32_t m_width = 0, m_height = 0;
  int32_t m_cellWidth = 0, m_cellHeight = 0;
  int32_t m_ascender = 0;  // 26.6
  std::vector<SGlyphCell> m_cells;
  int32_t m_head = -1, m_tail = -1;
};

// The FreeType library handle of the font table (made on first use).
struct FT_LibraryRec_;
FT_LibraryRec_* Font_FreeTypeLibrary();
