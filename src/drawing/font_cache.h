// The glyph cache of a font read from a font file: one texture cut into
// cells of the face's largest advance by its line height, two pixels apart.
// A glyph gets a cell the first time it is drawn; cells are reused in the
// order they were filled, and reusing one drawn this frame flushes the batch
// first. Every glyph image is clipped to its cell.
// Once the texture has its GL storage a new glyph goes straight from
// FreeType's bitmap to GL through a small scratch block; the texture's CPU
// copy of that cell is only drawn (rendered again from the face) when
// something reads the copy. Main thread only.
#pragma once

#include <climits>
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
  // The part of the cell (from its corner) that GL may hold other than
  // transparent white, and whether the CPU copy lags behind GL.
  int16_t usedWidth = 0, usedHeight = 0;
  bool cpuStale = false;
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
  // Makes the texture (width x height, each side held to the largest a
  // texture may have) and its cells, no more than cellLimit (at least two);
  // the texture is cut to the rows and columns those cells fill;
  // false when not even two cells fit, or when the page and its cells find
  // no image room (foundation/image_room.h): then Refused() is true and the
  // console says "Out of memory for a font page of <w> x <h>". The room is
  // given back by Release. The cache takes the face.
  bool Init(int32_t width, int32_t height, FT_Face face, int32_t cellWidth, int32_t cellHeight, int32_t ascender,
            int64_t cellLimit = INT32_MAX);
  bool Refused() const { return m_refused; }
  // Puts the glyph into the tail cell (moved to the head): returns its index.
  // loaded: the face's glyph slot already holds this glyph.
  int32_t AddGlyph(SFontGlyph* glyph, int32_t frame, bool antialias, bool loaded = false);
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
  uint8_t AlphaAt(int32_t x, int32_t y);
  void Release();

 private:
  // The cells a page of width x height holds, no more than cellLimit (at least two).
  int64_t CellsFitting(int32_t width, int32_t height, int64_t cellLimit) const;
  void ClearCell(const SGlyphCell& cell);
  bool LoadAndRender(uint16_t code, bool antialias, bool loaded) const;
  bool RenderGlyph(uint16_t code, bool antialias, SGlyphImage& image) const;
  int32_t ImageTop() const;
  // The glyph in the face's slot to GL: the cell cleared to transparent
  // white with the glyph on it, and a ring of one pixel around the cell's
  // used part (filtering at a quad's edge reads no further).
  bool UploadSlot(int32_t cell, bool rendered);
  // Draws the CPU copy of a cell whose glyph only GL holds.
  void RefreshCell(int32_t cell);
  static void RefreshCpuCopy(STexture* texture, void* owner);

  int32_t m_texture = -1;
  STexture* m_object = nullptr;
  FT_Face m_face = nullptr;
  int32_t m_width = 0, m_height = 0;
  int32_t m_cellWidth = 0, m_cellHeight = 0;
  int32_t m_ascender = 0;  // 26.6
  std::vector<SGlyphCell> m_cells;
  int32_t m_head = -1, m_tail = -1;
  bool m_antialias = true;
  bool m_refused = false;
  uint64_t m_imageRoom = 0;  // the image room the page and its cells hold
  std::vector<uint32_t> m_scratch;  // RGBA rows of one upload
  std::vector<uint8_t> m_row;       // a packed bitmap row as alpha bytes
};

// The FreeType library handle of the font table (made on first use).
struct FT_LibraryRec_;
FT_LibraryRec_* Font_FreeTypeLibrary();
