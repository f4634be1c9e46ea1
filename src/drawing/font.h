// Fonts: glyph records sorted by code point, each saying where its image lies
// on a texture, its size, where it sits from the pen and how far the pen then
// moves. Four kinds draw through the same operations: fonts of the game
// file (records used in place, on a texture-page entry), fonts from font
// files (glyphs rendered into a glyph-cache texture when first drawn), sprite
// fonts (one frame a glyph) and the built-in font (the debug font's image).
// Strings are 16-bit code units ending in 0. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct STexture;
struct SWadView;
class CFontGlyphCache;

// One glyph record: the same 16-bit little-endian layout in the game file and
// in memory. In a sprite font width holds the frame and height the sprite's
// height. A file-font glyph not in the cache has x = y = -1.
struct __attribute__((packed)) SFontGlyph {
  uint16_t code = 0;
  int16_t x = 0, y = 0, width = 0, height = 0;
  int16_t shift = 0, offset = 0;
  int16_t kerningCount = 0;
};
static_assert(sizeof(SFontGlyph) == 16);

constexpr uint16_t kFontFallbackGlyph = 0x25AF;

// Where a glyph's ink lies: the box of the texels (from its cell's top left,
// in texel edges) holding any alpha that a sample inside its quad can read.
// x1 <= x0 when there are none (a space).
struct SGlyphInk {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class CFont {
 public:
  CFont();
  ~CFont();
  CFont(const CFont&) = delete;
  CFont& operator=(const CFont&) = delete;

  // A record of the FONT chunk; false with the load reported damaged.
  bool LoadFromChunk(const SWadView& view, uint32_t record);
  // table: 4 bytes (x, y, width, height) per character first..last.
  void InitDebug(const uint8_t* table, int32_t first, int32_t last, int32_t texture);
  // The built-in font's image as 32-bit pixels (red, green, blue, alpha):
  // where each glyph's ink lies, so that a draw whose clear texels leave
  // the target as it was covers only that part of the glyph's cell.
  void FindInk(const uint8_t* rgba, int32_t width, int32_t height);
  // count code points taken from the text (UTF-8); an empty font when the
  // sprite does not exist.
  void InitFromSprite(int32_t sprite, const char* text, bool proportional, int32_t separation);
  void InitFromSprite(int32_t sprite, const std::vector<uint16_t>& codes, bool proportional, int32_t separation);
  // A font file read through FreeType; false (with the reason on the debug
  // console) leaves a font without glyphs. A glyph page past the image room
  // is refused so (foundation/image_room.h).
  bool InitFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last,
                    bool antialias, int32_t cacheSize);

  // The glyph of the code point, else the fallback glyph, else null; puts a
  // file font's glyph into the cache.
  const SFontGlyph* GetGlyph(uint16_t code);
  int32_t GetGlyphShift(uint16_t code);
  // Sum of the shifts, without the font's scale.
  int32_t TextWidth(const uint16_t* text);
  int32_t GetHeight() const { return m_lineHeight; }
  const char* GetName() const { return m_name.c_str(); }
  int32_t GetSize() const { return m_size; }
  bool GetBold() const { return m_bold; }
  bool GetItalic() const { return m_italic; }
  int32_t GetFirst() const { return m_first; }
  int32_t GetLast() const { return m_last; }
  int32_t GetSprite() const { return m_sprite; }
  // The page entry when there is one (as a handle), else the own texture id.
  int64_t GetTexture() const;
  const uint8_t* PageEntry() const { return m_pageEntry; }
  int32_t GlyphCount() const { return int32_t(m_glyphs.size()); }
  const SFontGlyph* GlyphAt(int32_t i) const { return m_glyphs[size_t(i)]; }
  float ScaleX() const { return m_scaleX; }
  float ScaleY() const { return m_scaleY; }
  CFontGlyphCache* Cache() const { return m_cache.get(); }

  void DrawText(const uint16_t* text, uint32_t colour, float x, float y, float alpha);
  void DrawTextTransformed(const uint16_t* text, uint32_t colour, float x, float y, float xscale, float yscale,
                           float angle, float alpha);
  void DrawTextColour(const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x, float y,
                      float alpha);
  void DrawTextTransformedColour(const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x,
                                 float y, float xscale, float yscale, float angle, float alpha);

  void FreeTexture();
  void Clear();

 private:
  friend class CFontGlyphCache;
  void SortGlyphs();
  // A font file's glyph record from the face (its glyph slot then holds it).
  bool MeasureGlyph(SFontGlyph& glyph, uint32_t index);
  // True when this line's glyphs, from (x, y) at scales xs and ys, draw the
  // same pixels as their ink alone as their whole cells: the font knows its
  // ink, the line has one colour, a texel of alpha 0 drawn now leaves what
  // it covers unchanged, and every pixel centre lies half a pixel inside the
  // cells' texels (nearest samples, no turn, scale 1, whole pixels), so that
  // no rounding of the GPU tells the two quads apart.
  bool DrawsInkOnly(const uint32_t (&colours)[4], bool gradient, const STexture* texture, float x, float y,
                    float xs, float ys, bool rotated) const;
  // Draws one line: the plain and coloured forms share it.
  void DrawLine(const uint16_t* text, const uint32_t (&colours)[4], bool gradient, float x, float y, float xs,
                float ys, float angle, bool transformed, float alpha);

  std::string m_name;
  int32_t m_size = 12;
  bool m_bold = false, m_italic = false;
  int32_t m_charset = 0;
  int32_t m_antialias = 3;
  int32_t m_first = 32, m_last = 128;
  int32_t m_sprite = -1;
  int32_t m_lineHeight = 0;
  int32_t m_ownTexture = -1;
  const uint8_t* m_pageEntry = nullptr;
  uint8_t m_debugEntry[22] = {};
  std::vector<SFontGlyph*> m_glyphs;   // sorted by code point
  std::vector<SFontGlyph> m_ownGlyphs;  // the records of every kind but file fonts
  std::vector<int32_t> m_glyphCells;    // a font file's glyphs: the cache cell of each, -1
  std::vector<uint32_t> m_glyphIndex;   // a font file's glyphs: the face's index while unmeasured, else 0
  float m_scaleX = 1.0f, m_scaleY = 1.0f;
  float m_margin = 0.0f;
  std::vector<SGlyphInk> m_ink;  // the built-in font's: one a record of m_ownGlyphs, else empty
  std::vector<uint8_t> m_fontData;
  std::unique_ptr<CFontGlyphCache> m_cache;
};

int32_t WStrLen(const uint16_t* text);

// Font settings the font built-ins keep: anti-aliased glyphs for fonts made
// from files (on at start) and the side of a run-time font's glyph-cache
// texture (1024 at start).
extern bool Font_AntiAlias;
extern int32_t Font_DynamicTextureSize;

int32_t Font_Count();
bool Font_Exists(int32_t index);
CFont* Font_Get(int32_t index);
const char* Font_GetName(int32_t index);
// A new font "__newfont<index>" from a font file, looked for in the save
// area and then the bundle; -1, with no font made, when the file could not
// be read or opened as a font.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// New sprite fonts: frame i is the character of the game's code-point table
// at first + i (first + i itself without a table), or the characters of a
// string map. The sprite is checked by the built-ins.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// As the Add forms into slot index (the characters first, first + 1, ...);
// 0 for an index outside the table, else 1.
int32_t Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                              int32_t separation);
bool Font_Delete(int32_t index);
