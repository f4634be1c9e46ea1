/*
 * Builds fonts from a game-file record, a debug glyph table, the frames of a sprite or a font file
 * read through FreeType, and draws text with them. Each init starts with Clear and fills m_glyphs,
 * which GetGlyph searches by code and DrawLine consults for each character. Drawing takes its
 * pixels from m_sprite if set, then from m_pageEntry, then from m_ownTexture. Glyphs of a font
 * file are measured and cached on first use, so even asking for a text's width can change the
 * font.
 */
#include "drawing/font.h"

#include "rendering/debug_overlay.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "drawing/font_cache.h"
#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/text.h"
#include "rendering/debug_overlay.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/gl_texture.h"
#include "rendering/render_state.h"
#include "rendering/shaders.h"
#include "rendering/texture_draw.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_table.h"

namespace {

// FONT record fields.
constexpr uint32_t kDisplayName = 0x04, kSize = 0x08, kBold = 0x0C, kItalic = 0x10, kPacked = 0x14, kLast = 0x18,
                   kEntry = 0x1C, kScaleX = 0x20, kScaleY = 0x24, kCount = 0x28, kGlyphs = 0x2C;
// Only these leading bytes of each glyph record are checked against the file's bounds.
constexpr uint32_t kGlyphFields = 14;  // code point to offset

// Rounds FreeType's 26.6 fixed point, 64 units to a pixel, up to whole pixels. Division already
// truncates towards zero, which is up for negative values: 65 gives (65 + 63) / 64 = 2, and -65
// gives -1.
int32_t Ceil26(int64_t value) { return int32_t(value >= 0 ? (value + 63) / 64 : -((-value) / 64)); }

// Replaces the colour's top byte with the alpha, cut to 0..255. The negated test also sends a NaN
// to 0. Alpha 0.5 gives 127.5, stored as 127, so 0x123456 becomes 0x7F123456.
uint32_t TopAlpha(uint32_t colour, float alpha) {
  const float product = alpha * 255.0f;
  const uint32_t a = !(product > 0.0f) ? 0u : product >= 255.0f ? 255u : uint32_t(product);
  return a << 24 | (colour & 0xFFFFFFu);
}

// The ends are returned as they are, because from + (to - from) can round to something other than
// to; InkPart relies on this for edges that must not move.
float Lerp(float from, float to, float f) { return f == 0.0f ? from : f == 1.0f ? to : from + (to - from) * f; }

// Narrows a glyph's quad to its ink, grown by grow texels on each side: the
// corners (a parallelogram: top left, top right, bottom right, bottom left)
// and the texture coordinates, which span the cell's texels from -m to
// width + m, cut to the ink's box. An edge the ink reaches stays exactly
// where it was. False when the glyph has no ink.
bool InkPart(const SGlyphInk& ink, float grow, float width, float height, float m, float (&qx)[4], float (&qy)[4],
             float& u0, float& v0, float& u1, float& v1) {
  if (ink.x1 <= ink.x0) return false;
  const float spanX = width + 2 * m, spanY = height + 2 * m;
  // Moves the ink from glyph texels into the quad's span, which starts at -m. With width 8, m 0.5,
  // ink 2 to 5 and grow 1, a0 is 1.5 and a1 is 6.5 of a span of 9, so the part runs from about
  // 0.17 to 0.72 of the quad.
  const float a0 = std::max(ink.x0 - grow + m, 0.0f), a1 = std::min(ink.x1 + grow + m, spanX);
  const float b0 = std::max(ink.y0 - grow + m, 0.0f), b1 = std::min(ink.y1 + grow + m, spanY);
  if (a1 <= a0 || b1 <= b0) return false;
  const float fa[2] = {a0 / spanX, a1 >= spanX ? 1.0f : a1 / spanX};
  const float fb[2] = {b0 / spanY, b1 >= spanY ? 1.0f : b1 / spanY};
  // The corners are copied first, since the loop overwrites qx and qy while later corners still
  // need the old values.
  const float x[4] = {qx[0], qx[1], qx[2], qx[3]}, y[4] = {qy[0], qy[1], qy[2], qy[3]};
  // Corner k of the part sits at fa[right], fb[bottom] of the quad.
  constexpr int kRight[4] = {0, 1, 1, 0}, kBottom[4] = {0, 0, 1, 1};
  for (int k = 0; k < 4; ++k) {
    const float f = fa[kRight[k]], h = fb[kBottom[k]];
    qx[k] = Lerp(Lerp(x[0], x[1], f), Lerp(x[3], x[2], f), h);
    qy[k] = Lerp(Lerp(y[0], y[1], f), Lerp(y[3], y[2], f), h);
  }
  const float left = u0, top = v0;
  u0 = Lerp(left, u1, fa[0]);
  u1 = Lerp(left, u1, fa[1]);
  v0 = Lerp(top, v1, fb[0]);
  v1 = Lerp(top, v1, fb[1]);
  return true;
}

}  // namespace

int32_t WStrLen(const uint16_t* text) {
  int32_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

CFont::CFont() = default;
CFont::~CFont() { Clear(); }

void CFont::Clear() {
  m_name.clear();
  m_size = 12;
  m_bold = m_italic = false;
  m_charset = 0;
  m_first = 32;
  m_last = 128;
  m_sprite = -1;
  m_lineHeight = 0;
  m_pageEntry = nullptr;
  // The cache goes before m_fontData is cleared: its face reads from that buffer, which
  // FT_New_Memory_Face does not copy.
  if (m_cache) m_cache->Release();
  m_cache.reset();
  FreeTexture();
  m_glyphs.clear();
  m_ownGlyphs.clear();
  m_glyphCells.clear();
  m_glyphIndex.clear();
  m_scaleX = m_scaleY = 1.0f;
  m_margin = 0.0f;
  m_ink.clear();
  m_fontData.clear();
}

void CFont::FreeTexture() {
  if (m_ownTexture >= 0 && !(m_cache && m_cache->TextureId() == m_ownTexture)) Texture_Free(m_ownTexture);
  m_ownTexture = -1;
}

// Orders the glyphs by code, as the binary search in GetGlyph needs. The pointers lead into
// m_ownGlyphs, so adding to that vector afterwards can leave them dangling; call this once the
// glyphs are all in. The stable sort keeps equal codes in the order they were added.
void CFont::SortGlyphs() {
  m_glyphs.clear();
  for (SFontGlyph& g : m_ownGlyphs) m_glyphs.push_back(&g);
  std::stable_sort(m_glyphs.begin(), m_glyphs.end(),
                   [](const SFontGlyph* a, const SFontGlyph* b) { return a->code < b->code; });
}

// Reads a font record after checking each offset against the file's bounds. On false, fields read
// before the damage stay set. The glyphs are not sorted here, so the file must list them by
// ascending code for GetGlyph to find them.
bool CFont::LoadFromChunk(const SWadView& view, uint32_t record) {
  Clear();
  auto damaged = [&](const char* what) {
    GameFile_Damaged("The font record at %u: %s", record, what);
    return false;
  };
  if (!view.Contains(record, kGlyphs)) return damaged("the record does not fit the file");
  const uint32_t entry = view.U32(record + kEntry);
  // Offset 0 means the font has no texture page.
  if (entry != 0) {
    if (!view.Contains(entry, kTexturePageEntrySize)) return damaged("the texture-page entry lies outside the file");
    m_pageEntry = view.base + entry;
  }
  m_size = int32_t(view.U32(record + kSize));
  m_bold = view.U32(record + kBold) != 0;
  m_italic = view.U32(record + kItalic) != 0;
  // One word holds three fields: the first character in the low 16 bits, then the charset byte,
  // then the antialias level plus one. 0x04010020 gives first 32, charset 1 and level 3. A zero in
  // either upper byte leaves that field unchanged.
  const uint32_t packed = view.U32(record + kPacked);
  m_first = int32_t(packed & 0xFFFF);
  if ((packed >> 16 & 0xFF) != 0) m_charset = int32_t(packed >> 16 & 0xFF);
  if ((packed >> 24) != 0) m_antialias = int32_t(packed >> 24) - 1;
  m_last = int32_t(view.U32(record + kLast));
  uint32_t bits = view.U32(record + kScaleX);
  // The scales are stored as raw float bits, so they are copied bytewise instead of being
  // converted from an integer.
  std::memcpy(&m_scaleX, &bits, 4);
  bits = view.U32(record + kScaleY);
  std::memcpy(&m_scaleY, &bits, 4);
  const int32_t count = int32_t(view.U32(record + kCount));
  if (count > 0) {
    // The 64-bit arithmetic keeps a damaged, very large count from wrapping round and passing the
    // check.
    if (!view.Contains(uint64_t(record) + kGlyphs, uint64_t(count) * 4)) return damaged("the glyph list does not fit");
    m_glyphs.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t at = view.U32(record + kGlyphs + 4 * uint32_t(i));
      if (at == 0 || !view.Contains(at, kGlyphFields)) return damaged("a glyph lies outside the file");
      // The records stay in the loaded file and are used in place.
      m_glyphs.push_back(reinterpret_cast<SFontGlyph*>(const_cast<uint8_t*>(view.base) + at));
    }
  }
  const char* name = nullptr;
  if (!view.ReadString(view.U32(record + kDisplayName), name)) return damaged("the face name lies outside the file");
  m_name = name ? name : "";
  // The line height is that of the tallest glyph.
  for (const SFontGlyph* g : m_glyphs) m_lineHeight = std::max<int32_t>(m_lineHeight, g->height);
  return true;
}

// Makes a font over an existing texture. The table holds four bytes a glyph (x, y, width, height)
// for the codes first to last, both included. Each glyph advances by its own width, with no extra
// spacing.
void CFont::InitDebug(const uint8_t* table, int32_t first, int32_t last, int32_t texture) {
  Clear();
  m_name = "debug";
  m_size = 10;
  m_antialias = 3;
  m_first = first;
  m_last = last;
  m_margin = 0.5f;
  for (int32_t i = 0; i <= last - first; ++i) {
    SFontGlyph g;
    g.code = uint16_t(first + i);
    g.x = table[4 * i];
    g.y = table[4 * i + 1];
    g.width = table[4 * i + 2];
    g.height = table[4 * i + 3];
    g.shift = g.width;
    m_ownGlyphs.push_back(g);
    m_lineHeight = std::max<int32_t>(m_lineHeight, g.height);
  }
  SortGlyphs();
  const STexturePageEntry e{0, 0, 256, 128, 0, 0, 256, 128, 256, 128, int16_t(texture)};
  // The page entry is kept inside the font and m_pageEntry points at it, so a bytewise copy of the
  // font would still refer to the original's entry.
  std::memcpy(m_debugEntry, &e, sizeof e);
  m_pageEntry = m_debugEntry;
}

// Finds the box of non-transparent texels of each glyph in m_ownGlyphs, for InkPart to cut quads
// with. Call it after the font is set up, because Clear empties m_ink. Sprite fonts and cached
// fonts get no ink boxes, so they are drawn with whole quads.
void CFont::FindInk(const uint8_t* rgba, int32_t width, int32_t height) {
  m_ink.clear();
  if (!rgba || width <= 0 || height <= 0 || m_sprite >= 0 || m_cache) return;
  const STexturePageEntry page = m_pageEntry ? TexturePageEntry_Read(m_pageEntry) : STexturePageEntry{};
  // A texel past the image's edge reads as the edge (clamped) or as the
  // other side (repeated): inked when either is.
  auto inked = [&](int32_t x, int32_t y) {
    auto alpha = [&](int32_t cx, int32_t cy) { return rgba[(size_t(cy) * size_t(width) + size_t(cx)) * 4 + 3] != 0; };
    const int32_t cx = std::clamp(x, 0, width - 1), cy = std::clamp(y, 0, height - 1);
    // The second modulo brings negative positions into range: x = -1 in a width of 256 wraps to
    // 255, while the clamped form gives 0.
    const int32_t wx = (x % width + width) % width, wy = (y % height + height) % height;
    return alpha(cx, cy) || alpha(wx, wy) || alpha(cx, wy) || alpha(wx, cy);
  };
  const float m = m_margin;
  m_ink.resize(m_ownGlyphs.size());
  for (size_t i = 0; i < m_ownGlyphs.size(); ++i) {
    const SFontGlyph& g = m_ownGlyphs[i];
    // A sample inside the quad lies from -m to width + m; filtering reads
    // the texel on each side of it.
    const int32_t fromX = int32_t(std::floor(-m - 0.5f)), toX = int32_t(std::floor(float(g.width) + m - 0.5f)) + 1;
    const int32_t fromY = int32_t(std::floor(-m - 0.5f)), toY = int32_t(std::floor(float(g.height) + m - 0.5f)) + 1;
    // The box starts inside out, so a glyph without ink keeps x1 < x0 and its entry is left at the
    // default.
    int32_t x0 = toX + 1, y0 = toY + 1, x1 = fromX - 1, y1 = fromY - 1;
    for (int32_t y = fromY; y <= toY; ++y) {
      for (int32_t x = fromX; x <= toX; ++x) {
        if (!inked(page.sourceX + g.x + x, page.sourceY + g.y + y)) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
    }
    // The right and bottom edges are exclusive, hence the + 1: ink in columns 2 to 4 is stored as
    // 2 to 5.
    if (x1 >= x0) m_ink[i] = {float(x0), float(y0), float(x1 + 1), float(y1 + 1)};
  }
}

void CFont::InitFromSprite(int32_t sprite, const char* text, bool proportional, int32_t separation) {
  std::vector<uint16_t> codes;
  for (const char* p = text ? text : ""; *p;) codes.push_back(UTF8_Decode(p));
  InitFromSprite(sprite, codes, proportional, separation);
}

// Gives each character of text the sprite frame at the same position, up to the frame count. An
// unknown sprite leaves the font cleared. An empty text yields just a space.
void CFont::InitFromSprite(int32_t sprite, const std::vector<uint16_t>& text, bool proportional,
                           int32_t separation) {
  Clear();
  const CSprite* s = Sprite_Get(sprite);
  if (!s) return;
  m_sprite = sprite;
  std::vector<uint16_t> codes;
  bool appended = false;
  if (!text.empty()) {
    const size_t count = std::min<size_t>(text.size(), size_t(std::max(s->m_frameCount, 0)));
    codes.assign(text.begin(), text.begin() + ptrdiff_t(count));
    if (std::find(text.begin(), text.end(), uint16_t(32)) == text.end()) {
      codes.push_back(32);
      appended = true;
    }
  } else {
    codes.push_back(32);
  }
  for (size_t i = 0; i < codes.size(); ++i) {
    SFontGlyph g;
    g.code = codes[i];
    // For sprite fonts the width field holds the frame number, which DrawLine passes to the
    // sprite's Draw; it is not a size in pixels.
    g.width = int16_t(i);
    g.height = int16_t(s->m_height);
    if (proportional) {
      int32_t left = 0, right = s->m_width;
      if (int32_t(i) < s->m_frameCount && i < s->m_pageEntries.size() && s->m_pageEntries[i]) {
        const STexturePageEntry e = TexturePageEntry_Read(s->m_pageEntries[i]);
        left = e.targetX;
        right = e.targetX + e.targetWidth;
      }
      // Trims the frame to its used columns. With targetX 3, targetWidth 9 and separation 2, left
      // is 3 and right is 12, so the shift is 11 and the offset -3 pulls the image back to the
      // pen.
      g.shift = int16_t(right + separation - left);
      g.offset = int16_t(-left);
    } else {
      g.shift = int16_t(s->m_width + separation);
    }
    m_ownGlyphs.push_back(g);
  }
  m_lineHeight = s->m_height;
  if (appended) {
    // A space added here has no frame of its own to take a width from, so it gets the widest shift
    // among the other glyphs.
    int16_t widest = m_ownGlyphs.back().shift;
    bool any = false;
    for (size_t i = 0; i + 1 < m_ownGlyphs.size(); ++i) {
      if (m_ownGlyphs[i].code == 32) continue;
      widest = any ? std::max(widest, m_ownGlyphs[i].shift) : m_ownGlyphs[i].shift;
      any = true;
    }
    m_ownGlyphs.back().shift = widest;
  }
  SortGlyphs();
  m_first = m_glyphs.front()->code;
  m_last = m_first + int32_t(m_glyphs.size());
}

// Loads the file into memory, opens it as a FreeType face, records its 16-bit characters and hands
// the face to a glyph cache. Until that handover, each failing step after the face is opened must
// release it itself.
bool CFont::InitFromFile(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last,
                         bool antialias, int32_t cacheSize) {
  Clear();
  m_name = fileName ? fileName : "";
  m_size = size;
  m_bold = bold;
  m_italic = italic;
  // The range is only recorded: the character loop below takes the whole map up to 0xFFFF whatever
  // first and last say.
  m_first = std::max(first, 0);
  m_last = std::min(last, 255);
  m_antialias = antialias ? 3 : 0;
  auto fail = [&]() {
    // A font without glyphs still has a (empty) texture of its own.
    if (m_ownTexture < 0) m_ownTexture = Texture_CreateFromAlpha(0, 0, nullptr);
    return false;
  };
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadFoundFile(m_name.c_str(), &length);
  if (!bytes) {
    DebugConsole->Output("FreeType :: unable to find font file %s\n", m_name.c_str());
    return fail();
  }
  // The bytes are kept in the font, not in a local, because the face goes on reading from them for
  // as long as it lives.
  m_fontData.assign(bytes, bytes + length);
  MemoryManager::Free(bytes);
  FT_Library library = Font_FreeTypeLibrary();
  FT_Face face = nullptr;
  FT_Error e = library ? FT_New_Memory_Face(library, m_fontData.data(), FT_Long(m_fontData.size()), 0, &face) : 1;
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to open font file %s\n", e, e, m_name.c_str());
    return fail();
  }
  // The size is in points at 96 dots an inch, so size 12 gives 12 * 96 / 72 = 16 pixels. The width
  // of 0 means the same as the height.
  e = FT_Set_Char_Size(face, 0, FT_F26Dot6(size) * 64, 96, 96);
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to set font pixel size\n", e, e);
    FT_Done_Face(face);
    return fail();
  }
  e = FT_Select_Charmap(face, FT_ENCODING_UNICODE);
  if (e != 0) {
    DebugConsole->Output("FreeType :: error = %08x(%d) :: Unable to select unicode font character map\n", e, e);
    FT_Done_Face(face);
    return fail();
  }
  const FT_Size_Metrics& metrics = face->size->metrics;
  SFontGlyph space;
  space.code = 32;
  if (FT_Load_Glyph(face, FT_Get_Char_Index(face, 32), FT_LOAD_DEFAULT) == 0)
    space.shift = int16_t(Ceil26(face->glyph->advance.x));
  m_ownGlyphs.push_back(space);
  // m_glyphIndex runs parallel to m_ownGlyphs, and 0 means nothing is left to measure; the space
  // already has its shift.
  m_glyphIndex.push_back(0);
  // Every character of the map gets its record now; its sizes come from the
  // face when it is first asked for (most of a large face is never drawn).
  FT_UInt index = 0;
  for (FT_ULong c = FT_Get_First_Char(face, &index); index != 0; c = FT_Get_Next_Char(face, c, &index)) {
    if (c > 0xFFFF) continue;  // code units are 16 bits
    SFontGlyph g;
    g.code = uint16_t(c);
    // Position -1, -1 marks a glyph that has no cache cell yet; GetGlyph tests for it.
    g.x = g.y = -1;
    m_ownGlyphs.push_back(g);
    m_glyphIndex.push_back(index);
  }
  SortGlyphs();
  m_lineHeight = Ceil26(metrics.height);
  m_glyphCells.assign(m_ownGlyphs.size(), -1);
  m_cache = std::make_unique<CFontGlyphCache>();
  // A cell for every glyph of the face at most: more would never be filled.
  if (!m_cache->Init(cacheSize, cacheSize, face, Ceil26(metrics.max_advance), Ceil26(metrics.height),
                     int32_t(metrics.ascender), int64_t(m_ownGlyphs.size())) &&
      m_cache->Refused()) {
    m_cache.reset();  // the face goes with it
    return false;
  }
  m_ownTexture = m_cache->TextureId();
  m_margin = 0.0f;
  return true;
}

// Fills in a glyph's sizes from the face in whole pixels. The height runs from the top of the line
// to the glyph's lowest row, not just over its ink: ascender 1200, height 640 and bearing 600 give
// (1200 + 63 + 640 - 600) / 64, rounded down to 20.
bool CFont::MeasureGlyph(SFontGlyph& g, uint32_t index) {
  FT_Face face = m_cache ? m_cache->Face() : nullptr;
  if (!face || FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0) return false;
  const FT_Glyph_Metrics& m = face->glyph->metrics;
  g.width = int16_t(Ceil26(m.width));
  g.height =
      int16_t(int64_t(std::floor(double(face->size->metrics.ascender + 63 + m.height - m.horiBearingY) / 64.0)));
  g.shift = int16_t(Ceil26(face->glyph->advance.x));
  g.offset = int16_t(Ceil26(m.horiBearingX));
  return true;
}

// Finds a character's glyph by binary search, falls back to kFontFallbackGlyph, and returns null
// when neither exists. For a font file it also measures the glyph and gives it a cache cell if
// needed. The font keeps ownership, and the next Clear ends pointers into its own glyphs.
const SFontGlyph* CFont::GetGlyph(uint16_t code) {
  auto find = [&](uint16_t c) -> SFontGlyph* {
    int32_t lo = 0, hi = int32_t(m_glyphs.size()) - 1;
    while (lo <= hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      const uint16_t at = m_glyphs[size_t(mid)]->code;
      if (at == c) return m_glyphs[size_t(mid)];
      if (at > c) hi = mid - 1;
      else lo = mid + 1;
    }
    return nullptr;
  };
  SFontGlyph* g = find(code);
  if (!g && code != kFontFallbackGlyph) g = find(kFontFallbackGlyph);
  if (g && m_cache) {
    // The cell and index tables follow the order of m_ownGlyphs, not the sorted list, so the
    // position is taken from the glyph's address.
    const size_t at = size_t(g - m_ownGlyphs.data());
    bool loaded = false;
    if (m_glyphIndex[at] != 0) {
      loaded = MeasureGlyph(*g, m_glyphIndex[at]);
      // Cleared even when measuring failed, so each glyph is tried only once.
      m_glyphIndex[at] = 0;
    }
    if (m_cache->CellCount() < 2) return g;
    if (g->x == -1 && g->y == -1)
      m_glyphCells[at] = m_cache->AddGlyph(g, DebugOverlay_FrameCount(), m_antialias != 0, loaded);
    if (m_glyphCells[at] >= 0) m_cache->Touch(m_glyphCells[at], DebugOverlay_FrameCount());
  }
  return g;
}

int32_t CFont::GetGlyphShift(uint16_t code) {
  const SFontGlyph* g = GetGlyph(code);
  return g ? g->shift : 0;
}

// Adds up unscaled advances; a character without a glyph or fallback counts as 0. The last glyph's
// advance is included, not the extent of its ink.
int32_t CFont::TextWidth(const uint16_t* text) {
  int32_t width = 0;
  if (!text) return 0;
  for (; *text; ++text) width += GetGlyphShift(*text);
  return width;
}

// A page font registers its handle on the first request and finds it again on later ones; other
// fonts return their own texture id, which is -1 when there is none.
int64_t CFont::GetTexture() const {
  if (m_pageEntry) {
    const int64_t handle = TexturePageHandle_Find(m_pageEntry);
    if (handle >= 0) return handle;
    return TexturePageHandle_Register(const_cast<uint8_t*>(m_pageEntry), this);
  }
  return m_ownTexture;
}

// Tells whether cutting quads to their ink gives the same pixels as drawing them whole. Each
// condition must hold; when one fails, DrawLine draws the whole quad. m_ink is empty unless
// FindInk has scanned this font's image.
bool CFont::DrawsInkOnly(const uint32_t (&colours)[4], bool gradient, const STexture* texture, float x, float y,
                         float xs, float ys, bool rotated) const {
  if (m_ink.empty() || gradient || rotated || xs != 1.0f || ys != 1.0f) return false;
  for (int k = 1; k < 4; ++k)
    if (colours[k] != colours[0]) return false;
  // The default program blending source over (no depth, test, fog, mask or
  // stencil), and no smaller mipmap level that could blur ink outwards.
  if (Shader_Pending() || RenderState_PlainQuadMode() != 2 || !GLTexture_SamplesFullSizeOnly(texture)) return false;
  // A nearest sample reads the texel under it alone; a filtered one weighs
  // its neighbours by the sample's exact place, which the two quads'
  // interpolations may round apart.
  if (CRenderStateManager::GetSamplerState(0, SS_MAGFILTER) != 0 ||
      CRenderStateManager::GetSamplerState(0, SS_MINFILTER) != 0) {
    return false;
  }
  return GR_WorldPointOnPixelGrid(x, y);
}

// Does the work of the four public draw calls. It moves x and y along the baseline and draws one
// quad or sprite frame a character, skipping those without a glyph. Colours go top left, top
// right, bottom right, bottom left.
void CFont::DrawLine(const uint16_t* text, const uint32_t (&colours)[4], bool gradient, float x, float y, float xs,
                     float ys, float angle, bool transformed, float alpha) {
  if (!text) return;
  const float rad = angle * 0.017453292f;
  const bool rotated = transformed && std::fabs(angle) >= 0.001f;
  const float s = rotated ? std::sin(rad) : 0.0f, c = rotated ? std::cos(rad) : 1.0f;
  // Sprite fonts use just the first colour, so a gradient has no effect on them. A space moves the
  // pen but draws no frame.
  if (m_sprite >= 0) {
    const CSprite* sprite = Sprite_Get(m_sprite);
    if (!sprite) return;
    for (; *text; ++text) {
      const SFontGlyph* g = GetGlyph(*text);
      if (!g) continue;
      const float px = x + g->offset * xs * c, py = y - g->offset * xs * s;
      if (*text != 32) sprite->Draw(g->width, colours[0] & 0xFFFFFF, px, py, xs, ys, transformed ? angle : 0, alpha);
      x += g->shift * xs * c;
      y -= g->shift * xs * s;
    }
    return;
  }
  int32_t textureId = -1;
  STexturePageEntry page{};
  if (m_pageEntry) {
    page = TexturePageEntry_Read(m_pageEntry);
    textureId = page.texture;
  } else {
    textureId = m_ownTexture;
  }
  // Glyph lookups may fill cache cells; the entry is read per glyph after it.
  const float m = m_margin;
  const STextureEntry* lineTexture = Texture_GetEntry(textureId);
  // The ink's box keeps a clear texel around it: its edges stay a texel away
  // from any texel that could change a pixel.
  constexpr float kGrow = 1.0f;
  const bool inkOnly = lineTexture && DrawsInkOnly(colours, gradient, lineTexture->texture, x, y, xs, ys, rotated);
  // Gradient corners span the whole line.
  float lineWidth = 0;
  // Measured before the loop because each glyph's colours depend on its share of the full width.
  if (gradient) lineWidth = float(TextWidth(text)) * xs;
  // Distance along the unrotated line, used for the gradient alone; x and y carry the actual
  // position.
  float pen = 0;
  for (; *text; ++text) {
    const SFontGlyph* g = GetGlyph(*text);
    if (!g) continue;
    STextureEntry* t = Texture_GetEntry(textureId);
    if (!t) return;
    float u0, v0, u1, v1;
    if (m_pageEntry) {
      // The margin widens the texture area and the quad by the same amount, so texels keep their
      // size. With sourceX 100, g->x 20, width 8, no margin and a 1024 texture, u runs from
      // 120/1024 to 128/1024.
      u0 = (page.sourceX + g->x - m) * t->invWidth;
      v0 = (page.sourceY + g->y - m) * t->invHeight;
      u1 = (page.sourceX + g->x + g->width + m) * t->invWidth;
      v1 = (page.sourceY + g->y + g->height + m) * t->invHeight;
    } else {
      u0 = g->x * t->invWidth;
      v0 = g->y * t->invHeight;
      u1 = (g->x + g->width) * t->invWidth;
      v1 = (g->y + g->height) * t->invHeight;
    }
    uint32_t cs[4];
    for (int k = 0; k < 4; ++k) cs[k] = TopAlpha(colours[k], alpha);
    if (gradient && lineWidth > 0) {
      // The colours at the glyph's left and right edges along the line.
      auto mix = [](uint32_t a, uint32_t b, float f) {
        uint32_t out = a & 0xFF000000u;
        for (int sh = 0; sh < 24; sh += 8) {
          const float va = float(a >> sh & 0xFF), vb = float(b >> sh & 0xFF);
          out |= uint32_t(std::lround(va + (vb - va) * f)) << sh;
        }
        return out;
      };
      const float f0 = std::clamp((pen + g->offset * xs) / lineWidth, 0.0f, 1.0f);
      const float f1 = std::clamp((pen + (g->offset + g->width) * xs) / lineWidth, 0.0f, 1.0f);
      const uint32_t top0 = mix(cs[0], cs[1], f0), top1 = mix(cs[0], cs[1], f1);
      const uint32_t bottom0 = mix(cs[3], cs[2], f0), bottom1 = mix(cs[3], cs[2], f1);
      cs[0] = top0;
      cs[1] = top1;
      cs[2] = bottom1;
      cs[3] = bottom0;
    }
    // The quad's corners: top left, top right, bottom right, bottom left.
    float qx[4], qy[4];
    if (!rotated) {
      const float left = x + g->offset * xs;
      const float right = left + g->width * xs, bottom = y + g->height * ys;
      qx[0] = qx[3] = left - m;
      qx[1] = qx[2] = right + m;
      qy[0] = qy[1] = y - m;
      qy[2] = qy[3] = bottom + m;
      x += g->shift * xs;
    } else {
      // With y growing downwards, a positive angle turns the text anticlockwise: at 90 degrees the
      // advance lowers y, and the glyph's height extends towards larger x.
      const float px = x + g->offset * xs * c, py = y - g->offset * xs * s;
      const float trx = px + g->width * xs * c, tr_y = py - g->width * xs * s;
      const float brx = trx + g->height * ys * s, bry = tr_y + g->height * ys * c;
      const float blx = px + g->height * ys * s, bly = py + g->height * ys * c;
      qx[0] = px - m, qy[0] = py - m;
      qx[1] = trx + m, qy[1] = tr_y - m;
      qx[2] = brx + m, qy[2] = bry + m;
      qx[3] = blx - m, qy[3] = bly + m;
      x += g->shift * xs * c;
      y -= g->shift * xs * s;
    }
    pen += g->shift * xs;
    // The pen has already moved on at this point, so skipping a glyph without ink does not shift
    // those after it.
    if (inkOnly && !InkPart(m_ink[size_t(g - m_ownGlyphs.data())], kGrow, float(g->width), float(g->height), m, qx,
                            qy, u0, v0, u1, v1))
      continue;
    Texture_DrawQuad(t->texture, cs[0], cs[1], cs[2], cs[3], qx[0], qy[0], qx[1], qy[1], qx[2], qy[2], qx[3],
                     qy[3], u0, v0, u1, v1);
  }
}

void CFont::DrawText(const uint16_t* text, uint32_t colour, float x, float y, float alpha) {
  const uint32_t cs[4] = {colour, colour, colour, colour};
  DrawLine(text, cs, false, x, y, m_scaleX, m_scaleY, 0, false, alpha);
}

// The caller's scales replace m_scaleX and m_scaleY here; they are not multiplied together.
void CFont::DrawTextTransformed(const uint16_t* text, uint32_t colour, float x, float y, float xscale, float yscale,
                                float angle, float alpha) {
  const uint32_t cs[4] = {colour, colour, colour, colour};
  DrawLine(text, cs, false, x, y, xscale, yscale, angle, true, alpha);
}

// The four colours are spread over the whole line, not repeated for each character, and the font's
// own scales apply.
void CFont::DrawTextColour(const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float x,
                           float y, float alpha) {
  const uint32_t cs[4] = {c1, c2, c3, c4};
  DrawLine(text, cs, true, x, y, m_scaleX, m_scaleY, 0, false, alpha);
}

void CFont::DrawTextTransformedColour(const uint16_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                      float x, float y, float xscale, float yscale, float angle, float alpha) {
  const uint32_t cs[4] = {c1, c2, c3, c4};
  DrawLine(text, cs, true, x, y, xscale, yscale, angle, true, alpha);
}
