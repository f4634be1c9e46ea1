// Sprite, background and sound resource built-ins.
#include <memory>
#include <string>

#include "audio/sound.h"
#include "drawing/background.h"
#include "drawing/sprite.h"
#include "drawing/texture_handles.h"
#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/image_room.h"
#include "rendering/bitmap.h"
#include "rendering/gl_texture.h"
#include "rendering/pixel_readback.h"
#include "rendering/rendering_services.h"
#include "rendering/surfaces.h"
#include "runner/resource_functions.h"
#include "world/collision_tracking.h"
#include "world/instance.h"
#include "world/room.h"

namespace {

// The flag counts as on from 1 upwards, so 0 and negative values are both off. The sprite
// built-ins and the capture built-ins read their flags this way.
bool On(const SValue* args, int index) { return Arg_GetInt32(args, index) > 0; }

// Null when argument 0 names no sprite, so a caller has to test the pointer before using it.
CSprite* FirstSpriteArg(const SValue* args) { return Sprite_Get(Arg_GetInt32(args, 0)); }

// Reads sprite field; -1 when the index names no sprite.
template <typename F>
void SpriteQuery(SValue& result, const SValue* args, F&& field) {
  // The field functions return integers of various kinds, and the cast to double gives both arms
  // of the choice one type. A field can hold -1 itself, an origin for instance, so a script that
  // must tell the cases apart has to ask F_Sprite_Exists first.
  const CSprite* sprite = FirstSpriteArg(args);
  SValue_SetReal(result, sprite ? double(field(*sprite)) : -1.0);
}

// Skeleton sprites fail this test just as vector sprites do. Callers that report "vector sprites"
// after it therefore show that message for skeleton sprites too.
bool IsBitmap(const CSprite& sprite) { return sprite.m_kind == CSprite::kBitmap; }


// Handles one texture: flush deletes its GL object, otherwise the object is made ready for
// drawing. A handle that resolves to a negative slot is passed over without a message, so callers
// need not check what GetTexture gave them.
void PrepareTexture(int64_t texture, bool flush) {
  int32_t slot = Texture_ResolveSlot(texture);
  if (slot < 0) return;
  if (flush)
    GLTexture_DeleteGL(Texture_GetObject(slot));
  else
    GLTexture_Prepare(Texture_GetObject(slot));
}

void PrepareSpriteFrames(const CSprite& sprite, bool flush) {
  // The second bound caps the walk at 65536 frames: a sprite with 70000 frames has frames 0 to
  // 65535 handled and the rest left alone. A count of zero or less does nothing.
  for (int32_t i = 0; i < sprite.m_frameCount && i < 65536; ++i) PrepareTexture(sprite.GetTexture(i), flush);
}

// Shared body of sprite prefetch and flush; name is only used in messages. The result is 0 for
// success and also for an unknown sprite, while -1 is left for a sprite that is not a bitmap.
void SpriteTextures(SValue& result, const SValue* args, const char* name, bool flush) {
  SValue_SetReal(result, -1);
  int32_t index = Arg_GetInt32(args, 0);
  const CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    DebugConsole->Output("%s: Sprite id %d not found\n", name, index);
    SValue_SetReal(result, 0);
    return;
  }
  if (!IsBitmap(*sprite)) {
    DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
    return;
  }
  // Drawing that is still batched may refer to the textures about to be deleted, so it goes out
  // first. A prefetch deletes nothing and can leave the batch alone.
  if (flush) Batch_Flush();
  PrepareSpriteFrames(*sprite, flush);
  SValue_SetReal(result, 0);
}

// The walk of the multi forms over row 0 of an array of indices.
void MultiTextures(SValue& result, const SValue* args, const char* name, bool backgrounds, bool flush) {
  // Stays in place for each early return below, including the one in the middle of the walk. Only
  // a walk that reaches its end turns it into 0.
  SValue_SetReal(result, -1);
  const SValue& array = args[0];
  // The mask strips bits outside the type before the comparison, so a value carrying extra flag
  // bits is still recognised as an array.
  if ((array.kind & KIND_MASK) != VALUE_ARRAY) {
    DebugConsole->Output("%s: parameter should be array of sprite indices\n", name);
    return;
  }
  const SRefArray* ref = array.pRefArray;
  // Exactly one row is accepted, so an array with two rows is refused as invalid. One row of
  // length 0 passes: the loop does nothing and the result is 0.
  if (!ref || !ref->rows || ref->rowCount != 1) {
    DebugConsole->Output("%s: array parameter invalid\n", name);
    return;
  }
  // Once before the loop is enough, since a flushing walk only deletes textures and adds no
  // drawing to the batch.
  if (flush) Batch_Flush();
  const SRefArrayRow& row = ref->rows[0];
  for (int32_t i = 0; i < row.length; ++i) {
    const SValue& entry = row.items[i];
    // An entry of another kind is reported and skipped, and it does not spoil the final result: an
    // array of one string and one good index still gives 0.
    if ((entry.kind & KIND_MASK) != VALUE_REAL) {
      DebugConsole->Output("%s: array entry %d has wrong type\n", name, i);
      continue;
    }
    // The cast cuts the fraction off towards zero, so 3.9 means index 3.
    int32_t index = int32_t(entry.val);
    if (backgrounds) {
      const CBackground* background = Background_Get(index);
      if (!background) {
        DebugConsole->Output("%s: Background id %d not found\n", name, index);
        continue;
      }
      PrepareTexture(background->GetTexture(), flush);
      continue;
    }
    const CSprite* sprite = Sprite_Get(index);
    if (!sprite) {
      DebugConsole->Output("%s: Sprite id %d not found\n", name, index);
      continue;
    }
    // Ends the whole walk, unlike an unknown index, which is merely skipped. With entries 3, 4 and
    // 5 where 4 is a vector sprite, sprite 3 has already been handled, 5 is not reached and the
    // result stays -1.
    if (!IsBitmap(*sprite)) {
      DebugConsole->Output("%s: not supported for vector sprites (sprite id %d)\n", name, index);
      return;
    }
    PrepareSpriteFrames(*sprite, flush);
  }
  SValue_SetReal(result, 0);
}

// The single-background counterpart of SpriteTextures. A background has one texture and no kinds
// to refuse, so both paths end by writing 0: an unknown index is told apart only by the console
// message.
void BackgroundTextures(SValue& result, const SValue* args, const char* name, bool flush) {
  SValue_SetReal(result, -1);
  int32_t index = Arg_GetInt32(args, 0);
  const CBackground* background = Background_Get(index);
  if (!background) {
    DebugConsole->Output("%s: Background id %d not found\n", name, index);
    SValue_SetReal(result, 0);
    return;
  }
  if (flush) Batch_Flush();
  PrepareTexture(background->GetTexture(), flush);
  SValue_SetReal(result, 0);
}

// The checks of sprite_assign and sprite_merge; false after reporting.
bool CheckAssignPair(const CSprite* to, const CSprite* from, const char* verb) {
  // Has to come first, because the kind tests below read through both pointers.
  if (!to || !from) {
    Error_ShowRuntime((std::string("Cannot ") + verb + " to or from non-existing sprite").c_str(), false);
    return false;
  }
  // Stays null when no refusal applies, and that is what the test after the chain looks for.
  // Vector is tested before skeleton and destination before source, so a skeleton destination with
  // a vector source is reported as a vector source.
  const char* message = nullptr;
  // The verb also completes the built-in's name: "merge" gives a message starting with
  // "sprite_merge: not supported for ".
  std::string prefix = std::string("sprite_") + verb + ": not supported for ";
  if (to->m_kind == CSprite::kVector)
    message = "vector sprites - destination sprite is a vector sprite";
  else if (from->m_kind == CSprite::kVector)
    message = "vector sprites - source sprite is a vector sprite";
  else if (to->m_kind == CSprite::kSkeleton)
    message = "skeleton based sprites - destination sprite is a skeleton sprite";
  else if (from->m_kind == CSprite::kSkeleton)
    message = "skeleton based sprites - source sprite is a skeleton sprite";
  if (!message) return true;
  Error_ShowRuntime((prefix + message).c_str(), false);
  return false;
}

}  // namespace

// Call this after changing anything a sprite's bounding box depends on. Instances keep their own
// box, so each one in the current room that shows the sprite is flagged for recomputing and
// reported to collision tracking. Deactivated instances are included, so that they do not come
// back with an old box.
void Resource_DirtySpriteInstances(int32_t sprite) {
  CGameRoom* room = Run_Room;
  // Without a current room there are no instance lists to walk, and the sprite change simply
  // stands.
  if (!room) return;
  for (CGameInstance* list : {room->m_pFirstActive, room->m_pFirstDeactivated}) {
    for (CGameInstance* instance = list; instance;) {
      // The link is read before the instance is handed to Collision_MarkMoved, so the walk does
      // not depend on what that call does to the instance.
      CGameInstance* next = instance->m_pNext;
      if (instance->m_spriteIndex == sprite) {
        instance->m_bboxDirty = 1;
        Collision_MarkMoved(instance);
      }
      instance = next;
    }
  }
}

// Sprite queries.
VANTOR_BUILTIN_ARGS(F_Sprite_Exists, 1) { SValue_SetReal(result, Sprite_Exists(Arg_GetInt32(args, 0)) ? 1 : 0); }
VANTOR_BUILTIN_ARGS(F_Sprite_Name, 1) { SValue_SetString(result, Sprite_GetName(Arg_GetInt32(args, 0))); }
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Number, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_frameCount; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Width, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_width; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Height, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_height; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_XOffset, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_xOrigin; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_YOffset, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_yOrigin; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_BBox_Mode, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_bboxMode; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_BBox_Left, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_bbox.left; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_BBox_Right, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_bbox.right; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_BBox_Top, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_bbox.top; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_BBox_Bottom, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_bbox.bottom; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Transparent, 1) {
  // Flags are turned into 1 or 0, which keeps a false flag distinct from the -1 of a missing
  // sprite. The smooth, preload and precise queries do the same.
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_transparent ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Smooth, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_smooth ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Preload, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_preload ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Sprite_Get_Precise, 1) {
  SpriteQuery(result, args, [](const CSprite& s) { return s.m_precise ? 1 : 0; });
}

// A playback field of the sprite of argument 0; -1 (reported) without one.
template <typename Field>
static double SpritePlayback(const SValue* args, Field field) {
  // Works like SpriteQuery but also prints the unknown index, which is why the two playback
  // queries use it.
  const int32_t index = Arg_GetInt32(args, 0);
  const CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    DebugConsole->Output("Sprite id %d not found\n", index);
    return -1;
  }
  return field(*sprite);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Get_Speed, 1) {
  SValue_SetReal(result, SpritePlayback(args, [](const CSprite& s) { return double(s.m_playbackSpeed); }));
}

VANTOR_BUILTIN_ARGS(F_Sprite_Get_Speed_Type, 1) {
  SValue_SetReal(result, SpritePlayback(args, [](const CSprite& s) { return double(s.m_speedType); }));
}

VANTOR_BUILTIN_ARGS(F_Sprite_Set_Speed, 3) {
  int32_t index = Arg_GetInt32(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) {
    DebugConsole->Output("Sprite id %d not found\n", index);
    return;
  }
  // Speed and its type are replaced together. No instance is marked dirty, since neither value has
  // a part in the bounding box.
  sprite->m_playbackSpeed = Arg_GetFloat(args, 1);
  sprite->m_speedType = Arg_GetInt32(args, 2);
}

// Sprite changes.
VANTOR_BUILTIN_ARGS(F_Sprite_Set_Offset, 3) {
  int32_t index = Arg_GetInt32(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) return;
  sprite->m_xOrigin = Arg_GetInt32(args, 1);
  sprite->m_yOrigin = Arg_GetInt32(args, 2);
  // The cull radius depends on the origin, so it is computed again only after both coordinates are
  // in place.
  sprite->ComputeCullRadius();
  // The box of an instance is placed relative to the sprite's origin, so moving the origin makes
  // the stored boxes stale.
  Resource_DirtySpriteInstances(index);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Set_BBox_Mode, 2) {
  int32_t index = Arg_GetInt32(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) return;
  sprite->SetBBoxMode(Arg_GetInt32(args, 1));
  // Marking comes after the change, so that a box recomputed from here on is built from the new
  // mode. The other setters keep the same order.
  Resource_DirtySpriteInstances(index);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Set_BBox, 5) {
  int32_t index = Arg_GetInt32(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) return;
  sprite->SetBBox(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  Resource_DirtySpriteInstances(index);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Set_Precise, 2) {
  int32_t index = Arg_GetInt32(args, 0);
  CSprite* sprite = Sprite_Get(index);
  if (!sprite) return;
  bool precise = On(args, 1);
  // Only switching precise on can be refused, and only for a sprite that is not a bitmap and has
  // masks neither from its file nor built since. With m_fileMaskCount at 2 a vector sprite passes,
  // and switching precise off goes through for any sprite.
  if (precise && !IsBitmap(*sprite) && sprite->m_fileMaskCount == 0 && !sprite->m_masksBuilt) {
    Error_ShowRuntime(
        "sprite_set_precise: can't set precise collision on vector sprite with no collision masks generated", false);
    return;
  }
  sprite->SetPrecise(precise);
  Resource_DirtySpriteInstances(index);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Set_Alpha_From_Sprite, 2) {
  CSprite* to = FirstSpriteArg(args);
  const CSprite* from = Sprite_Get(Arg_GetInt32(args, 1));
  // A missing sprite on either side ends the call without a message; only an unsuitable kind is
  // reported, the destination being checked before the source.
  if (!to || !from) return;
  if (!IsBitmap(*to)) {
    Error_ShowRuntime("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a vector "
                      "sprite",
                      false);
    return;
  }
  if (!IsBitmap(*from)) {
    Error_ShowRuntime("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                      "transparency from is a vector sprite",
                      false);
    return;
  }
  to->SetAlphaFromSprite(from);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Collision_Mask, 9) {
  CSprite* sprite = FirstSpriteArg(args);
  // A sprite without frames has no image to take a mask from, so it is left as it is, precise flag
  // included.
  if (!sprite || sprite->m_frameCount <= 0) return;
  if (!IsBitmap(*sprite)) {
    Error_ShowRuntime("sprite_collision_mask: not supported for vector sprites", false);
    return;
  }
  // Precise collision is switched on whatever the script had set before, since asking for a mask
  // implies wanting it used.
  sprite->SetPrecise(true);
  sprite->SetCollisionMask(On(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                           Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7),
                           Arg_GetInt32(args, 8));
}

// Sprite creation and files.
VANTOR_BUILTIN_ARGS(F_Sprite_Add, 8) {
  SValue_SetReal(result, -1);
  const char* name = Arg_GetString(args, 0);
  int32_t frames = Arg_GetInt32(args, 1);
  int32_t index;
  // Exactly six arguments select the short form, which lacks two of the flags and passes false for
  // them. The two closing integers therefore come from arguments 4 and 5 here, but from 6 and 7 in
  // the long form. Any other count is read as the long form.
  if (argc == 6)
    index = Sprite_Add(name, frames, false, On(args, 2), On(args, 3), false, Arg_GetInt32(args, 4),
                       Arg_GetInt32(args, 5));
  else
    index = Sprite_Add(name, frames, On(args, 2), On(args, 3), On(args, 4), On(args, 5), Arg_GetInt32(args, 6),
                       Arg_GetInt32(args, 7));
  SValue_SetReal(result, index);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Replace, 9) {
  SValue_SetReal(result, -1);
  int32_t index = Arg_GetInt32(args, 0);
  // An unknown sprite or a count other than 7 and 9 leaves the result at -1, which sets it apart
  // from the 0 of a replacement that was tried and failed.
  if (!Sprite_Exists(index) || (argc != 7 && argc != 9)) return;
  const char* name = Arg_GetString(args, 1);
  int32_t frames = Arg_GetInt32(args, 2);
  bool done;
  // The short form fills the two absent flags with true, where the short form of F_Sprite_Add
  // fills them with false.
  if (argc == 7)
    done = Sprite_Replace(index, name, frames, true, On(args, 3), On(args, 4), true, Arg_GetInt32(args, 5),
                          Arg_GetInt32(args, 6));
  else
    done = Sprite_Replace(index, name, frames, On(args, 3), On(args, 4), On(args, 5), On(args, 6),
                          Arg_GetInt32(args, 7), Arg_GetInt32(args, 8));
  // Done whether or not the replacement worked. For an unchanged sprite this costs only a needless
  // recomputing of boxes.
  Resource_DirtySpriteInstances(index);
  SValue_SetReal(result, done ? 1 : 0);
}

// The capture of a rectangle of the window or of a surface, or null.
using TCapture = std::unique_ptr<TBitmap>;

namespace {

// Whether an image of width x height made of a capture of a surface fits
// the image room now (said when not): asked before the capture, which
// holds as much again and may be as large as a texture whatever the
// surface's size. (A capture of the screen is no larger than the window.)
bool CaptureFits(int32_t width, int32_t height, const char* kind) {
  // Sizes below 1 are let through without asking the image room, which leaves the capture call to
  // deal with them. A request of 0 x 50 thus gives no out-of-memory message.
  if (width < 1 || height < 1 || ImageRoom_Fits(ImageRoom_ForImage(width, height))) return true;
  DebugConsole->Output("Out of memory for a %s of %d x %d\n", kind, width, height);
  return false;
}

}  // namespace

// A new sprite of a capture; -1 (its slot left empty) when its room runs out.
template <typename Make>
void CreateSprite(SValue& result, TCapture bitmap, Make&& make) {
  // The slot is taken before the image is looked at, and its index is already the result when the
  // filling starts. The function owns the capture and lends it to make, which must not keep the
  // pointer after returning.
  const int32_t index = Sprite_AddEmpty();
  SValue_SetReal(result, index);
  // No capture is not treated as a failure: the script keeps the index of a new sprite without an
  // image. Only a make that returns false has its slot removed again.
  if (!bitmap) return;
  if (make(*Sprite_Get(index), bitmap.get())) return;
  Sprite_Delete(index);
  SValue_SetReal(result, -1);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Create_From_Screen, 10) {
  SValue_SetReal(result, -1);
  TCapture bitmap(GR_CreateBitmapFromScreen(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                            Arg_GetInt32(args, 3)));
  // The lambda runs inside CreateSprite and is not stored, so holding args and argc by reference
  // is sound.
  CreateSprite(result, std::move(bitmap), [&](CSprite& sprite, const TBitmap* image) {
    // Eight arguments select the short form: two flags are fixed to true, and the closing flag is
    // the opposite of removeBack, so alpha is kept exactly when no background colour is removed.
    // The long form passes false there.
    if (argc == 8) {
      const bool removeBack = On(args, 4);
      return sprite.CreateFromBitmap(image, true, removeBack, On(args, 5), true, Arg_GetInt32(args, 6),
                                     Arg_GetInt32(args, 7), !removeBack);
    }
    return sprite.CreateFromBitmap(image, On(args, 4), On(args, 5), On(args, 6), On(args, 7), Arg_GetInt32(args, 8),
                                   Arg_GetInt32(args, 9), false);
  });
}

VANTOR_BUILTIN_ARGS(F_Sprite_Create_From_Surface, 11) {
  SValue_SetReal(result, -1);
  // A refusal comes before any slot is taken, so the script gets -1 and no empty sprite is left
  // behind.
  if (!CaptureFits(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), "sprite")) return;
  TCapture bitmap(Surface_CreateBitmap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)));
  CreateSprite(result, std::move(bitmap), [&](CSprite& sprite, const TBitmap* image) {
    // Eleven arguments select the long form and any other count the short one. The surface index
    // in argument 0 shifts the rest by one against F_Sprite_Create_From_Screen. The fixed values
    // differ as well: the long form ends with true instead of false, and the short form passes
    // false where the screen version passes true before the two integers.
    if (argc == 11) {
      return sprite.CreateFromBitmap(image, On(args, 5), On(args, 6), On(args, 7), On(args, 8), Arg_GetInt32(args, 9),
                                     Arg_GetInt32(args, 10), true);
    }
    const bool removeBack = On(args, 5);
    return sprite.CreateFromBitmap(image, true, removeBack, On(args, 6), false, Arg_GetInt32(args, 7),
                                   Arg_GetInt32(args, 8), !removeBack);
  });
}

VANTOR_BUILTIN_ARGS(F_Sprite_Add_From_Screen, 7) {
  CSprite* sprite = FirstSpriteArg(args);
  if (!sprite) return;
  if (!IsBitmap(*sprite)) {
    Error_ShowRuntime("sprite_add_from_screen: not supported with vector sprites", false);
    return;
  }
  TCapture bitmap(GR_CreateBitmapFromScreen(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                            Arg_GetInt32(args, 4)));
  // Without a capture the sprite keeps the frames it had, and no message is given.
  if (!bitmap) return;
  // Removing the background colour and keeping the captured alpha exclude each other, so one flag
  // drives both parameters of the call below.
  const bool removeBack = On(args, 5);
  // The frame is made from a borrowed bitmap, which is freed when this function returns.
  sprite->AddFrameFromBitmap(bitmap.get(), removeBack, On(args, 6), !removeBack);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Add_From_Surface, 8) {
  CSprite* sprite = FirstSpriteArg(args);
  if (!sprite) return;
  if (!IsBitmap(*sprite)) {
    Error_ShowRuntime("sprite_add_from_surface: not supported with vector sprites", false);
    return;
  }
  // Width and height are arguments 4 and 5 here, one place later than in
  // F_Sprite_Create_From_Surface, because the sprite to extend takes argument 0. A refusal leaves
  // that sprite unchanged.
  if (!CaptureFits(Arg_GetInt32(args, 4), Arg_GetInt32(args, 5), "sprite")) return;
  TCapture bitmap(Surface_CreateBitmap(Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
                                       Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
  if (!bitmap) return;
  const bool removeBack = On(args, 6);
  sprite->AddFrameFromBitmap(bitmap.get(), removeBack, On(args, 7), !removeBack);
}

// Reads no arguments: it prints its message and gives -1 whatever the script passes.
VANTOR_BUILTIN(F_Sprite_Unsupported) {
  DebugConsole->Output("unsupported function\n");
  SValue_SetReal(result, -1);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // Three outcomes: -1 when no such sprite exists, 0 when the deletion failed and 1 when it was
  // done.
  SValue_SetReal(result, Sprite_Exists(index) ? (Sprite_Delete(index) ? 1 : 0) : -1);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Duplicate, 1) {
  const CSprite* sprite = FirstSpriteArg(args);
  if (!sprite) {
    SValue_SetReal(result, -1);
    return;
  }
  // The pointer serves only for these checks of the kind; the copying itself goes by index.
  if (sprite->m_kind == CSprite::kSkeleton) {
    Error_ShowRuntime("sprite_duplicate: not supported for skeleton based sprites", false);
    return;
  }
  if (sprite->m_kind == CSprite::kVector) {
    Error_ShowRuntime("sprite_duplicate: not supported for vector sprites", false);
    return;
  }
  SValue_SetReal(result, Sprite_Duplicate(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_Sprite_Assign, 2) {
  int32_t target = Arg_GetInt32(args, 0), source = Arg_GetInt32(args, 1);
  // Both indices are looked up just for the check, which reports its own error. The message after
  // Sprite_Assign therefore stands for a failure of the copying, not for a bad pair.
  if (!CheckAssignPair(Sprite_Get(target), Sprite_Get(source), "assign")) return;
  if (!Sprite_Assign(target, source)) Error_ShowRuntime("Error assigning a sprite.", false);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Merge, 2) {
  CSprite* to = Sprite_Get(Arg_GetInt32(args, 0));
  const CSprite* from = Sprite_Get(Arg_GetInt32(args, 1));
  if (!CheckAssignPair(to, from, "merge")) return;
  // Only the destination changes; CheckAssignPair has made sure that both pointers are set and
  // neither sprite is vector or skeleton.
  to->Merge(from);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Save, 3) {
  const CSprite* sprite = FirstSpriteArg(args);
  if (!sprite) return;
  if (!IsBitmap(*sprite)) {
    Error_ShowRuntime("sprite_save: not supported for vector sprites", false);
    return;
  }
  const int32_t frame = Arg_GetInt32(args, 1);
  const char* name = Arg_GetString(args, 2);
  // The image is fetched only to learn whether the frame has data. SaveFrame is given the frame
  // number and not this copy, which is freed on return.
  std::unique_ptr<TBitmap> image(sprite->GetFrameImage(frame));
  if (!image) {
    DebugConsole->Output("sprite_save() failed - no bitmap data available\n");
    return;
  }
  // An empty name saves nothing and says nothing, but missing bitmap data has already been
  // reported by then.
  if (name && *name) sprite->SaveFrame(frame, name);
}

VANTOR_BUILTIN_ARGS(F_Sprite_Save_Strip, 2) {
  const CSprite* sprite = FirstSpriteArg(args);
  const char* name = Arg_GetString(args, 1);
  if (!sprite || !name || !*name) return;
  if (!IsBitmap(*sprite)) {
    Error_ShowRuntime("sprite_save_strip: not supported for vector sprites", false);
    return;
  }
  // With no frames the loop below would find nothing missing and let an empty strip through to
  // SaveStrip.
  if (sprite->m_frameCount <= 0) return;
  // Every frame is checked before anything is written, so a gap cannot leave a partial strip. With
  // five frames and no data for frame 3, the loop stops at i = 3 and SaveStrip is not called. Each
  // test image is freed at the end of its pass, so only one is held here at a time.
  for (int32_t i = 0; i < sprite->m_frameCount; ++i) {
    std::unique_ptr<TBitmap> image(sprite->GetFrameImage(i));
    if (!image) {
      DebugConsole->Output("sprite_save_strip() failed - Missing bitmap data\n");
      return;
    }
  }
  sprite->SaveStrip(name);
}

// The closing flag picks the work: false makes the textures ready, true deletes their GL objects.
// In the multi forms the flag before it picks backgrounds instead of sprites.
VANTOR_BUILTIN_ARGS(F_Sprite_Prefetch, 1) { SpriteTextures(result, args, "sprite_prefetch", false); }
VANTOR_BUILTIN_ARGS(F_Sprite_Flush, 1) { SpriteTextures(result, args, "sprite_flush", true); }
VANTOR_BUILTIN_ARGS(F_Sprite_Prefetch_Multi, 1) {
  MultiTextures(result, args, "sprite_prefetch_multi", false, false);
}
VANTOR_BUILTIN_ARGS(F_Sprite_Flush_Multi, 1) { MultiTextures(result, args, "sprite_flush_multi", false, true); }

// Backgrounds.
namespace {
// The background twin of SpriteQuery, with the same -1 for an unknown index. It reads through
// getters, so the field functions call methods instead of naming members.
template <typename F>
void BackgroundQuery(SValue& result, const SValue* args, F&& field) {
  const CBackground* background = Background_Get(Arg_GetInt32(args, 0));
  SValue_SetReal(result, background ? double(field(*background)) : -1.0);
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_Background_Exists, 1) {
  SValue_SetReal(result, Background_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_Background_Name, 1) {
  SValue_SetString(result, Background_GetName(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_Background_Get_Width, 1) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.GetWidth(); });
}
VANTOR_BUILTIN_ARGS(F_Background_Get_Height, 1) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.GetHeight(); });
}
VANTOR_BUILTIN_ARGS(F_Background_Get_Transparent, 1) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.GetTransparent() ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Background_Get_Smooth, 1) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.GetSmooth() ? 1 : 0; });
}
VANTOR_BUILTIN_ARGS(F_Background_Get_Preload, 1) {
  BackgroundQuery(result, args, [](const CBackground& b) { return b.GetPreload() ? 1 : 0; });
}

VANTOR_BUILTIN_ARGS(F_Background_Set_Alpha_From_Background, 2) {
  CBackground* to = Background_Get(Arg_GetInt32(args, 0));
  const CBackground* from = Background_Get(Arg_GetInt32(args, 1));
  // If either background is missing, nothing changes and nothing is reported.
  if (to && from) to->SetAlphaFromBackground(from);
}

VANTOR_BUILTIN_ARGS(F_Background_Create_Colour, 4) {
  int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
  uint32_t colour = Arg_GetUInt32(args, 2);
  // Preload is optional: with three arguments it counts as true. The gradient, add and replace
  // built-ins fill their last flag in the same way.
  bool preload = argc >= 4 ? Arg_GetBool(args, 3) : true;
  int32_t index = Background_AddEmpty();
  // The lookup is not tested for null, because the index has just come from Background_AddEmpty.
  // Keep the two calls together.
  Background_Get(index)->CreateColour(w, h, colour, preload);
  SValue_SetReal(result, index);
}

VANTOR_BUILTIN_ARGS(F_Background_Create_Gradient, 6) {
  int32_t w = Arg_GetInt32(args, 0), h = Arg_GetInt32(args, 1);
  uint32_t colour1 = Arg_GetUInt32(args, 2), colour2 = Arg_GetUInt32(args, 3);
  int32_t kind = Arg_GetInt32(args, 4);
  bool preload = argc >= 6 ? Arg_GetBool(args, 5) : true;
  int32_t index = Background_AddEmpty();
  Background_Get(index)->CreateGradient(w, h, colour1, colour2, kind, preload);
  SValue_SetReal(result, index);
}

// The capture fills the new background: its alpha kept unless the
// background colour is taken away.
VANTOR_BUILTIN_ARGS(F_Background_Create_From_Screen, 7) {
  const int32_t index = Background_AddEmpty();
  // The index is handed out before the capture is tried, so when there is no capture the script
  // still holds an existing, unfilled background.
  SValue_SetReal(result, index);
  TCapture bitmap(GR_CreateBitmapFromScreen(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                            Arg_GetInt32(args, 3)));
  if (!bitmap) return;
  const bool removeBack = On(args, 4);
  Background_Get(index)->CreateFromImage(bitmap.get(), removeBack, On(args, 5), argc >= 7 ? On(args, 6) : true,
                                         !removeBack);
}

VANTOR_BUILTIN_ARGS(F_Background_Create_From_Surface, 8) {
  const int32_t index = Background_AddEmpty();
  SValue_SetReal(result, index);
  // Asked after the slot is taken, unlike in F_Sprite_Create_From_Surface: a refusal here gives
  // the script the index of an unfilled background and not -1.
  if (!CaptureFits(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), "background")) return;
  TCapture bitmap(Surface_CreateBitmap(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                                       Arg_GetInt32(args, 3), Arg_GetInt32(args, 4)));
  if (!bitmap) return;
  const bool removeBack = On(args, 5);
  // Argument 7 is optional and counts as true when only seven arguments are given. The capture is
  // lent for the call and freed on return.
  Background_Get(index)->CreateFromImage(bitmap.get(), removeBack, On(args, 6), argc >= 8 ? On(args, 7) : true,
                                         !removeBack);
}

VANTOR_BUILTIN_ARGS(F_Background_Add, 4) {
  const char* name = Arg_GetString(args, 0);
  bool removeBack = Arg_GetBool(args, 1), smooth = Arg_GetBool(args, 2);
  bool preload = argc >= 4 ? Arg_GetBool(args, 3) : true;
  SValue_SetReal(result, Background_Add(name, removeBack, smooth, preload));
}

VANTOR_BUILTIN_ARGS(F_Background_Replace, 5) {
  int32_t index = Arg_GetInt32(args, 0);
  // An unknown index is a runtime error here, where F_Sprite_Replace quietly gives -1. The name
  // and flags are read only once the index is known to be good.
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to replace non-existing background.", false);
    return;
  }
  const char* name = Arg_GetString(args, 1);
  bool removeBack = Arg_GetBool(args, 2), smooth = Arg_GetBool(args, 3);
  bool preload = argc >= 5 ? Arg_GetBool(args, 4) : true;
  SValue_SetReal(result, Background_Replace(index, name, removeBack, smooth, preload) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Background_Delete, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to delete non-existing background.", false);
    return;
  }
  SValue_SetReal(result, Background_Delete(index) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Background_Duplicate, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  if (!Background_Exists(index)) {
    Error_ShowRuntime("Trying to duplicate non-existing background.", false);
    SValue_SetReal(result, -1);
    return;
  }
  SValue_SetReal(result, Background_Duplicate(index));
}

VANTOR_BUILTIN_ARGS(F_Background_Assign, 2) {
  // Neither index is tested here; whatever Background_Assign turns down comes back as false and is
  // reported with this one message.
  if (!Background_Assign(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1)))
    Error_ShowRuntime("Error assigning a background.", false);
}

VANTOR_BUILTIN_ARGS(F_Background_Save, 2) {
  const CBackground* background = Background_Get(Arg_GetInt32(args, 0));
  const char* name = Arg_GetString(args, 1);
  // The same error covers a missing background and an empty file name, so the message alone does
  // not tell which it was.
  if (!background || !name || !*name) {
    Error_ShowRuntime("Trying to save non-existing background bitmap.", false);
    return;
  }
  // The bitmap is only tested for presence, so that a background without data gets a console line
  // and Save is not called.
  if (!background->GetBitmap()) {
    DebugConsole->Output("background_save() failed - no bitmap data available\n");
    return;
  }
  background->Save(name);
}

VANTOR_BUILTIN_ARGS(F_Background_Prefetch, 1) { BackgroundTextures(result, args, "background_prefetch", false); }
VANTOR_BUILTIN_ARGS(F_Background_Flush, 1) { BackgroundTextures(result, args, "background_flush", true); }
VANTOR_BUILTIN_ARGS(F_Background_Prefetch_Multi, 1) {
  MultiTextures(result, args, "background_prefetch_multi", true, false);
}
VANTOR_BUILTIN_ARGS(F_Background_Flush_Multi, 1) {
  MultiTextures(result, args, "background_flush_multi", true, true);
}

// Sounds: the legacy table unless the new audio engine owns the sounds.
VANTOR_BUILTIN_ARGS(F_Sound_Exists, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  // The index is looked up in one table only, the one of the engine in use, so the same number can
  // name different sounds under the two engines.
  SValue_SetReal(result, (Audio_NewEngine() ? Audio_Exists(index) : Sound_Exists(index)) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Sound_Name, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  SValue_SetString(result, Audio_NewEngine() ? Audio_GetName(index) : Sound_GetName(index));
}

VANTOR_BUILTIN_ARGS(F_Sound_Get_Kind, 1) {
  // Reads the legacy table without asking which engine is in use.
  const CSound* sound = Sound_GetByIndex(Arg_GetInt32(args, 0));
  SValue_SetReal(result, sound ? sound->m_kind : -1);
}

VANTOR_BUILTIN_ARGS(F_Sound_Get_Preload, 1) {
  const CSound* sound = Sound_GetByIndex(Arg_GetInt32(args, 0));
  // A missing sound gives 0, the same as a sound without preload, whereas F_Sound_Get_Kind gives
  // -1 for it.
  SValue_SetReal(result, sound && sound->m_preload ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Sound_Discard, 1) {
  // Under the new engine the legacy table is not to be touched, so the call ends before its
  // arguments are read. The sound built-ins below start with the same test.
  if (Audio_NewEngine()) return;
  // Works on the sound object and does not call Sound_Delete. F_Sound_Restore is the counterpart,
  // which looks the sound up by index and calls Prepare on it.
  if (CSound* sound = Sound_GetByIndex(Arg_GetInt32(args, 0))) sound->FreeSlot();
}

VANTOR_BUILTIN_ARGS(F_Sound_Restore, 1) {
  if (Audio_NewEngine()) return;
  if (CSound* sound = Sound_GetByIndex(Arg_GetInt32(args, 0))) sound->Prepare();
}

VANTOR_BUILTIN_ARGS(F_Sound_Add, 3) {
  if (Audio_NewEngine()) return;
  const char* name = Arg_GetString(args, 0);
  SValue_SetReal(result, Sound_Add(name, Arg_GetInt32(args, 1), Arg_GetBool(args, 2)));
}

VANTOR_BUILTIN_ARGS(F_Sound_Replace, 4) {
  if (Audio_NewEngine()) return;
  int32_t index = Arg_GetInt32(args, 0);
  // An unknown index is passed over quietly, while F_Sound_Delete raises a runtime error for it.
  if (!Sound_Exists(index)) return;
  const char* name = Arg_GetString(args, 1);
  SValue_SetReal(result, Sound_Replace(index, name, Arg_GetInt32(args, 2), Arg_GetBool(args, 3)) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_Sound_Delete, 1) {
  if (Audio_NewEngine()) return;
  int32_t index = Arg_GetInt32(args, 0);
  if (!Sound_Exists(index)) {
    Error_ShowRuntime("Trying to delete non-existing sound.", false);
    return;
  }
  // Reached only for an existing sound, so 0 here means that the deletion itself failed.
  SValue_SetReal(result, Sound_Delete(index) ? 1 : 0);
}
