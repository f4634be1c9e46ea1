// The sprite and background drawing built-ins: draw_self, the draw_sprite
// and draw_background families and the vector-shape forms.
#include <cmath>
#include <string>

#include "drawing/background.h"
#include "drawing/drawing_args.h"
#include "drawing/graphic_functions.h"
#include "drawing/sprite.h"
#include "drawing/value_results.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "rendering/graphics_device.h"
#include "rendering/window_mapping.h"

namespace {

// Stays null until Drawing_SetInstanceDrawValues is called, so ValuesOf tests it before calling.
TInstanceDrawValues g_InstanceValues = nullptr;

// Falls back to a default SInstanceDrawValues when there is no instance, no hook, or the hook
// answers false. The reset after a refusal also drops whatever the hook had already written.
SInstanceDrawValues ValuesOf(const CGameInstance* instance) {
  SInstanceDrawValues values;
  if (!instance || !g_InstanceValues || !g_InstanceValues(instance, values)) values = SInstanceDrawValues{};
  return values;
}

// The frame a subimg argument selects: a negative one is the instance's
// image_index rounded down.
int32_t FrameArg(const SDrawArgs& a, const CGameInstance* self) {
  // Argument 1 must be the subimg, so the background forms, which have none, cannot use this.
  // Rounding down differs from a plain cast below zero: an image_index of -0.5 gives -1, which
  // FrameOf wraps to the last frame, where a cast would give frame 0.
  int32_t frame = a.Int(1);
  if (frame < 0) frame = int32_t(std::floor(ValuesOf(self).imageIndex));
  return frame;
}

// The sprite of argument 0, or null after the report.
const CSprite* SpriteArg(const SDrawArgs& a) {
  // The error is reported here, so callers only have to stop on null and must not report it again.
  int32_t index = a.Int(0);
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return nullptr;
  }
  return Sprite_Get(index);
}

// Refuses vector and skeleton sprites for the part and general forms.
bool KindAllowed(const CSprite& sprite, const char* name) {
  // The name is the script function's own and becomes the prefix of the message, so each caller
  // passes the one its users typed. Bitmap sprites pass without a message.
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

// The running room's area, the tiling area of the tiled forms.
struct SArea {
  float width = 0, height = 0;
};
// Asked anew on each call, so the tiled forms follow the current room size.
SArea RoomArea() {
  int32_t width = 0, height = 0;
  Window_GetRoomSize(&width, &height);
  return SArea{float(width), float(height)};
}

}  // namespace

// Replaces the earlier hook. Passing null puts every built-in here back on the default values.
void Drawing_SetInstanceDrawValues(TInstanceDrawValues hook) { g_InstanceValues = hook; }

// Names the instance whose sprite is being drawn, for code reached from inside CSprite::Draw. In
// this file only F_DRAW_Self sets it; the other forms draw without touching it.
const CGameInstance* CurrentSpriteInstance = nullptr;

// Reads no script arguments: sprite, frame, position, scale, angle, blend and alpha all come from
// the instance through ValuesOf. With no usable instance the default sprite number is looked up
// like any other, and a null answer ends in the report.
VANTOR_BUILTIN(F_DRAW_Self) {
  SInstanceDrawValues v = ValuesOf(self);
  const CSprite* sprite = Sprite_Get(v.sprite);
  if (!sprite) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return;
  }
  // Set just round the draw and cleared straight after, so that later draws do not see this
  // instance as theirs.
  CurrentSpriteInstance = self;
  sprite->Draw(int32_t(std::floor(v.imageIndex)), v.blend, v.x, v.y, v.xscale, v.yscale, v.angle, v.alpha);
  CurrentSpriteInstance = nullptr;
}

VANTOR_BUILTIN(F_DRAW_Sprite) {
  SDrawArgs a{argc, args};
  // The frame is read before the sprite is checked, so argument 1 is converted even when argument
  // 0 names no sprite. The other forms that use FrameArg keep the same order.
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a)) sprite->DrawSimple(frame, a.Float(2), a.Float(3));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  // The script order differs from the order Draw takes: the colour is argument 7, after the angle,
  // but goes second in the call.
  if (const CSprite* sprite = SpriteArg(a))
    sprite->Draw(frame, a.Colour(7), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(8));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Pos) {
  SDrawArgs a{argc, args};
  // Checks the sprite itself rather than through SpriteArg, and reads the subimg without FrameArg.
  // A negative subimg is therefore not replaced by image_index: -1 reaches FrameOf and picks the
  // last frame.
  int32_t index = a.Int(0);
  if (!Sprite_Exists(index)) {
    Error_ShowRuntime("Trying to draw non-existing sprite.", false);
    return;
  }
  const CSprite* sprite = Sprite_Get(index);
  if (!KindAllowed(*sprite, "draw_sprite_pos")) return;
  // Arguments 2 to 9 are four corner points in x, y pairs, and 10 is the alpha. There is no colour
  // argument, so white is passed.
  sprite->DrawPos(a.Int(1), 0xFFFFFFFFu, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                  a.Float(8), a.Float(9), a.Float(10));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Part) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  // The null test must come first, since KindAllowed is given a reference. DrawPart would ignore
  // these kinds silently; the check here is what gives the script a message.
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_part")) return;
  sprite->DrawPart(frame, kDrawWhite, a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7), 1, 1,
                   GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Sprite_Part_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_part_ext")) return;
  // The colour and alpha follow the scales, as arguments 10 and 11. The alpha passed is the
  // script's own, not the global one that draw_sprite_part uses.
  sprite->DrawPart(frame, a.Colour(10), a.Float(2), a.Float(3), a.Float(4), a.Float(5), a.Float(6), a.Float(7),
                   a.Float(8), a.Float(9), a.Float(11));
}

VANTOR_BUILTIN(F_DRAW_Sprite_General) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  const CSprite* sprite = SpriteArg(a);
  if (!sprite || !KindAllowed(*sprite, "draw_sprite_general")) return;
  // Arguments 11 to 14 are one colour for each corner, handed on in script order, and 15 is the
  // alpha. Arguments 2 to 5 are the part, 6 and 7 the position, 8 and 9 the scales, 10 the angle
  // in degrees.
  sprite->DrawGeneral(frame, a.Colour(11), a.Colour(12), a.Colour(13), a.Colour(14), a.Float(2), a.Float(3),
                      a.Float(4), a.Float(5), a.Float(6), a.Float(7), a.Float(8), a.Float(9), a.Float(10),
                      a.Float(15));
}

VANTOR_BUILTIN(F_DRAW_Sprite_Stretched) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  // Arguments 4 and 5 are the wanted size, not scales. Skeleton sprites are not refused with a
  // message here: DrawStretched handles vector and bitmap sprites and returns for the rest.
  if (const CSprite* sprite = SpriteArg(a))
    sprite->DrawStretched(frame, kDrawWhite, a.Float(2), a.Float(3), a.Float(4), a.Float(5), GR_GetAlpha());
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
  if (const CSprite* sprite = SpriteArg(a)) {
    // The room's size is asked only once the sprite is known to exist, and bounds the tiling from
    // 0, 0 in both directions.
    const SArea room = RoomArea();
    sprite->DrawTiled(frame, true, true, kDrawWhite, a.Float(2), a.Float(3), 1, 1, 0, 0, room.width, room.height,
                      GR_GetAlpha());
  }
}

VANTOR_BUILTIN(F_DRAW_Sprite_Tiled_Ext) {
  SDrawArgs a{argc, args};
  const int32_t frame = FrameArg(a, self);
  if (const CSprite* sprite = SpriteArg(a)) {
    const SArea room = RoomArea();
    sprite->DrawTiled(frame, true, true, a.Colour(6), a.Float(2), a.Float(3), a.Float(4), a.Float(5), 0, 0,
                      room.width, room.height, a.Float(7));
  }
}

// The vector-shape forms: a sprite without vector items answers false and
// draws nothing. draw_shape and draw_shape_string read their last argument
// only when it is passed (draw_shape's alpha is then 1).
VANTOR_BUILTIN(F_COLLISION_Shape) {
  SDrawArgs a{argc, args};
  const CSprite* sprite = SpriteArg(a);
  // Leaves result as it was, since SpriteArg has already reported the missing sprite.
  if (!sprite) return;
  const int32_t id = a.Int(1);
  // The angle comes before the scales here, while F_DRAW_Shape takes the scales first. Swapping
  // the two orders would compile without complaint, as all are floats.
  const float x = a.Float(2), y = a.Float(3), angle = a.Float(4), xs = a.Float(5), ys = a.Float(6);
  const float px = a.Float(7), py = a.Float(8);
  const bool hit = sprite->CollisionShape(id, x, y, angle, xs, ys, px, py);
  // Clears the old value before the fields are overwritten. The truth value is kept as the real 1
  // or 0, and the kind marks it as a boolean.
  SValue_Clear(result);
  result.val = hit ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_BOOL;
}

VANTOR_BUILTIN(F_DRAW_Shape) {
  SDrawArgs a{argc, args};
  const CSprite* sprite = SpriteArg(a);
  if (!sprite) return;
  // Read into locals first because C++ leaves the order in which call arguments are evaluated
  // open; this way the conversions run in script order.
  const int32_t id = a.Int(1), depth = a.Int(2), clipDepth = a.Int(3);
  const float x = a.Float(4), y = a.Float(5), xs = a.Float(6), ys = a.Float(7), angle = a.Float(8);
  const uint32_t colour = a.Colour(9, kDrawWhite), add = a.Colour(10, 0);
  const float alpha = a.Float(11, 1);
  sprite->DrawShape(id, depth, clipDepth, colour, add, x, y, xs, ys, angle, alpha);
}

VANTOR_BUILTIN(F_DRAW_Shape_String) {
  SDrawArgs a{argc, args};
  const CSprite* sprite = SpriteArg(a);
  if (!sprite) return;
  // DrawShapeString takes no parameters, so all these values are read and dropped; what remains is
  // the effect of the conversions themselves.
  a.Int(1);
  if (a.Has(2)) Arg_GetString(args, 2);
  for (int i = 3; i < 8; ++i) a.Float(i);
  a.Int(8);
  a.Int(9);
  a.Float(10);
  sprite->DrawShapeString();
}

// The draw_background family: with version-2 content the index names a
// sprite, drawn at frame 0.
namespace {

// At most one of the two pointers is set, because BackgroundArg fills one by content version.
// Callers test sprite first, and may use background in the else branch only after Found() has
// held.
struct SBackgroundTarget {
  const CSprite* sprite = nullptr;
  const CBackground* background = nullptr;
  bool Found() const { return sprite || background; }
};

SBackgroundTarget BackgroundArg(const SDrawArgs& a) {
  const int32_t index = a.Int(0);
  SBackgroundTarget target;
  // The same index is looked up in one table or the other, never in both: a number missing from
  // the sprites is not tried as a background.
  if (Run_Version2) target.sprite = Sprite_Get(index);
  else target.background = Background_Get(index);
  if (!target.Found()) Error_ShowRuntime("Trying to draw non-existing background.", false);
  return target;
}

}  // namespace

VANTOR_BUILTIN(F_DRAW_Background) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  // Each argument sits one place lower than in draw_sprite, as there is no subimg. A missing
  // target passes both tests and draws nothing.
  if (t.sprite) t.sprite->DrawSimple(0, a.Float(1), a.Float(2));
  else if (t.background) t.background->Draw(a.Float(1), a.Float(2));
}

VANTOR_BUILTIN(F_DRAW_Background_Ext) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  // Shared by both branches, so a sprite and a background are given the same values in the same
  // script order.
  const float x = a.Float(1), y = a.Float(2), xs = a.Float(3), ys = a.Float(4), angle = a.Float(5);
  const uint32_t colour = a.Colour(6);
  const float alpha = a.Float(7);
  if (t.sprite) t.sprite->Draw(0, colour, x, y, xs, ys, angle, alpha);
  else t.background->DrawExt(colour, x, y, xs, ys, angle, alpha);
}

VANTOR_BUILTIN(F_DRAW_Background_Part) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float l = a.Float(1), tp = a.Float(2), w = a.Float(3), h = a.Float(4), x = a.Float(5), y = a.Float(6);
  // No KindAllowed check is made in this family. A vector or skeleton sprite reaches DrawPart,
  // which returns without drawing or reporting.
  if (t.sprite) t.sprite->DrawPart(0, kDrawWhite, l, tp, w, h, x, y, 1, 1, GR_GetAlpha());
  else t.background->DrawPart(kDrawWhite, l, tp, w, h, x, y, 1, 1, GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Background_Part_Ext) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float l = a.Float(1), tp = a.Float(2), w = a.Float(3), h = a.Float(4), x = a.Float(5), y = a.Float(6);
  const float xs = a.Float(7), ys = a.Float(8);
  const uint32_t colour = a.Colour(9);
  const float alpha = a.Float(10);
  if (t.sprite) t.sprite->DrawPart(0, colour, l, tp, w, h, x, y, xs, ys, alpha);
  else t.background->DrawPart(colour, l, tp, w, h, x, y, xs, ys, alpha);
}

VANTOR_BUILTIN(F_DRAW_Background_General) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float l = a.Float(1), tp = a.Float(2), w = a.Float(3), h = a.Float(4), x = a.Float(5), y = a.Float(6);
  const float xs = a.Float(7), ys = a.Float(8), angle = a.Float(9);
  // One colour for each corner, in the order both DrawGeneral methods take them.
  const uint32_t c1 = a.Colour(10), c2 = a.Colour(11), c3 = a.Colour(12), c4 = a.Colour(13);
  const float alpha = a.Float(14);
  if (t.sprite) t.sprite->DrawGeneral(0, c1, c2, c3, c4, l, tp, w, h, x, y, xs, ys, angle, alpha);
  else t.background->DrawGeneral(c1, c2, c3, c4, l, tp, w, h, x, y, xs, ys, angle, alpha);
}

VANTOR_BUILTIN(F_DRAW_Background_Stretched) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float x = a.Float(1), y = a.Float(2), w = a.Float(3), h = a.Float(4);
  // Width and height are target sizes; CSprite::DrawStretched turns them into scales and ignores
  // sizes that are not above zero.
  if (t.sprite) t.sprite->DrawStretched(0, kDrawWhite, x, y, w, h, GR_GetAlpha());
  else t.background->DrawStretched(kDrawWhite, x, y, w, h, GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Background_Stretched_Ext) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float x = a.Float(1), y = a.Float(2), w = a.Float(3), h = a.Float(4);
  const uint32_t colour = a.Colour(5);
  const float alpha = a.Float(6);
  if (t.sprite) t.sprite->DrawStretched(0, colour, x, y, w, h, alpha);
  else t.background->DrawStretched(colour, x, y, w, h, alpha);
}

namespace {

// The common end of both tiled background forms: frame 0, repeated both ways over the room. It
// tests both pointers itself, so an empty target draws nothing.
void DrawBackgroundTiled(const SBackgroundTarget& t, uint32_t colour, float x, float y, float xs, float ys,
                         float alpha) {
  const SArea room = RoomArea();
  if (t.sprite) t.sprite->DrawTiled(0, true, true, colour, x, y, xs, ys, 0, 0, room.width, room.height, alpha);
  else if (t.background)
    t.background->DrawTiled(true, true, colour, x, y, xs, ys, 0, 0, room.width, room.height, alpha);
}

}  // namespace

VANTOR_BUILTIN(F_DRAW_Background_Tiled) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (t.Found()) DrawBackgroundTiled(t, kDrawWhite, a.Float(1), a.Float(2), 1, 1, GR_GetAlpha());
}

VANTOR_BUILTIN(F_DRAW_Background_Tiled_Ext) {
  SDrawArgs a{argc, args};
  const SBackgroundTarget t = BackgroundArg(a);
  if (!t.Found()) return;
  const float x = a.Float(1), y = a.Float(2), xs = a.Float(3), ys = a.Float(4);
  const uint32_t colour = a.Colour(5);
  DrawBackgroundTiled(t, colour, x, y, xs, ys, a.Float(6));
}

VANTOR_BUILTIN(F_SPRITE_Get_Texture) {
  const SDrawArgs a{argc, args};
  const int32_t index = a.Int(0);
  // Read even if the sprite turns out to be missing. A frame past the end is no error, since
  // GetTexture wraps it.
  const int32_t frame = FrameArg(a, self);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    Error_ShowRuntime("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (sprite->m_kind != CSprite::kBitmap) {
    // A refused kind gives the script -1 as well as the message, while a missing sprite above
    // leaves result untouched.
    SValue_SetReal(result, -1);
    Error_ShowRuntime(sprite->m_kind == CSprite::kVector
                          ? "sprite_get_texture: not supported for vector sprites"
                          : "sprite_get_texture: not supported for skeleton based sprites",
                      false);
    return;
  }
  SValue_Clear(result);
  // The handle goes into the 64-bit field and is marked as a pointer, not a real. It is -1 when
  // GetTexture finds nothing for the frame.
  result.v64 = sprite->GetTexture(frame);
  result.flags = 0;
  result.kind = VALUE_PTR;
}

VANTOR_BUILTIN(F_SPRITE_Get_Uvs) {
  const SDrawArgs a{argc, args};
  const int32_t index = a.Int(0);
  const int32_t frame = FrameArg(a, self);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    Error_ShowRuntime("Trying to get texture from non-existing sprite.", false);
    return;
  }
  if (sprite->m_kind != CSprite::kBitmap) {
    Error_ShowRuntime("sprite_get_uvs: not supported for vector sprites", false);
    return;
  }
  // Not initialised here, so Texture_UVs has to fill all eight values, also when GetTexture hands
  // it -1.
  double uvs[8];
  Texture_UVs(sprite->GetTexture(frame), uvs);
  MakeRealArray(result, 8, uvs);
}
