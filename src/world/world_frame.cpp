#include "world/world_frame.h"

#include <cmath>

#include "drawing/sprite.h"
#include "drawing/tilesets.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "rendering/surfaces.h"
#include "world/layers.h"
#include "world/instance.h"
#include "world/room.h"
#include "world/room_draw.h"

void Room_Draw(CGameRoom*) { DrawRoom(); }

namespace {

// The frame count an image index wraps against: 1 for a skeleton sprite, 0
// when the sprite does not exist.
int32_t SpriteFrames(int32_t index) {
  CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  if (!sprite) return 0;
  return sprite->m_kind == CSprite::kSkeleton ? 1 : sprite->m_frameCount;
}

// Advances an image index by its speed (per game frame, or per second at
// the running rate) and wraps it once against the frame count.
void Advance(float& imageIndex, float imageSpeed, int32_t speedType, int32_t sprite, double fps) {
  if (speedType == 1) imageIndex += imageSpeed;
  else if (fps != 0.0) imageIndex += float(imageSpeed / fps);
  float frames = float(SpriteFrames(sprite));
  if (imageIndex >= frames) imageIndex -= frames;
  else if (imageIndex < 0.0f) imageIndex += frames;
}

}  // namespace

void Room_UpdateLayerAnimation(CGameRoom* room) {
  // Layers of instances alone, unscrolled, have nothing to advance.
  if (!room || Layer_AllPlain()) return;
  double fps = Run_FrameTimer.GetFPS();
  for (CRoomLayer* layer = room->m_pFirstLayer; layer; layer = layer->m_pNext) {
    layer->m_xOffset += layer->m_hSpeed;
    layer->m_yOffset += layer->m_vSpeed;
    if (layer->m_instanceCount == layer->m_count) continue;  // nothing here animates
    for (CLayerElement* element = layer->m_pFirst; element; element = element->next) {
      switch (element->kind) {
        case LAYER_ELEMENT_BACKGROUND: {
          CLayerBackground* background = static_cast<CLayerBackgroundElement*>(element)->background;
          if (background)
            Advance(background->imageIndex, background->imageSpeed, background->speedType, background->sprite, fps);
          break;
        }
        case LAYER_ELEMENT_SPRITE: {
          auto* sprite = static_cast<CLayerSpriteElement*>(element);
          Advance(sprite->imageIndex, sprite->imageSpeed, sprite->speedType, sprite->sprite, fps);
          break;
        }
        case LAYER_ELEMENT_TILEMAP: {
          auto* tilemap = static_cast<CLayerTilemapElement*>(element);
          const STileSet* tileset = Background_GetTileSet(tilemap->tileset);
          // A tile set without frames, frame length or running rate keeps its frame.
          if (!tileset || tileset->frames <= 0 || tileset->frameLength <= 0 || fps <= 0.0) break;
          float step = 1000000.0f / (float(tileset->frameLength) * float(fps));
          float frame = std::fmod(tilemap->frame + step, float(tileset->frames));
          if (std::isfinite(frame)) tilemap->frame = frame;
          break;
        }
        case LAYER_ELEMENT_INSTANCE: {
          auto* instance = static_cast<CLayerInstanceElement*>(element);
          // Deactivated instances' elements lie at the layer's end.
          if (instance->instance && instance->instance->m_deactivated) element = nullptr;
          break;
        }
        default: break;
      }
      if (!element) break;
    }
  }
}
