#include "drawing/skeleton_sprite.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "drawing/sprite.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/image_room.h"
#include "foundation/memory.h"
#include "rendering/image_decode.h"
#include "rendering/texture_table.h"

namespace {

// The embedded page of the record being built (null when none): read only
// while that record's atlas is made.
const uint8_t* g_EmbeddedPage = nullptr;
size_t g_EmbeddedPageSize = 0;
int32_t g_EmbeddedPageWidth = 0, g_EmbeddedPageHeight = 0;
// Set only while a skeleton sprite's own atlas is disposed: the atlases made
// for run-time attachments keep the textures they borrow.
bool g_Disposing = false;

// Every page texture the hook made: the pages that use it (the pages of one
// atlas that name the same image share its texture) and the image room it
// holds, given back with the texture when its last page is disposed.
struct SPageTexture {
  int32_t pages = 0;
  uint64_t room = 0;
};
std::map<int32_t, SPageTexture> g_PageTextures;

// While an atlas of a skeleton sprite is read: the pages made so far by the
// image they were made from (the embedded page is the empty name), so that
// an image named again is read once. A page that could not be made is kept
// too (-1): it is not read again either.
struct SMadePage {
  int32_t texture = -1;
  int32_t width = 0, height = 0;
};
std::map<std::string, SMadePage> g_MadePages;
bool g_Reading = false;

// Reads an atlas with its pages made through the hooks above; pages made
// for an atlas that is not kept are freed with it.
std::unique_ptr<skeleton::Atlas> ReadAtlas(const char* text, size_t length, std::string& error) {
  g_MadePages.clear();
  g_Reading = true;
  std::unique_ptr<skeleton::Atlas> atlas = skeleton::Atlas::Create(text, length, "", error);
  g_Reading = false;
  g_MadePages.clear();
  return atlas;
}

// Frees an atlas a sprite owned, with its pages' textures and image room.
void DropAtlas(std::unique_ptr<skeleton::Atlas>& atlas) {
  g_Disposing = true;
  atlas.reset();
  g_Disposing = false;
}

constexpr uint8_t kKeySeed = 0xA7;
inline uint8_t NextKey(uint8_t key) { return uint8_t(key * 37 + 101); }

// A file from the save area, else the bundle; empty when in neither.
bool ReadWhole(const std::string& name, std::vector<uint8_t>& out) {
  int64_t length = 0;
  uint8_t* bytes = LoadSave_ReadFoundFile(name.c_str(), &length);
  if (!bytes) return false;
  out.assign(bytes, bytes + (length > 0 ? length : 0));
  MemoryManager::Free(bytes);
  return true;
}

void* LoadSkeletonFile(const char* path) {
  std::unique_ptr<CSkeletonSprite> skeleton = CSkeletonSprite::CreateFromFile(path);
  return skeleton->IsValid() ? skeleton.release() : nullptr;
}

void FreeSkeleton(void* skeleton) { delete static_cast<CSkeletonSprite*>(skeleton); }

void* CreateSkeleton(const uint8_t* json, uint32_t jsonLength, const uint8_t*, uint32_t atlasLength, const uint8_t*,
                     uint32_t pngLength, int32_t pageWidth, int32_t pageHeight) {
  // The three blocks lie back to back from json.
  std::unique_ptr<CSkeletonSprite> skeleton =
      CSkeletonSprite::CreateFromData(json, jsonLength, atlasLength, pngLength, pageWidth, pageHeight);
  return skeleton->IsValid() ? skeleton.release() : nullptr;
}

}  // namespace

void SkeletonText_Scramble(uint8_t* bytes, size_t length) {
  uint8_t key = kKeySeed;
  for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] + key);
}

void SkeletonText_Unscramble(uint8_t* bytes, size_t length) {
  uint8_t key = kKeySeed;
  for (size_t i = 0; i < length; ++i, key = NextKey(key)) bytes[i] = uint8_t(bytes[i] - key);
}

std::unique_ptr<CSkeletonSprite> CSkeletonSprite::CreateFromData(const uint8_t* data, uint32_t jsonLength,
                                                                 uint32_t atlasLength, uint32_t pngLength,
                                                                 int32_t pageWidth, int32_t pageHeight) {
  auto sprite = std::make_unique<CSkeletonSprite>();
  if (!data) return sprite;
  g_EmbeddedPage = data + jsonLength + atlasLength;
  g_EmbeddedPageSize = pngLength;
  g_EmbeddedPageWidth = pageWidth;
  g_EmbeddedPageHeight = pageHeight;
  // The texts are unscrambled into copies of their own: the game file stays
  // as it is, and the JSON text gets the terminator the reader needs (the
  // atlas bytes follow it in the record).
  std::string json(reinterpret_cast<const char*>(data), jsonLength);
  std::string atlas(reinterpret_cast<const char*>(data) + jsonLength, atlasLength);
  SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
  SkeletonText_Unscramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
  std::string error;
  sprite->m_atlas = ReadAtlas(atlas.data(), atlas.size(), error);
  g_EmbeddedPage = nullptr;
  if (!sprite->m_atlas) {
    Spine_ErrorHook(error.c_str());
    return sprite;
  }
  for (const auto& page : sprite->m_atlas->Pages()) {
    if (page->rendererObject < 0) {
      DebugConsole->Output("Error: %s\n", ("Page image not loaded: " + page->name).c_str());
      return sprite;  // its destruction frees the pages that were made
    }
  }
  sprite->m_json = std::make_unique<skeleton::SkeletonJson>(sprite->m_atlas.get());
  sprite->m_data = sprite->m_json->ReadSkeletonData(json.c_str());
  if (!sprite->m_data) DebugConsole->Output("Error: %s\n", sprite->m_json->Error().c_str());
  return sprite;
}

std::unique_ptr<CSkeletonSprite> CSkeletonSprite::CreateFromFile(const char* path) {
  auto sprite = std::make_unique<CSkeletonSprite>();
  sprite->InitFromFile(path);
  return sprite;
}

bool CSkeletonSprite::InitFromFile(const char* path) {
  m_data.reset();
  m_json.reset();
  DropAtlas(m_atlas);
  g_EmbeddedPage = nullptr;
  if (!path) return false;
  const std::string text = path;
  const size_t dot = text.rfind('.');
  const size_t separator = text.find_last_of("/\\");
  const size_t baseStart = separator == std::string::npos ? 0 : separator + 1;
  const size_t baseEnd = dot == std::string::npos || dot < baseStart ? text.size() : dot;
  const std::string directory = text.substr(0, baseStart);
  const std::string base = text.substr(baseStart, baseEnd - baseStart);
  return Load(base.c_str(), directory.c_str());
}

bool CSkeletonSprite::Load(const char* baseName, const char* directory) {
  const std::string stem = std::string(directory ? directory : "") + (baseName ? baseName : "");
  std::vector<uint8_t> atlasText, jsonText;
  const bool haveAtlas = ReadWhole(stem + ".atlas", atlasText);
  const bool haveJson = ReadWhole(stem + ".json", jsonText);
  if (!haveAtlas || !haveJson) return false;
  std::string error;
  // Pages are looked up by their names alone.
  auto atlas = ReadAtlas(reinterpret_cast<const char*>(atlasText.data()), atlasText.size(), error);
  if (!atlas) {
    Spine_ErrorHook(error.c_str());
    DebugConsole->Output("Error: %s\n", error.c_str());
    return false;
  }
  if (!atlas->Regions().empty()) {
    const skeleton::AtlasRegion& r = *atlas->Regions().front();
    DebugConsole->Output("First region name: %s, x: %d, y: %d\n", r.name.c_str(), r.x, r.y);
  }
  if (!atlas->Pages().empty()) {
    const skeleton::AtlasPage& p = *atlas->Pages().front();
    DebugConsole->Output("First page name: %s, size: %d, %d\n", p.name.c_str(), p.width, p.height);
  }
  for (const auto& page : atlas->Pages()) {
    if (page->rendererObject < 0) {
      DebugConsole->Output("Error: %s\n", ("Page image not loaded: " + page->name).c_str());
      DropAtlas(atlas);  // the pages made so far are this sprite's own
      return false;
    }
  }
  m_atlas = std::move(atlas);
  m_json = std::make_unique<skeleton::SkeletonJson>(m_atlas.get());
  jsonText.push_back(0);
  m_data = m_json->ReadSkeletonData(reinterpret_cast<const char*>(jsonText.data()));
  if (!m_data) {
    DebugConsole->Output("Error: %s\n", m_json->Error().c_str());
    return false;
  }
  if (m_data->defaultSkin) DebugConsole->Output("Default skin name: %s\n", m_data->defaultSkin->Name().c_str());
  return true;
}

CSkeletonSprite::~CSkeletonSprite() {
  m_data.reset();
  m_json.reset();
  DropAtlas(m_atlas);
}

namespace {

// The texture of a page image of width x height (decoded as pixels), with
// the image room it takes; -1, nothing held, when the room refuses it (the
// console says so) or the data is no image.
int32_t MakePageTexture(const uint8_t* data, size_t size, int32_t& width, int32_t& height) {
  // The room is taken before anything is decoded (data that is no PNG is
  // left to the decoder to say so).
  uint64_t room = 0;
  if (PNG_IsPng(data, size)) {
    int32_t headerWidth = 0, headerHeight = 0;
    if (!PNG_GetSize(data, size, headerWidth, headerHeight)) return -1;
    room = ImageRoom_ForImage(headerWidth, headerHeight);
    if (!ImageRoom_Take(room)) {
      DebugConsole->Output("Out of memory for a skeleton page of %d x %d\n", headerWidth, headerHeight);
      return -1;
    }
  }
  uint8_t* pixels = PNG_Decode(data, size, width, height, false);
  if (!pixels) {
    ImageRoom_Give(room);
    return -1;
  }
  const int32_t texture =
      Texture_CreateFromMemory(width, height, pixels, uint32_t(uint64_t(width) * uint64_t(height) * 4));
  PNG_FreeDecoded();
  g_PageTextures[texture] = {1, room};
  return texture;
}

}  // namespace

void SkeletonAnimation_CreatePageTexture(skeleton::AtlasPage* page, const char* path) {
  if (!page) return;
  // Every page of an atlas that has an embedded page shows that image.
  const std::string key = g_EmbeddedPage ? std::string() : std::string(path ? path : "");
  if (g_Reading) {
    const auto made = g_MadePages.find(key);
    if (made != g_MadePages.end()) {
      page->rendererObject = made->second.texture;
      if (page->rendererObject < 0) return;
      page->width = made->second.width;
      page->height = made->second.height;
      ++g_PageTextures[page->rendererObject].pages;
      return;
    }
  }
  int32_t width = 0, height = 0;
  if (g_EmbeddedPage) {
    page->rendererObject = MakePageTexture(g_EmbeddedPage, g_EmbeddedPageSize, width, height);
    if (page->rendererObject >= 0) {
      page->width = g_EmbeddedPageWidth;
      page->height = g_EmbeddedPageHeight;
    }
  } else {
    std::vector<uint8_t> file;
    if (path && ReadWhole(path, file) && !file.empty()) {
      page->rendererObject = MakePageTexture(file.data(), file.size(), width, height);
      if (page->rendererObject >= 0) {
        page->width = width;
        page->height = height;
      }
    }
  }
  if (g_Reading) g_MadePages[key] = {page->rendererObject, page->width, page->height};
}

void SkeletonAnimation_DisposePageTexture(skeleton::AtlasPage* page) {
  if (!page || page->rendererObject < 0 || !(g_Disposing || g_Reading)) return;
  const int32_t texture = page->rendererObject;
  page->rendererObject = -1;
  const auto use = g_PageTextures.find(texture);
  if (use == g_PageTextures.end()) {
    Texture_Free(texture);
    return;
  }
  if (--use->second.pages > 0) return;
  ImageRoom_Give(use->second.room);
  g_PageTextures.erase(use);
  Texture_Free(texture);
}

void Spine_ErrorHook(const char* message) { DebugConsole->Output("Spine Error:%s\n", message ? message : ""); }

void SkeletonSprite_RegisterHooks() {
  skeleton::Atlas_SetPageHooks({SkeletonAnimation_CreatePageTexture, SkeletonAnimation_DisposePageTexture});
  skeleton::SkeletonJson_SetErrorHook(Spine_ErrorHook);
  SSpriteKindHooks hooks = Sprite_GetKindHooks();
  hooks.loadSkeletonFile = LoadSkeletonFile;
  hooks.freeSkeleton = FreeSkeleton;
  hooks.createSkeleton = CreateSkeleton;
  Sprite_SetKindHooks(hooks);
}
