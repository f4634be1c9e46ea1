// Fonts of the game-file writer: FONT records with their glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SGameGlyph {
  int32_t code = 0, x = 0, y = 0, width = 0, height = 0, shift = 0, offset = 0;
};

struct SGameFont {
  std::string name, face;
  int32_t size = 12, bold = 0, italic = 0, first = 32, last = 127, charset = 0, antialias = -1;
  float scaleX = 1.0f, scaleY = 1.0f;
  int32_t entry = -1;  // index of a page_entry line; -1: none
  std::vector<SGameGlyph> glyphs;
};

struct SGameDescription;

namespace gamewriter {

class CChunk;

// "font NAME ..." opens a font whose "glyph" lines follow until "end".
class CFontParser {
 public:
  explicit CFontParser(SGameDescription& game) : m_Game(game) {}
  bool Takes(const std::vector<std::string>& tokens) const { return m_Open || tokens[0] == "font" || tokens[0] == "font_codes"; }
  bool Line(const std::vector<std::string>& tokens, std::string& error);
  std::string Unfinished() const;

 private:
  SGameDescription& m_Game;
  bool m_Open = false;
};

void WriteFontChunk(CChunk& chunk, const SGameDescription& game);

}  // namespace gamewriter
