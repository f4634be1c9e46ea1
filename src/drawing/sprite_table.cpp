// The sprite table: every sprite of the running game by id, with its name and
// the name map. Slots of the SPRT chunk come first; ids are slot indexes.
#include <cstring>
#include <memory>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/sprite.h"
#include "foundation/hash_map.h"
#include "runner/game_data.h"

namespace {

std::vector<CSprite*> g_Sprites;
std::vector<std::unique_ptr<char[]>> g_Names;  // parallel to g_Sprites; null for an empty slot
CStringHashMap* g_NameMap = nullptr;

CStringHashMap& NameMap() {
  if (!g_NameMap) g_NameMap = new CStringHashMap(128);
  return *g_NameMap;
}

std::unique_ptr<char[]> CopyName(const char* text) {
  size_t length = std::strlen(text);
  auto copy = std::make_unique<char[]>(length + 1);
  std::memcpy(copy.get(), text, length + 1);
  return copy;
}

void FreeSlots() {
  for (CSprite* sprite : g_Sprites) delete sprite;
  g_Sprites.clear();
  g_Names.clear();
}

}  // namespace

void Sprite_Clear() {
  FreeSlots();
  NameMap().Clear();
}

int32_t Sprite_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "sprite", count)) return 1;
  // A later chunk replaces the table; names of the old slots leave the map first.
  NameMap().Clear();
  FreeSlots();
  g_Sprites.resize(count, nullptr);
  g_Names.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    const char* name = nullptr;
    if (!view.Contains(record, 4) || !view.ReadString(view.U32(record), name)) {
      GameFile_Damaged("Sprite %u lies outside the file", i);
      return 1;
    }
    auto* sprite = new CSprite();
    if (!sprite->LoadFromChunk(view, record)) {
      delete sprite;
      return 1;
    }
    g_Names[i] = CopyName(name ? name : "");
    sprite->m_name = g_Names[i].get();
    sprite->m_index = int32_t(i);
    g_Sprites[i] = sprite;
    NameMap().Insert(g_Names[i].get(), int32_t(i));
  }
  return 1;
}

void Sprite_InitTextures() {}
void Sprite_Shutdown() {}

void Sprite_Free() {
  FreeSlots();
  if (g_NameMap) g_NameMap->Clear();
}

int32_t Sprite_Count() { return int32_t(g_Sprites.size()); }

bool Sprite_Exists(int32_t index) { return index >= 0 && index < Sprite_Count() && g_Sprites[size_t(index)]; }

CSprite* Sprite_Get(int32_t index) {
  return index >= 0 && index < Sprite_Count() ? g_Sprites[size_t(index)] : nullptr;
}

int32_t Sprite_Find(const char* name) {
  if (!name) return -1;
  int32_t* found = NameMap().Find(name);
  return found ? *found : -1;
}

const char* Sprite_GetName(int32_t index) {
  return Sprite_Exists(index) ? g_Names[size_t(index)].get() : "<undefined>";
}
