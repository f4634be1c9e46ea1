// The sprite drawing built-ins: draw_self and the draw_sprite family.
#include <cmath>
#include <string>

#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "drawing/sprite.h"
#include "foundation/console.h"
#include "rendering/graphics_device.h"
#include "rendering/window_mapping.h"

namespace {

TInstanceDrawValues g_InstanceValues = nullptr;

SInstanceDrawValues ValuesOf(const CGameInstance* instance) {
  SInstanceDrawValues values;
  if (!instance || !g_InstanceValues || !g_InstanceValues(instance, values)) values = SInstanceDrawValues{};
  return values;
}

constexpr uint32_t kWhite = 0xFFFFFF;

// The frame a subimg argument selects: a negative one is the instance's
// image_index rounded down.
int32_t FrameArg(const SDrawArgs& a, const CGameInstance* self) {
  int32_t frame = a.Int(1);
  if (frame < 0) frame = int32_t(std::floor(ValuesOf(self).imageIndex));
  return frame;
}

// The sprite of argument 0, or null after the report.
const CSprite* SpriteArg(const SDrawArgs& a) {
  int32_t index = a.Int(0);
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return nullptr;
  }
  return Sprite_Get(index);
}

// Refuses vector and skeleton sprites for the part and general forms.
bool KindAllowed(const CSprite& sprite, const char* name) {
  if (sprite.m_kind == CSprite::kSkeleton) {
    Error_ShowRuntime((std::string(name) + ": not supported for skeleton based sprites").c_str(), false);
    return false;
  }
  if (sprite.m_kind == CSprite::kVector) {
    Error_ShowRuntime((std::string(name) + ": not supported for vector sprites").c_str(), false);
    return false;
  }
  return true;
}

}  // namespace

void Drawing_SetInstanceDrawValues(TInstanceDrawValues hook) { g_InstanceValues = hook; }

VANTOR_BUILTIN(F_DRAW_Self) {
  SInstanceDrawValues v = ValuesOf(self);
  const CSprite* sprite = Sprite_Get(v.sprite);
  if (!sprite) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return;
  }
  sprite->Draw(int32_t(std::floor(v.imageIndex)), v.blend, v.x, v.y, v.xscale, v.yscale, v.angle, v.alpha);
}

VANTOR_BUILTIN(F_DRAW_Sprite) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a)) sprite->DrawSimple(frame, a.Float(2), a.Float(3));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a))
    sprite->Draw(frame, a.Colour(7), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(8));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Pos) {
  SDrawArgs a{argc, args};
  int32_t index = a.Int(0);
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return;
  }
  const CSprite* sprite = Sprite_Get(index);
  if (!KindAllowed(*sprite, "draw_sprite_pos")) return;
  sprite->DrawPos(a.Int(1), 0xFFFFFFFFu, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                  a.Float(8), a.Float(9), a.Float(10));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Part) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_part")) return;
  sprite->DrawPart(frame, kWhite, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), 1, 1,
                   GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Sprite_Part_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_part_ext")) return;
  sprite->DrawPart(frame, a.Colour(10), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                   a.Float(8), a.Float(9), a.Float(11));
}

VANTOR_BUILTIN(F_DRAW_Sprite_General) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_general")) return;
  sprite->DrawGeneral(frame, a.Colour(11), a.Colour(12), a.Colour(13), a.Colour(14), a.Float(2), a.Float(3),
                      a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9), a.Float(10),
                      a.Float(15));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Stretched) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a))
    sprite->DrawStretched(frame, kWhite, a.Float(2), a.Float(3), a.Float(4), a.Float(5), GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Sprite_Stretched_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a))
    sprite->DrawStretched(frame, a.Colour(6), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(7));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Tiled) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a))
    sprite->DrawTiled(frame, true, true, kWhite, a.Float(2), a.Float(3), 1, 1, GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Sprite_Tiled_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a))
    sprite->DrawTiled(frame, true, true, a.Colour(6), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(7));
}
