// Splitting text into lines: the break kinds, "#" by content version,
// wrapping at spaces by glyph shifts; heights; the glyph cache's clipping.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/font.h"
#include "drawing/font_cache.h"
#include "drawing/text_draw.h"
#include "foundation/run_globals.h"

namespace { namespace VANTOR_UNITY_ID {

// Every character 32..136 ten pixels wide and 16 high, on no texture.
struct SFixedFont {
  std::vector<uint8_t> table;
  CFont font;
  SFixedFont() {
    for (int c = 32; c <= 136; ++c) table.insert(table.end(), {0, 0, 10, 16});
    font.InitDebug(table.data(), 32, 136, -1);
  }
};

std::vector<std::string> Lines(const char* text, int32_t wrap, CFont& font) {
  std::vector<std::string> out;
  for (const std::u16string& line : Text_SplitLines(text, wrap, &font)) {
    std::string narrow;
    for (char16_t c : line) narrow.push_back(c == 13 ? '~' : char(c));
    out.push_back(narrow);
  }
  return out;
}

struct SSplitCase {
  const char* text;
  int32_t wrap;
  bool version2;
  std::vector<std::string> lines;
};

TEST(TextLayout, LinesEndAtEachBreakKindAndWrapAtSpaces) {
  SFixedFont f;
  const std::vector<SSplitCase> cases = {
      {"a\nb", -1, true, {"a", "b"}},
      {"a\rb", -1, true, {"a", "b"}},
      {"a\r\nb", -1, true, {"a", "b"}},
      {"a\n\rb", -1, true, {"a", "b"}},
      {"a\n\nb", -1, true, {"a", "", "b"}},
      {"a\r\rb", -1, true, {"a", "", "b"}},
      {"a\n", -1, true, {"a"}},
      {"a\r\n", -1, true, {"a", ""}},
      {"a#b", -1, false, {"a", "b"}},
      {"a#b", -1, true, {"a#b"}},
      {"a\\#b", -1, false, {"a#b"}},
      {"a#b", kTextNoWrap, false, {"a", "b"}},
      {"one two three four", 75, true, {"one two", "three", "four"}},
      {"a\nb", 75, true, {"a\nb"}},
      {"a\rb", 75, true, {"a", "b"}},
      {"x extraordinary y", 50, true, {"x", "extraordinary", "y"}},
      {"word    ", 100, true, {"word"}},
      {"one two", 0, true, {}},
      {"one two", 5, true, {}},
      {"", -1, true, {}},
  };
  const bool saved = Run_Version2;
  for (const SSplitCase& c : cases) {
    Run_Version2 = c.version2;
    EXPECT_EQ(Lines(c.text, c.wrap, f.font), c.lines) << "\"" << c.text << "\" wrapped at " << c.wrap;
  }
  Run_Version2 = saved;
}

TEST(TextLayout, MeasuresIgnoreTheFontScaleAndFallBackToTheMissingGlyph) {
  SFixedFont f;
  const uint16_t text[] = {'a', 'b', 0x4E00, 0};
  // 0x4E00 has no glyph and the font has no U+25AF: it adds nothing.
  EXPECT_EQ(f.font.TextWidth(text), 20);
  EXPECT_EQ(f.font.GetHeight(), 16);
  EXPECT_EQ(f.font.GetGlyph(0x4E00), nullptr);
  ASSERT_NE(f.font.GetGlyph('a'), nullptr);
  EXPECT_EQ(f.font.GetGlyph('a')->code, 'a');
}

// A glyph image taller and wider than its cell, and reaching above it,
// writes only inside the cell.
TEST(GlyphCache, ImagesAreClippedToTheirCell) {
  CFontGlyphCache cache;
  if (!cache.Init(64, 64, nullptr, 10, 12, 0)) GTEST_SKIP() << "no texture storage";
  ASSERT_GE(cache.CellCount(), 2);
  SGlyphImage image;
  image.width = 40;
  image.rows = 40;
  image.top = -5;
  image.alpha.assign(40 * 40, 255);
  cache.PlaceImage(0, image);
  const SGlyphCell& cell = cache.Cell(0);
  EXPECT_EQ(cell.x, 2);
  EXPECT_EQ(cell.y, 2);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = x >= cell.x && x < cell.x + 10 && y >= cell.y && y < cell.y + 12;
      ASSERT_EQ(cache.AlphaAt(x, y), inside ? 255 : 0) << x << "," << y;
    }
}

}  }  // namespace
