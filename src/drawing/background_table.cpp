// The background table: every background of the running game by id, with its
// name. Slots of the BGND chunk come first; backgrounds made at run time are
// appended and a deleted slot is never reused.
#include <algorithm>
#include <memory>
#include <string>

#include "drawing/background.h"
#include "drawing/drawing_services.h"
#include "drawing/image_download.h"
#include "foundation/async_requests.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/game_file.h"
#include "foundation/resource_slots.h"
#include "library/ds_async.h"

namespace {

// Never destroyed: a run that ends without the table's shutdown (the
// headless exit) leaves its backgrounds reachable, not freed at exit half-way.
CResourceSlots<CBackground>& g_Backgrounds = *new CResourceSlots<CBackground>();
constexpr const char* kNewBackgroundName = "__newbackground";
constexpr uint32_t kName = 0x00;


// The slot's background, a new empty one put there when the slot is empty.
CBackground* SlotBackground(int32_t index) {
  if (!g_Backgrounds.Exists(index)) g_Backgrounds.Put(index, std::make_unique<CBackground>(), kNewBackgroundName);
  return g_Backgrounds.Get(index);
}

// What a download fills when it ends.
struct SDownload {
  int32_t index;
  bool transparent, smooth, preload;
};

// The end of a download: the result map, and the image decoded into the slot
// when the transfer gave a body with status 200 and the slot still exists.
int32_t DownloadDone(HTTP_REQ_CONTEXT* record, void* context, int32_t* mapIndex) {
  auto* d = static_cast<SDownload*>(context);
  const int32_t count = ImageDownload_Finish(record, d ? d->index : -1, mapIndex);
  const char* url = record->m_URL ? record->m_URL->c_str() : "";
  CBackground* background = d ? g_Backgrounds.Get(d->index) : nullptr;
  if (background && record->m_HttpStatus == 200 && count > 0)
    background->LoadFromData(url, record->m_pBuffer, size_t(count), d->transparent, d->smooth, d->preload,
                             !d->transparent);
  delete d;
  return kImageLoadedEvent;
}

void DownloadCleanup(HTTP_REQ_CONTEXT* record) {
  delete static_cast<SDownload*>(record->m_pContext);
  record->m_pContext = nullptr;
}

void StartDownload(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
  LoadSave_HttpGet(url, DownloadDone, DownloadCleanup, new SDownload{index, transparent, smooth, preload});
}

// A file into a new slot with the flags given; -1 when the file is nowhere.
int32_t AddFile(const char* fileName, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  if (!fileName) return -1;
  const std::string path = LoadSave_FindRegularFile(fileName);
  if (path.empty()) return -1;
  const int32_t index = Background_AddEmpty();
  g_Backgrounds.Get(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, keepAlpha);
  return index;
}

bool ReplaceFile(int32_t index, const char* fileName, bool transparent, bool smooth, bool preload, bool keepAlpha) {
  if (index < 0 || index >= g_Backgrounds.Count() || !fileName) return false;
  const std::string path = LoadSave_FindRegularFile(fileName);
  if (path.empty()) return false;
  return SlotBackground(index)->LoadFromFile(path.c_str(), transparent, smooth, preload, keepAlpha);
}

}  // namespace

void Background_Clear() { g_Backgrounds.Clear(); }

int32_t Background_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  const uint32_t offset = uint32_t(chunk - file);
  uint32_t count;
  if (!Wad_ReadPointerList(view, offset, size, "background", count)) return 1;
  g_Backgrounds.Reset(int32_t(count));
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    const char* name = nullptr;
    if (!view.Contains(record, 4) || !view.ReadString(view.U32(record + kName), name)) {
      GameFile_Damaged("Background %u lies outside the file", i);
      return 1;
    }
    auto background = std::make_unique<CBackground>();
    if (!background->LoadFromChunk(view, record)) return 1;
    g_Backgrounds.Set(int32_t(i), std::move(background), name ? name : "");
  }
  return 1;
}

// Textures are made with the backgrounds: file backgrounds draw from their
// page entries and run-time ones make theirs when they get pixels.
void Background_InitTextures() {}
void Background_Free() { g_Backgrounds.Clear(); }

int32_t Background_Count() { return g_Backgrounds.Count(); }
bool Background_Exists(int32_t index) { return g_Backgrounds.Exists(index); }
CBackground* Background_Get(int32_t index) { return g_Backgrounds.Get(index); }
const char* Background_GetName(int32_t index) { return g_Backgrounds.Name(index); }
int32_t Background_Find(const char* name) { return g_Backgrounds.Find(name); }

bool Background_GetSize(int32_t index, int32_t& width, int32_t& height) {
  const CBackground* background = g_Backgrounds.Get(index);
  if (!background) return false;
  width = background->m_width;
  height = background->m_height;
  return true;
}

int32_t Background_AddEmpty() { return g_Backgrounds.Append(std::make_unique<CBackground>(), kNewBackgroundName); }

int32_t Background_Add(const char* fileName, bool removeBack, bool smooth, bool preload) {
  if (!fileName) return -1;
  if (Resource_IsUrl(fileName)) {
    const int32_t index = Background_AddEmpty();
    StartDownload(fileName, index, removeBack, smooth, preload);
    return index;
  }
  return AddFile(fileName, removeBack, smooth, preload, !removeBack);
}

bool Background_Replace(int32_t index, const char* fileName, bool removeBack, bool smooth, bool preload) {
  if (index < 0 || index >= g_Backgrounds.Count() || !fileName) return false;
  if (Resource_IsUrl(fileName)) {
    SlotBackground(index);
    StartDownload(fileName, index, removeBack, smooth, preload);
    return false;
  }
  return ReplaceFile(index, fileName, removeBack, smooth, preload, !removeBack);
}

int32_t Background_AddAlpha(const char* fileName, bool preload) {
  return AddFile(fileName, true, false, preload, true);
}

bool Background_ReplaceAlpha(int32_t index, const char* fileName, bool preload) {
  return ReplaceFile(index, fileName, true, false, preload, true);
}

bool Background_Delete(int32_t index) { return g_Backgrounds.Delete(index); }

int32_t Background_Duplicate(int32_t index) {
  const CBackground* source = g_Backgrounds.Get(index);
  if (!source) return -1;
  auto copy = std::make_unique<CBackground>();
  if (copy->Assign(*source)) {
    bool outOfRoom = false;
    if (!copy->CreateBitmapFromTexture(&outOfRoom) && outOfRoom) copy = std::make_unique<CBackground>();
  }
  return g_Backgrounds.Append(std::move(copy), kNewBackgroundName);
}

bool Background_Assign(int32_t target, int32_t source) {
  const CBackground* from = g_Backgrounds.Get(source);
  if (!from || target < 0 || target >= g_Backgrounds.Count()) return false;
  SlotBackground(target)->Assign(*from);
  return true;
}
