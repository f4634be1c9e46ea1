#include "drawing/font.h"

#include <algorithm>
#include <memory>

#include "drawing/drawing_services.h"
#include "foundation/resource_slots.h"
#include "drawing/sprite.h"
#include "foundation/file_layer.h"
#include "foundation/text.h"

bool Font_AntiAlias = true;
int32_t Font_DynamicTextureSize = 1024;

namespace {

CResourceSlots<CFont> g_Fonts;
constexpr const char* kNewName = "__newfont";

std::unique_ptr<CFont> SpriteFont(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  auto font = std::make_unique<CFont>();
  const CSprite* frames = Sprite_Get(sprite);
  int32_t count = frames ? frames->m_frameCount : 0;
  font->m_sprite = sprite;
  font->m_first = first;
  font->m_last = first + std::max(count, 1) - 1;
  font->m_size = frames ? frames->m_height : 0;
  font->m_proportional = proportional;
  font->m_separation = separation;
  return font;
}

std::unique_ptr<CFont> SpriteFontExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  auto font = SpriteFont(sprite, 0, proportional, separation);
  int32_t lowest = 0, highest = 0;
  bool any = false;
  for (const char* p = map ? map : ""; *p;) {
    int32_t code = int32_t(UTF8_Decode(p));
    if (!any || code < lowest) lowest = code;
    if (!any || code > highest) highest = code;
    any = true;
  }
  font->m_first = lowest;
  font->m_last = highest;
  return font;
}

}  // namespace

void Font_Init() { g_Fonts.Clear(); }
int32_t Font_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
void Font_InitTextures() {}
void Font_Free() { g_Fonts.Clear(); }

int32_t Font_Count() { return g_Fonts.Count(); }
bool Font_Exists(int32_t index) { return g_Fonts.Exists(index); }
CFont* Font_Get(int32_t index) { return g_Fonts.Get(index); }
const char* Font_GetName(int32_t index) { return g_Fonts.Name(index); }
int32_t Font_Find(const char* name) { return g_Fonts.Find(name); }

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
  // The name is mapped into the save area or the bundle; one leading
  // elsewhere maps to nothing and is not found.
  if (!fileName || !(LoadSave_SaveFileExists(fileName) || LoadSave_BundleFileExists(fileName))) return -1;
  auto font = std::make_unique<CFont>();
  font->m_faceName = File_ExtractName(fileName);
  font->m_size = size;
  font->m_bold = bold;
  font->m_italic = italic;
  font->m_first = first;
  font->m_last = last;
  font->m_antiAlias = Font_AntiAlias;
  return g_Fonts.Append(std::move(font), kNewName);
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return g_Fonts.Append(SpriteFont(sprite, first, proportional, separation), kNewName);
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* map, bool proportional, int32_t separation) {
  return g_Fonts.Append(SpriteFontExt(sprite, map, proportional, separation), kNewName);
}

int32_t Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
  return g_Fonts.Put(index, SpriteFont(sprite, first, proportional, separation), kNewName) ? 1 : 0;
}

int32_t Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* map, bool proportional,
                              int32_t separation) {
  return g_Fonts.Put(index, SpriteFontExt(sprite, map, proportional, separation), kNewName) ? 1 : 0;
}

bool Font_Delete(int32_t index) { return g_Fonts.Delete(index); }
