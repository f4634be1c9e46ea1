/*
 * Splits text into lines, measures them and draws them with one current font and one pair of
 * alignments, all held as state of this file. The measuring and drawing calls go through Layout,
 * which picks the font, splits the text and settles the line separation. The draw calls hand a
 * lambda to DrawLines or DrawLinesTransformed, which place each line by the alignments and leave
 * the glyphs to a CFont method. The built-in font is made on first need, so its texture maker has
 * to be set before then.
 */
#include "drawing/text_draw.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "rendering/debug_font.h"
#include "drawing/font.h"
#include "foundation/run_globals.h"
#include "foundation/text.h"
#include "foundation/utilities.h"
#include "rendering/debug_overlay.h"
#include "rendering/graphics_device.h"
#include "rendering/gl_texture.h"
#include "rendering/image_decode.h"
#include "rendering/texture_table.h"

namespace {

// -1 stands for the built-in font. The index is checked again at each use, so a font that has
// since ceased to exist falls back to the built-in one.
int32_t g_Font = -1;
int32_t g_HAlign = 0, g_VAlign = 0;
std::unique_ptr<CFont> g_Builtin;
int32_t (*g_BuiltinTexture)() = nullptr;

// Makes the font once and keeps it until Text_Shutdown. The texture maker is asked only at that
// moment; one set later has no effect on a font already made.
CFont* Builtin() {
  if (!g_Builtin) {
    g_Builtin = std::make_unique<CFont>();
    const int32_t texture = g_BuiltinTexture ? g_BuiltinTexture() : -1;
    g_Builtin->InitDebug(DebugFont_GlyphTable(), kDebugFontFirst, kDebugFontLast, texture);
    // Where the glyphs' ink lies, read once from the image's pixels.
    const STextureEntry* entry = Texture_GetEntry(texture);
    // Set by GLTexture_GetPixels when the pixels were decoded for this call. They are freed only
    // after FindInk has read them.
    bool decoded = false;
    if (const uint8_t* pixels = entry ? GLTexture_GetPixels(entry->texture, decoded) : nullptr) {
      g_Builtin->FindInk(pixels, entry->width, entry->height);
    }
    if (decoded) PNG_FreeDecoded();
  }
  return g_Builtin.get();
}

// Values other than 1 and 2 become 0, so the layout code needs to test only for 1 and 2.
int32_t Align(int32_t n) { return n == 2 ? 2 : n == 1 ? 1 : 0; }

uint32_t DrawColour() { return GraphicsDevice.drawColour & 0xFFFFFFu; }
// Only the low byte counts: 255 gives 1.0, 128 about 0.5, and 256 would give 0.
float DrawAlpha() { return float(GraphicsDevice.drawAlpha & 0xFFu) / 255.0f; }

struct SLines {
  CFont* font;
  std::vector<std::u16string> lines;
  int32_t separation;
};

// A negative separation means the font's height, while 0 is kept and puts the lines on top of each
// other. The same font serves for wrapping and for the later measuring or drawing.
SLines Layout(const char* text, int32_t separation, int32_t wrapWidth) {
  SLines out;
  out.font = Text_FontInUse();
  out.lines = Text_SplitLines(text, wrapWidth, out.font);
  out.separation = separation < 0 ? out.font->GetHeight() : separation;
  return out;
}

float LineOffset(CFont* font, const std::u16string& line) {
  const int32_t w = font->TextWidth(reinterpret_cast<const uint16_t*>(line.c_str()));
  return g_HAlign == 1 ? float(-(w / 2)) : g_HAlign == 2 ? float(-w) : 0.0f;
}

}  // namespace

void Text_SetBuiltinFontTextureMaker(int32_t (*maker)()) { g_BuiltinTexture = maker; }

// An index that names no font is stored as -1, not as given, so Text_GetFont reports -1
// afterwards. The built-in font is made at once in that case.
void Text_SetFont(int32_t font) {
  if (Font_Exists(font)) {
    g_Font = font;
  } else {
    Builtin();
    g_Font = -1;
  }
}
int32_t Text_GetFont() { return g_Font; }
void Text_SetHAlign(int32_t n) { g_HAlign = Align(n); }
void Text_SetVAlign(int32_t n) { g_VAlign = Align(n); }
int32_t Text_GetHAlign() { return g_HAlign; }
int32_t Text_GetVAlign() { return g_VAlign; }

CFont* Text_FontInUse() {
  if (Font_Exists(g_Font)) return Font_Get(g_Font);
  return Builtin();
}

// Returns no lines for a null or empty text. Without wrapping, lines end at code 10 or 13; with
// wrapping, the width is measured by glyph shifts, and a null font counts each glyph as 0, so only
// code 13 breaks lines.
std::vector<std::u16string> Text_SplitLines(const char* text, int32_t wrapWidth, CFont* font) {
  std::vector<std::u16string> lines;
  if (!text) return lines;
  std::string copy(text);
  // The replacement is done in place, hence on the copy and not on the caller's text.
  if (!Run_Version2) Support_HashToNewline(copy.data());
  std::u16string units;
  // UTF8_Decode moves p on by itself, so the loop has no step of its own.
  for (const char* p = copy.c_str(); *p;) units.push_back(char16_t(UTF8_Decode(p)));
  const int32_t n = int32_t(units.size());
  if (n < 1) return lines;
  // Reads 0 from the end of the text on, so the loops below can test the unit at p without first
  // checking p against n.
  auto unit = [&](int32_t p) -> char16_t { return p < n ? units[size_t(p)] : char16_t(0); };
  auto terminate = [&](int32_t s, int32_t p) { lines.push_back(units.substr(size_t(s), size_t(p - s))); };
  int32_t s = 0;
  if (wrapWidth < 0 || wrapWidth == kTextNoWrap) {
    char16_t ended = 0;
    while (s < n) {
      // Skips the other half of a two-character break, so "a", 13, 10, "b" gives two lines. Two
      // 10s in a row still give an empty line between them.
      if (ended == 13) {
        while (s < n && unit(s) == 10) ++s;
      } else if (ended == 10) {
        while (s < n && unit(s) == 13) ++s;
      }
      int32_t p = s;
      while (p < n && unit(p) != 10 && unit(p) != 13) ++p;
      terminate(s, p);
      ended = unit(p);
      s = p + 1;
    }
    return lines;
  }
  // With shifts of 10 and a wrap width of 35, "ab cdef" passes the width at "d", steps back to the
  // space and yields "ab". The next line, "cdef", is 40 wide with no space to break at, so it is
  // kept whole.
  while (s < n) {
    int32_t p = s;
    while (p < n && unit(p) == 32) ++p;
    // Leading spaces have been passed over without adding to the width, though they stay part of
    // the line.
    if (p < n && wrapWidth >= 1) {
      int32_t sum = 0;
      for (;;) {
        if (unit(p) == 13) break;
        sum += font ? font->GetGlyphShift(uint16_t(unit(p))) : 0;
        ++p;
        if (p >= n || sum >= wrapWidth) break;
      }
      // The last glyph went over the width, so it is given back; a line that fits exactly keeps
      // it.
      if (sum > wrapWidth) --p;
    }
    if (unit(p) == 13 && p < n) {
      terminate(s, p);
      s = p + 1;
      continue;
    }
    // Nothing was taken, because the wrap width is 0 or the first glyph alone is wider than it.
    // The split ends with the lines found so far.
    if (p == s) break;
    if (p < n && unit(p) != 32) {
      while (p > s && unit(p) != 32) --p;
    }
    if (p > s) {
      while (p > s && unit(p - 1) == 32) --p;
    }
    if (p == s) {
      while (p < n && unit(p) != 32) ++p;
    }
    // Only spaces are left before a word that does not fit, or before the end. One is dropped and
    // the rest is measured again.
    if (p == s) {
      ++s;
      continue;
    }
    terminate(s, p);
    // A space or the end of the text stands at p, so skipping it loses no visible character.
    // Further spaces lead the next line.
    s = p + 1;
  }
  return lines;
}

int32_t Text_GetWidth(const char* text, int32_t separation, int32_t wrapWidth) {
  SLines l = Layout(text, separation, wrapWidth);
  int32_t widest = 0;
  for (const std::u16string& line : l.lines)
    widest = std::max(widest, l.font->TextWidth(reinterpret_cast<const uint16_t*>(line.c_str())));
  return widest;
}

// The separation counts only between lines: three lines of a font 16 high with separation 20
// measure 16 + 2 * 20 = 56.
int32_t Text_GetHeight(const char* text, int32_t separation, int32_t wrapWidth) {
  SLines l = Layout(text, separation, wrapWidth);
  if (l.lines.empty()) return 0;
  return l.font->GetHeight() + l.separation * (int32_t(l.lines.size()) - 1);
}

namespace {

// The vertical alignment counts a separation for the last line too, unlike Text_GetHeight: three
// lines at 20 move up by 60 for bottom and 30 for middle. Empty lines are not drawn but still take
// their step.
template <typename DrawLine>
void DrawLines(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, DrawLine&& draw) {
  SLines l = Layout(text, separation, wrapWidth);
  const int32_t total = int32_t(l.lines.size()) * l.separation;
  if (g_VAlign == 2) y -= float(total);
  else if (g_VAlign == 1) y -= float(total / 2);
  for (const std::u16string& line : l.lines) {
    if (!line.empty()) draw(l.font, reinterpret_cast<const uint16_t*>(line.c_str()), x + LineOffset(l.font, line), y);
    y += float(l.separation);
  }
}

// Takes the angle in degrees and steps from line to line by (dx, dy), the scaled separation turned
// by that angle. At 0 lines advance in y; at 90 they advance in x.
template <typename DrawLine>
void DrawLinesTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xs,
                          float ys, float angle, DrawLine&& draw) {
  SLines l = Layout(text, separation, wrapWidth);
  const float s = std::sin(angle * 0.017453292f), c = std::cos(angle * 0.017453292f);
  const float dx = s * ys * float(l.separation), dy = c * ys * float(l.separation);
  const float lines = float(l.lines.size());
  if (g_VAlign == 2) {
    x -= lines * dx;
    y -= lines * dy;
  } else if (g_VAlign == 1) {
    x -= lines * dx / 2;
    y -= lines * dy / 2;
  }
  for (const std::u16string& line : l.lines) {
    if (!line.empty()) {
      const float w = float(l.font->TextWidth(reinterpret_cast<const uint16_t*>(line.c_str())));
      const float h = g_HAlign == 1 ? -0.5f * xs * w : g_HAlign == 2 ? -(w * xs) : 0.0f;
      draw(l.font, reinterpret_cast<const uint16_t*>(line.c_str()), x + h * c, y - h * s);
    }
    x += dx;
    y += dy;
  }
}

}  // namespace

// The marker is popped only if the push reported true, which keeps the pairs matched.
void Text_Draw(const char* text, int32_t separation, int32_t wrapWidth, float x, float y) {
  const bool timed = DebugOverlay_PushMarker(0xFFFF00u, "Text");
  const uint32_t colour = DrawColour();
  const float alpha = DrawAlpha();
  DrawLines(text, separation, wrapWidth, x, y,
            [&](CFont* f, const uint16_t* line, float lx, float ly) { f->DrawText(line, colour, lx, ly, alpha); });
  if (timed) DebugOverlay_PopMarker();
}

// Colours and alpha come from the caller; the device's draw colour and alpha play no part.
void Text_DrawColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2, uint32_t c3,
                     uint32_t c4, float x, float y, float alpha) {
  DrawLines(text, separation, wrapWidth, x, y, [&](CFont* f, const uint16_t* line, float lx, float ly) {
    f->DrawTextColour(line, c1, c2, c3, c4, lx, ly, alpha);
  });
}

void Text_DrawTransformed(const char* text, int32_t separation, int32_t wrapWidth, float x, float y, float xscale,
                          float yscale, float angle) {
  const uint32_t colour = DrawColour();
  const float alpha = DrawAlpha();
  DrawLinesTransformed(text, separation, wrapWidth, x, y, xscale, yscale, angle,
                       [&](CFont* f, const uint16_t* line, float lx, float ly) {
                         f->DrawTextTransformed(line, colour, lx, ly, xscale, yscale, angle, alpha);
                       });
}

void Text_DrawTransformedColour(const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1, uint32_t c2,
                                uint32_t c3, uint32_t c4, float x, float y, float xscale, float yscale, float angle,
                                float alpha) {
  DrawLinesTransformed(text, separation, wrapWidth, x, y, xscale, yscale, angle,
                       [&](CFont* f, const uint16_t* line, float lx, float ly) {
                         f->DrawTextTransformedColour(line, c1, c2, c3, c4, lx, ly, xscale, yscale, angle, alpha);
                       });
}

void Text_ResetDrawState() {
  g_Font = -1;
  g_HAlign = g_VAlign = 0;
  GraphicsDevice.drawColour = 0xFF000000u;
  GraphicsDevice.drawAlpha = 255;
}

// Pointers to the built-in font obtained earlier end here. A later use of the text calls would
// make the font anew.
void Text_Shutdown() {
  g_Builtin.reset();
  Text_ResetDrawState();
}
