#include "drawing/background.h"

#include <cstring>
#include <memory>

#include "drawing/drawing_services.h"
#include "foundation/game_file.h"
#include "foundation/resource_slots.h"
#include "foundation/run_globals.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"

namespace {
CResourceSlots<CBackground> g_Backgrounds;
constexpr const char* kNewName = "__newbackground";

// BGND record layout.
constexpr uint32_t kName = 0x00, kTransparent = 0x04, kSmooth = 0x08, kPreload = 0x0C, kPageEntry = 0x10,
                   kVersion = 0x14, kTileFields = 0x18, kFrameTime = 0x38, kTileIds = 0x40;
}  // namespace

int64_t CBackground::GetTexture() const {
  if (!m_pageEntry) return m_texture;
  return TexturePageHandle_Find(m_pageEntry);
}

void CBackground::Reset() {
  m_width = m_height = 0;
  m_transparent = m_smooth = m_preload = false;
  m_pageEntry = nullptr;
  m_texture = -1;
  m_tileSet.tileWidth = m_tileSet.tileHeight = 0;
  m_tileSet.borderX = m_tileSet.borderY = 0;
  m_tileSet.columns = 0;
}

bool CBackground::LoadFromChunk(const SWadView& view, uint32_t record) {
  Reset();
  auto damaged = [&](const char* what) {
    GameFile_Damaged("The background record at %u: %s", record, what);
    return false;
  };
  if (!view.Contains(record, kTileFields)) return damaged("the record does not fit the file");
  const uint32_t entry = view.U32(record + kPageEntry);
  if (entry != 0) {
    if (!view.Contains(entry, kTexturePageEntrySize)) return damaged("the texture-page entry lies outside the file");
    m_pageEntry = view.base + entry;
    const STexturePageEntry fields = TexturePageEntry_Read(m_pageEntry);
    m_width = fields.fullWidth;
    m_height = fields.fullHeight;
  }
  m_transparent = view.U32(record + kTransparent) != 0;
  m_smooth = view.U32(record + kSmooth) != 0;
  m_preload = view.U32(record + kPreload) != 0;
  if (!Run_Version2 || view.U32(record + kVersion) < 2) return true;

  if (!view.Contains(record, kTileIds)) return damaged("the tile fields do not fit the file");
  auto field = [&](uint32_t index) { return int32_t(view.U32(record + kTileFields + 4 * index)); };
  STileSet& set = m_tileSet;
  set.tileWidth = field(0);
  set.tileHeight = field(1);
  set.borderX = field(2);
  set.borderY = field(3);
  set.columns = field(4);
  set.frames = field(5);
  set.tileCount = field(6);
  std::memcpy(&set.frameLength, view.base + record + kFrameTime, 8);
  const uint64_t ids = uint64_t(view.U32(record + kTileFields + 4 * 6)) * view.U32(record + kTileFields + 4 * 5);
  if (!view.Contains(uint64_t(record) + kTileIds, ids * 4)) return damaged("the tile ids do not fit the file");
  set.tileIds = view.base + record + kTileIds;
  return true;
}

void CBackground::CreateColour(int32_t width, int32_t height, uint32_t colour, bool preload) {
  Reset();
  m_preload = preload;
  m_width = width;
  m_height = height;
}

void CBackground::CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preload) {
  CreateColour(width, height, colour1, preload);
}

void CBackground::Assign(const CBackground& source) {
  if (&source == this) return;
  Reset();
  m_width = source.m_width;
  m_height = source.m_height;
  m_transparent = source.m_transparent;
  m_smooth = source.m_smooth;
  m_preload = source.m_preload;
  m_pageEntry = source.m_pageEntry;
}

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

// Textures are made with the drawing: file backgrounds draw from their page
// entries and run-time ones own no pixels yet, so there is nothing to make.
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

int32_t Background_AddEmpty() { return g_Backgrounds.Append(std::make_unique<CBackground>(), kNewName); }

int32_t Background_Add(const char* fileName, bool removeBack, bool smooth, bool preload) { return -1; }

bool Background_Replace(int32_t index, const char* fileName, bool removeBack, bool smooth, bool preload) {
  return false;
}

bool Background_Delete(int32_t index) { return g_Backgrounds.Delete(index); }

int32_t Background_Duplicate(int32_t index) {
  const CBackground* source = g_Backgrounds.Get(index);
  if (!source) return -1;
  auto copy = std::make_unique<CBackground>();
  copy->Assign(*source);
  return g_Backgrounds.Append(std::move(copy), kNewName);
}

bool Background_Assign(int32_t target, int32_t source) {
  const CBackground* from = g_Backgrounds.Get(source);
  if (!from || target < 0 || target >= g_Backgrounds.Count()) return false;
  if (!g_Backgrounds.Exists(target)) g_Backgrounds.Put(target, std::make_unique<CBackground>(), kNewName);
  g_Backgrounds.Get(target)->Assign(*from);
  return true;
}
