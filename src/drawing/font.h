// Fonts by index: the face, size, style and character range of each. The
// FONT chunk is not read yet and no glyphs are made; fonts made by scripts
// (from a font file, or from a sprite's frames) are recorded.
#pragma once

#include <cstdint>
#include <string>

class CFont {
 public:
  const char* GetName() const { return m_faceName.c_str(); }
  int32_t GetSize() const { return m_size; }
  bool GetBold() const { return m_bold; }
  bool GetItalic() const { return m_italic; }
  int32_t GetFirst() const { return m_first; }
  int32_t GetLast() const { return m_last; }

  std::string m_faceName;
  int32_t m_size = 0;
  bool m_bold = false, m_italic = false;
  int32_t m_first = 0, m_last = 0;
  int32_t m_sprite = -1;  // the sprite a sprite font takes its glyphs from
  bool m_proportional = false;
  int32_t m_separation = 0;
  bool m_antiAlias = true;
};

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
// area and then the bundle; -1 when neither holds it.
int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
// New sprite fonts: characters first, first + 1, ... one per frame, or the
// characters of a string map. The sprite is not checked here.
int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation);
// As the Add forms into slot index (an empty slot inside the table is
// filled); 0 for an index outside the table, else 1.
int32_t Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation);
int32_t Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                              int32_t separation);
bool Font_Delete(int32_t index);
