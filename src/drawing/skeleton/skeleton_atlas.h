// Texture atlases of skeletons: pages (an image each) and named regions on
// them. The text form, one page after another, a blank line between pages:
//
//   hero.png               the page's image name
//   size: 64, 64           page fields: "key: value" lines before the first region
//   format: RGBA8888       (other page fields are read past)
//   head                   a region's name: a line without ':'
//     rotate: false        region fields, one "key: value" a line
//     xy: 0, 0             its place on the page
//     size: 32, 16         its size on the page
//     orig: 32, 16         its size before whitespace was stripped
//     offset: 0, 0         where the stripped part sits in the original
//     index: -1
//
// A page's texture comes from a host hook given its name, which may fill the
// page's size; its release goes through the other hook. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace skeleton {

struct AtlasPage {
  std::string name;
  int32_t width = 0, height = 0;
  // The host's texture for the page (the engine's texture id), -1 for none.
  int32_t rendererObject = -1;
};

struct AtlasRegion {
  std::string name;
  AtlasPage* page = nullptr;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
  int32_t index = -1;
  bool rotate = false;
  float u = 0, v = 0, u2 = 1, v2 = 1;  // texture coordinates on the page
};

// The host's page hooks. create makes the page's texture from the image at
// path (the page name after the atlas's directory) and may set the page's
// size; dispose releases it. Unset: pages get no texture.
struct SAtlasPageHooks {
  void (*create)(AtlasPage* page, const char* path) = nullptr;
  void (*dispose)(AtlasPage* page) = nullptr;
};
void Atlas_SetPageHooks(const SAtlasPageHooks& hooks);

class Atlas {
 public:
  // Parses length bytes of atlas text (no terminator needed); pages get
  // their textures through the create hook with directory + page name.
  // Null, with error set, when the text is not an atlas.
  static std::unique_ptr<Atlas> Create(const char* text, size_t length, const char* directory, std::string& error);
  // One page holding one region, for attachments made from a picture the
  // host already has as the texture rendererObject; no hook is called.
  static std::unique_ptr<Atlas> CreateSingle(const char* name, int32_t rendererObject, int32_t pageWidth,
                                             int32_t pageHeight, int32_t x, int32_t y, int32_t width,
                                             int32_t height);
  // Calls the dispose hook for every page.
  ~Atlas();
  Atlas(const Atlas&) = delete;
  Atlas& operator=(const Atlas&) = delete;

  AtlasRegion* FindRegion(const std::string& name) const;
  const std::vector<std::unique_ptr<AtlasPage>>& Pages() const { return m_pages; }
  const std::vector<std::unique_ptr<AtlasRegion>>& Regions() const { return m_regions; }

 private:
  Atlas() = default;
  std::vector<std::unique_ptr<AtlasPage>> m_pages;
  std::vector<std::unique_ptr<AtlasRegion>> m_regions;
};

}  // namespace skeleton
