// The font table: the FONT chunk's fonts, then the fonts scripts add, by id.
// Ids are never reused within a run.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>

#include "drawing/drawing_services.h"
#include "drawing/font.h"
#include "drawing/font_cache.h"
#include "drawing/sprite.h"
#include "foundation/game_file.h"
#include "foundation/resource_slots.h"
#include "foundation/text.h"

bool Font_AntiAlias = true;
int32_t Font_DynamicTextureSize = 1024;

namespace {

CResourceSlots<CFont> g_Fonts;
constexpr const char* kNewFontName = "__newfont";
constexpr uint32_t kCodeTableBytes = 512;
// The 256 code points at the end of the FONT chunk; null without one.
const uint8_t* g_CodeTable = nullptr;

uint16_t TableCode(int64_t index) {
  // Past the table, or without one, the index is the code point itself.
  if (!g_CodeTable || index < 0 || index >= 256) return uint16_t(index);
  return uint16_t(g_CodeTable[2 * index] | g_CodeTable[2 * index + 1] << 8);
}

std::unique_ptr<CFont> SpriteFont(int32_t sprite, const std::vector<uint16_t>& codes, bool proportional,
                                  int32_t separation) {
  auto font = std::make_unique<CFont>();
  font->InitFromSprite(sprite, codes, proportional, separation);
  return font;
}

std::vector<uint16_t> Consecutive(int32_t sprite, int32_t first, bool throughTable) {
  const CSprite* s = Sprite_Get(sprite);
  const int32_t count = s ? s->m_frameCount : 0;
  std::vector<uint16_t> codes;
  for (int32_t i = 0; i < count && i < 65536; ++i)
    codes.push_back(throughTable ? TableCode(int64_t(first) + i) : uint16_t(first + i));
  return codes;
}

std::vector<uint16_t> Decoded(const char* map) {
  std::vector<uint16_t> codes;
  for (const char* p = map ? map : ""; *p;) codes.push_back(UTF8_Decode(p));
  return codes;
}

}  // namespace

void Font_Init() {
  g_Fonts.Clear();
  g_CodeTable = nullptr;
}

int32_t Font_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  const uint32_t offset = uint32_t(chunk - file);
  uint32_t count;
  if (!Wad_ReadPointerList(view, offset, size, "font", count)) return 1;
  // The code-point table closes the chunk; a chunk of fonts too short for it
  // is damaged (an empty list may come without one).
  if (count == 0 && size < 4 + kCodeTableBytes) return 1;
  if (size < 4 + 4 * uint64_t(count) + kCodeTableBytes) {
    GameFile_Damaged("The font chunk is too short for its code-point table");
    return 1;
  }
  g_CodeTable = chunk + size - kCodeTableBytes;
  g_Fonts.Reset(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    const char* name = nullptr;
    if (!view.Contains(record, 4) || !view.ReadString(view.U32(record), name)) {
      GameFile_Damaged("Font %u lies outside the file", i);
      return 1;
    }
    auto font = std::make_unique<CFont>();
    if (!font->LoadFromChunk(view, record)) return 1;
    g_Fonts.Set(int32_t(i), std::move(font), name ? name : "");
  }
  return 1;
}

void Font_InitTextures() {}
void Font_Free() { Font_Init(); }

int32_t Font_Count() { return g_Fonts.Count(); }
bool Font_Exists(int32_t index) { return g_Fonts.Exists(index); }
CFont* Font_Get(int32_t index) { return g_Fonts.Get(index); }
const char* Font_GetName(int32_t index) { return g_Fonts.Name(index); }
int32_t Font_Find(const char* name) { return g_Fonts.Find(name); }

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  auto font = std::make_unique<CFont>();
  // A file that cannot be read as a font makes none (the reason is on the console).
  if (!font->InitFromFile(fileName, size, bold, italic, first, last, Font_AntiAlias, Font_DynamicTextureSize))
    return -1;
  return g_Fonts.Append(std::move(font), kNewFontName);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return g_Fonts.Append(SpriteFont(sprite, Consecutive(sprite, first, true), proportional, separation), kNewFontName);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  return g_Fonts.Append(SpriteFont(sprite, Decoded(map), proportional, separation), kNewFontName);
}

int32_t Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return g_Fonts.Put(index, SpriteFont(sprite, Consecutive(sprite, first, false), proportional, separation),
                     kNewFontName)
             ? 1
             : 0;
}

int32_t Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                              int32_t separation) {
  return g_Fonts.Put(index, SpriteFont(sprite, Decoded(map), proportional, separation), kNewFontName) ? 1 : 0;
}

bool Font_Delete(int32_t index) { return g_Fonts.Delete(index); }
