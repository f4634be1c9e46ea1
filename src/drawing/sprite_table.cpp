// The sprite table: every sprite of the running game by id, with its name and
// the name map. Slots of the SPRT chunk come first; ids are slot indexes.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/image_download.h"
#include "drawing/sprite.h"
#include "foundation/async_requests.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/hash_map.h"
#include "foundation/memory.h"
#include "foundation/game_file.h"
#include "library/ds_async.h"

namespace {

// Never destroyed: a run that ends without the table's shutdown (the
// headless exit) leaves its sprites reachable, not freed at exit half-way.
std::vector<CSprite*>& g_Sprites = *new std::vector<CSprite*>();
// Parallel to g_Sprites; null for an empty slot.
std::vector<std::unique_ptr<char[]>>& g_Names = *new std::vector<std::unique_ptr<char[]>>();
CStringHashMap* g_NameMap = nullptr;
// Slots whose name another slot already held in the map when they were
// appended (a run-time name a sprite of the game file has too), by name: when
// the slot holding the name goes, the lowest of them takes it over. Empty in
// every game that does not name its sprites so.
std::map<std::string, std::set<int32_t>, std::less<>>& g_Shadowed = *new std::map<std::string, std::set<int32_t>, std::less<>>();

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
  g_Shadowed.clear();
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

namespace {

// Enters a sprite in a new slot under a name; its index.
int32_t AppendSlot(CSprite* sprite, const char* name) {
  int32_t index = Sprite_Count();
  g_Sprites.push_back(sprite);
  g_Names.push_back(CopyName(name));
  sprite->m_name = g_Names.back().get();
  sprite->m_index = index;
  if (!NameMap().Find(g_Names.back().get())) NameMap().Insert(g_Names.back().get(), index);
  else g_Shadowed[name].insert(index);
  return index;
}

std::string NewSpriteName(int32_t index) { return "__newsprite" + std::to_string(index); }

bool IsUrl(const char* name) {
  return name && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

}  // namespace

int32_t Sprite_AddEmpty() { return AppendSlot(new CSprite(), NewSpriteName(Sprite_Count()).c_str()); }

namespace {


bool VectorFile(const std::string& path) {
  size_t dot = path.rfind('.');
  return dot != std::string::npos && strcasecmp(path.c_str() + dot, ".zts") == 0;
}

}  // namespace

namespace {

void (*g_SpriteChanged)(int32_t index) = nullptr;

// What a download fills when it ends.
struct SSpriteDownload {
  int32_t index, frames, xorig, yorig;
  bool precise, transparent, smooth;
};

// The end of a download: the result map, and the image decoded into the
// slot when the transfer gave a body with status 200.
int32_t SpriteDownloadDone(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  auto* d = static_cast<SSpriteDownload*>(context);
  const int32_t count = ImageDownload_Finish(record, d ? d->index : -1, mapIndex);
  const char* url = record->m_URL ? record->m_URL->c_str() : "";
  CSprite* sprite = d ? Sprite_Get(d->index) : nullptr;
  if (sprite && record->m_HttpStatus == 200 && count > 0) {
    if (!sprite->LoadFromImageData(record->m_pBuffer, size_t(count), d->frames, d->precise, d->transparent,
                                   d->smooth, d->xorig, d->yorig, !d->transparent))
      DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", url);
    sprite->m_name = g_Names[size_t(d->index)].get();
    sprite->m_index = d->index;
    if (g_SpriteChanged) g_SpriteChanged(d->index);
  }
  delete d;
  return kImageLoadedEvent;
}

void FreeSpriteDownload(HTTP_REQ_CONTEXT* record) {
  delete static_cast<SSpriteDownload*>(record->m_pContext);
  record->m_pContext = nullptr;
}

void StartSpriteDownload(const char* url, int32_t index, int32_t frames, bool precise, bool transparent,
                         bool smooth, int32_t xorig, int32_t yorig) {
  auto* d = new SSpriteDownload{index, frames, xorig, yorig, precise, transparent, smooth};
  LoadSave_HttpGet(url, SpriteDownloadDone, FreeSpriteDownload, d);
}

}  // namespace

void Sprite_SetChangedHook(void (*hook)(int32_t index)) { g_SpriteChanged = hook; }

int32_t Sprite_Add(const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth, bool preload,
                   int32_t xorig, int32_t yorig) {
  if (!fileName) return -1;
  if (IsUrl(fileName)) {
    // The id at once; the slot stays an empty sprite until the download ends.
    const int32_t index = Sprite_AddEmpty();
    StartSpriteDownload(fileName, index, frames, precise, transparent, smooth, xorig, yorig);
    return index;
  }
  const std::string path = LoadSave_FindRegularFile(fileName);
  if (path.empty()) return -1;
  // The sprite is made first and enters the table (and its name the map)
  // only once it exists.
  auto sprite = std::make_unique<CSprite>();
  const bool loaded = VectorFile(path) ? sprite->LoadSWFFile(path.c_str(), xorig, yorig)
                                      : sprite->LoadFromFile(path.c_str(), frames, precise, transparent, smooth,
                                                             preload, xorig, yorig, !transparent);
  if (!loaded) return -1;
  return AppendSlot(sprite.release(), NewSpriteName(Sprite_Count()).c_str());
}

namespace {

// Loads a file (found as Sprite_Add finds it) into slot index of the table,
// a new sprite when the slot is empty; the loader's answer, false when the
// file is missing or a vector file.
bool ReplaceFromFile(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth,
                     bool preload, int32_t xorig, int32_t yorig, bool keepAlpha) {
  const std::string path = LoadSave_FindRegularFile(fileName);
  if (path.empty() || VectorFile(path)) return false;
  CSprite* sprite = g_Sprites[size_t(index)];
  if (!sprite) {
    sprite = g_Sprites[size_t(index)] = new CSprite();
    g_Names[size_t(index)] = CopyName(NewSpriteName(index).c_str());
    NameMap().Insert(g_Names[size_t(index)].get(), index);
  }
  const bool done =
      sprite->LoadFromFile(path.c_str(), frames, precise, transparent, smooth, preload, xorig, yorig, keepAlpha);
  sprite->m_name = g_Names[size_t(index)].get();
  sprite->m_index = index;
  return done;
}

}  // namespace

bool Sprite_Replace(int32_t index, const char* fileName, int32_t frames, bool precise, bool transparent, bool smooth,
                    bool preload, int32_t xorig, int32_t yorig) {
  if (index < 0 || index >= Sprite_Count() || !fileName) return false;
  if (IsUrl(fileName)) {
    if (!g_Sprites[size_t(index)]) {
      g_Sprites[size_t(index)] = new CSprite();
      g_Names[size_t(index)] = CopyName(NewSpriteName(index).c_str());
      g_Sprites[size_t(index)]->m_name = g_Names[size_t(index)].get();
      g_Sprites[size_t(index)]->m_index = index;
      NameMap().Insert(g_Names[size_t(index)].get(), index);
    }
    StartSpriteDownload(fileName, index, frames, precise, transparent, smooth, xorig, yorig);
    return false;
  }
  return ReplaceFromFile(index, fileName, frames, precise, transparent, smooth, preload, xorig, yorig, !transparent);
}

int32_t Sprite_AddFromPixels(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                             bool smooth, int32_t xorig, int32_t yorig) {
  if (!rgba || width <= 0 || height <= 0) return -1;
  auto sprite = std::make_unique<CSprite>();
  if (!sprite->CreateFromImage(rgba, width, height, frames, precise, false, smooth, xorig, yorig, true)) return -1;
  return AppendSlot(sprite.release(), NewSpriteName(Sprite_Count()).c_str());
}

int32_t Sprite_AddAlpha(const char* fileName, int32_t frames, bool precise, bool preload, int32_t xorig,
                        int32_t yorig) {
  const std::string path = fileName ? LoadSave_FindRegularFile(fileName) : std::string();
  if (path.empty() || VectorFile(path)) return -1;
  auto sprite = std::make_unique<CSprite>();
  if (!sprite->LoadFromFile(path.c_str(), frames, precise, true, false, preload, xorig, yorig, true)) return -1;
  return AppendSlot(sprite.release(), NewSpriteName(Sprite_Count()).c_str());
}

bool Sprite_ReplaceAlpha(int32_t index, const char* fileName, int32_t frames, bool precise, bool preload,
                         int32_t xorig, int32_t yorig) {
  if (index < 0 || index >= Sprite_Count() || !fileName) return false;
  return ReplaceFromFile(index, fileName, frames, precise, true, false, preload, xorig, yorig, true);
}

bool Sprite_Delete(int32_t index) {
  if (!Sprite_Exists(index)) return false;
  const char* name = g_Names[size_t(index)].get();
  // The slot's own entry goes (the map keeps no pointer to the name freed
  // below); a slot that shares the name and has no entry of its own takes it
  // over when no other entry holds it. No walk over the table: ids are never
  // given again, so it holds every sprite ever made.
  const bool entered = NameMap().RemoveSame(name);
  auto shadowed = g_Shadowed.find(std::string_view(name));
  if (shadowed != g_Shadowed.end()) {
    shadowed->second.erase(index);
    if (entered && !NameMap().Find(name) && !shadowed->second.empty()) {
      const int32_t heir = *shadowed->second.begin();
      shadowed->second.erase(shadowed->second.begin());
      NameMap().Insert(g_Names[size_t(heir)].get(), heir);
    }
    if (shadowed->second.empty()) g_Shadowed.erase(shadowed);
  }
  delete g_Sprites[size_t(index)];
  g_Sprites[size_t(index)] = nullptr;
  g_Names[size_t(index)].reset();
  return true;
}

int32_t Sprite_Duplicate(int32_t index) {
  if (!Sprite_Exists(index)) return -1;
  auto copy = std::make_unique<CSprite>();
  if (!copy->Assign(*g_Sprites[size_t(index)])) return -1;
  // Frames on the game file's pages become bitmaps of the copy's own, so
  // the editing built-ins apply to it.
  bool outOfRoom = false;
  if (copy->m_bitmaps.empty()) {
    if (copy->CreateBitmapsFromTextures(&outOfRoom)) {
      if (!copy->OwnPagesFromBitmaps()) return -1;
    } else if (outOfRoom) {
      return -1;
    }
  }
  return AppendSlot(copy.release(), NewSpriteName(Sprite_Count()).c_str());
}

bool Sprite_Assign(int32_t target, int32_t source) {
  if (!Sprite_Exists(target) || !Sprite_Exists(source)) return false;
  if (target == source) return true;
  CSprite* to = g_Sprites[size_t(target)];
  const char* name = to->m_name;
  to->Assign(*g_Sprites[size_t(source)]);
  to->m_name = name;
  to->m_index = target;
  return true;
}
