/*
 * Turns the font lines of a game description into font records, and those records into chunk
 * bytes. The parser holds one bit of state between calls: whether a font is open. While it is, a
 * line can only be a glyph or the closing "end", and glyphs go to the last font in the game;
 * otherwise a line opens a font or sets the size of the code-point table. The writer then lays out
 * a list of offsets, the fonts with their own glyph lists, and last the table. A font's page entry
 * is written as a reference into TPAG, whose layout is computed here.
 */
#include "game_writer_fonts.h"

#include <cstdlib>

#include "game_writer.h"
#include "game_writer_internal.h"

namespace gamewriter {

namespace {

// Where the page_entry line's entry lies in TPAG: after the offsets, and
// after the entries of the backgrounds with a page.
uint32_t PageLineAt(const SGameDescription& game, uint32_t line) {
  // Only backgrounds with a page have an entry, so only they shift the later ones.
  uint32_t backgrounds = 0;
  for (const SGameBackground& b : game.backgrounds) backgrounds += b.page ? 1 : 0;
  const uint32_t count = backgrounds + uint32_t(game.pageEntries.size());
  return 4 + 4 * count + 22 * (backgrounds + line);
}

// The whole token must be consumed, so "1.5x" fails. The empty token needs its own test, since
// strtof then stops at the terminator at once. out is written even on failure.
bool Float(const std::string& text, float& out) {
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  return end && *end == 0 && !text.empty();
}

}  // namespace

// An open font is the last in the list, because Line sets m_Open only after adding it.
std::string CFontParser::Unfinished() const { return m_Open ? "font " + m_Game.fonts.back().name : ""; }

bool CFontParser::Line(const std::vector<std::string>& t, std::string& error) {
  int64_t n;
  if (m_Open) {
    if (t.size() == 1 && t[0] == "end") {
      m_Open = false;
      return true;
    }
    SGameGlyph g;
    // The order matches the tokens of the glyph line: fields[i] receives t[i + 1].
    int32_t* fields[] = {&g.code, &g.x, &g.y, &g.width, &g.height, &g.shift, &g.offset};
    if (t[0] != "glyph" || t.size() != 8) {
      error = "a font holds lines \"glyph CODE X Y W H SHIFT OFFSET\" and its end";
      return false;
    }
    for (size_t i = 0; i < 7; ++i) {
      if (!ParseInteger(t[i + 1], n)) {
        error = "glyph: not an integer: " + t[i + 1];
        return false;
      }
      *fields[i] = int32_t(n);
    }
    m_Game.fonts.back().glyphs.push_back(g);
    return true;
  }
  if (t[0] == "font_codes") {
    // "font_codes none" leaves the code-point table out; "font_codes BYTES" cuts it.
    if (t.size() != 2) {
      error = "font_codes takes none or a byte count";
      return false;
    }
    // The table has two bytes per character, so 512 bytes cover 256 characters; "none" is the same
    // as 0. A count of 4 later gives the bytes 0, 0, 1, 0.
    if (t[1] == "none") m_Game.fontCodeBytes = 0;
    else if (ParseInteger(t[1], n) && n >= 0 && n <= 512) m_Game.fontCodeBytes = int32_t(n);
    else {
      error = "font_codes takes none or a byte count up to 512";
      return false;
    }
    return true;
  }
  if (t.size() < 2) {
    error = "font takes a name";
    return false;
  }
  SGameFont font;
  font.name = t[1];
  font.face = t[1];
  for (size_t i = 2; i < t.size();) {
    const std::string& key = t[i];
    // scale is the one setting with two values. The bound below needs the last value inside the
    // line: "font f scale 1" has 4 tokens and i + count is 4, so it is refused.
    const size_t count = key == "scale" ? 2 : 1;
    if (i + count >= t.size()) {
      error = "font " + key + " takes a value";
      return false;
    }
    if (key == "face") {
      font.face = t[i + 1];
    } else if (key == "scale") {
      if (!Float(t[i + 1], font.scaleX) || !Float(t[i + 2], font.scaleY)) {
        error = "font scale takes two numbers";
        return false;
      }
    } else {
      if (!ParseInteger(t[i + 1], n)) {
        error = "font " + key + ": not an integer: " + t[i + 1];
        return false;
      }
      int32_t v = int32_t(n);
      if (key == "size") font.size = v;
      else if (key == "bold") font.bold = v;
      else if (key == "italic") font.italic = v;
      else if (key == "first") font.first = v;
      else if (key == "last") font.last = v;
      else if (key == "charset") font.charset = v;
      else if (key == "antialias") font.antialias = v;
      else if (key == "entry") font.entry = v;
      else {
        error = "font: unknown setting " + key;
        return false;
      }
    }
    i += 1 + count;
  }
  m_Game.fonts.push_back(font);
  m_Open = true;
  return true;
}

void WriteFontChunk(CChunk& c, const SGameDescription& game) {
  const size_t count = game.fonts.size();
  c.U32(uint32_t(count));
  const uint32_t listAt = c.Size();
  c.Zeros(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const SGameFont& f = game.fonts[i];
    c.SetLocalRef(listAt + uint32_t(4 * i), c.Size());
    c.StringRef(f.name);
    c.StringRef(f.face);
    c.U32(uint32_t(f.size));
    c.U32(uint32_t(f.bold));
    c.U32(uint32_t(f.italic));
    // One word holds three values: first in the low 16 bits, charset in the next 8, and antialias
    // plus one in the top byte, so that -1 leaves that byte zero. With first 32, charset 0 and
    // antialias 3 the word is 0x04000020.
    c.U32(uint32_t(f.first & 0xFFFF) | uint32_t(f.charset & 0xFF) << 16 |
          (f.antialias >= 0 ? uint32_t(f.antialias + 1) << 24 : 0u));
    c.U32(uint32_t(f.last));
    // An index of -1 or one past the page_entry lines gives a zero word instead of a reference.
    if (f.entry >= 0 && size_t(f.entry) < game.pageEntries.size())
      c.ChunkRef("TPAG", PageLineAt(game, uint32_t(f.entry)));
    else
      c.U32(0);
    c.F32(f.scaleX);
    c.F32(f.scaleY);
    c.U32(uint32_t(f.glyphs.size()));
    const uint32_t glyphList = c.Size();
    c.Zeros(f.glyphs.size() * 4);
    for (size_t g = 0; g < f.glyphs.size(); ++g) {
      const SGameGlyph& glyph = f.glyphs[g];
      c.SetLocalRef(glyphList + uint32_t(4 * g), c.Size());
      // Eight 16-bit values, low byte first, make 16 bytes per glyph, the last value being zero. A
      // negative offset keeps its two's complement form: -1 becomes FF FF.
      const int32_t fields[] = {glyph.code, glyph.x, glyph.y, glyph.width, glyph.height, glyph.shift, glyph.offset, 0};
      for (int32_t v : fields) {
        c.U8(uint8_t(v));
        c.U8(uint8_t(v >> 8));
      }
    }
  }
  // The code-point table: character i is i.
  for (int32_t i = 0; i < game.fontCodeBytes; ++i) c.U8(i % 2 == 0 ? uint8_t(i / 2) : 0);
}

}  // namespace gamewriter
