// The skeleton data a skeleton sprite owns: its atlas (with the page
// textures), the reader made over it and the skeleton data it read. Made from
// a sprite record of the game file (texts scrambled, the page picture
// embedded as PNG) or from a ".json" file with its ".atlas" beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton/skeleton_data.h"
#include "drawing/skeleton/skeleton_json.h"

class CGameInstance;
class CSkeletonInstance;

class CSkeletonSprite {
 public:
  // From a record's data: jsonLength bytes of scrambled JSON, atlasLength of
  // scrambled atlas text, then pngLength bytes of the page's PNG (shown as
  // pageWidth x pageHeight). The data itself is left as it is. Never null;
  // IsValid tells whether it loaded.
  static std::unique_ptr<CSkeletonSprite> CreateFromData(const uint8_t* data, uint32_t jsonLength,
                                                         uint32_t atlasLength, uint32_t pngLength, int32_t pageWidth,
                                                         int32_t pageHeight);
  // From "<dir>/<base>.json" and "<dir>/<base>.atlas" (save area first, then
  // the bundle). Never null; IsValid tells whether it loaded.
  static std::unique_ptr<CSkeletonSprite> CreateFromFile(const char* path);

  CSkeletonSprite() = default;
  ~CSkeletonSprite();
  CSkeletonSprite(const CSkeletonSprite&) = delete;
  CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

  bool InitFromFile(const char* path);
  bool Load(const char* baseName, const char* directory);
  bool IsValid() const { return m_json && m_data && m_atlas; }

  // Drawing (skeleton_draw.cpp). Draw is a kind-2 sprite's drawing: the
  // skeleton of the instance being drawn, posed with its events, else a
  // short-lived one. Names may be null (the first animation, the default skin).
  void Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
            float alpha) const;
  void DrawAnimation(const char* animation, const char* skin, int32_t frame, uint32_t colour, CGameInstance* instance,
                     float x, float y, float xscale, float yscale, float angle, float alpha) const;
  void DrawTime(const char* animation, const char* skin, uint32_t colour, float time, float x, float y, float xscale,
                float yscale, float angle, float alpha) const;
  void DrawInstanceCopy(const CSkeletonInstance& source, const char* animation, const char* skin, uint32_t colour,
                        float frame, float x, float y, float xscale, float yscale, float angle, float alpha) const;
  void DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                     float angle) const;
  // Appended to a ds_list (by id): the animation names, the skin names, and
  // per slot a new ds_map of "name", "bone" and "attachment" ("(none)").
  void ListAnimations(int32_t list) const;
  void ListSkins(int32_t list) const;
  void SlotData(int32_t list) const;

  std::unique_ptr<skeleton::SkeletonJson> m_json;
  std::unique_ptr<skeleton::SkeletonData> m_data;
  std::unique_ptr<skeleton::Atlas> m_atlas;
};

// The key stream of the texts inside sprite records: each byte is stored as
// the text's byte plus the key byte (modulo 256); the key starts at a fixed
// seed for each text and advances one step a byte. In place, nothing
// allocated. The writer of game files scrambles with the same key.
void SkeletonText_Scramble(uint8_t* bytes, size_t length);
void SkeletonText_Unscramble(uint8_t* bytes, size_t length);

// The atlas page texture hooks and the reader's error line ("Spine Error:%s").
void SkeletonAnimation_CreatePageTexture(skeleton::AtlasPage* page, const char* path);
void SkeletonAnimation_DisposePageTexture(skeleton::AtlasPage* page);
void Spine_ErrorHook(const char* message);

// Registers the hooks above with the skeleton kit and the skeleton loaders
// with the sprites.
void SkeletonSprite_RegisterHooks();
