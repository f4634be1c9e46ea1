/*
 * Gives scripts their skeletal animation calls: the built-ins read their arguments, find a target
 * and hand the work to CSkeletonInstance or CSkeletonSprite. Calls on an instance reach its
 * skeleton through SkeletonOf and the world hooks, calls on a sprite go from an index through
 * SkeletonSprite. A fallback result is written before a function can return early, so a script
 * gets a defined value when the target is absent. Setters that restart or alter the visible pose
 * then tell the world through SetImageIndex or PoseChanged, after the skeleton itself has changed.
 */
#include "drawing/skeleton_functions.h"

#include <string>
#include <vector>

#include "drawing/drawing_args.h"
#include "drawing/skeleton_instance.h"
#include "drawing/skeleton_sprite.h"
#include "drawing/sprite.h"
#include "drawing/value_results.h"
#include "foundation/console.h"
#include "library/ds_list.h"

namespace {

// Null covers a missing calling instance, a missing hook and a null answer from the hook, so
// callers need one test.
CSkeletonInstance* SkeletonOf(const CGameInstance* self) {
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  return self && hooks.skeletonOf ? hooks.skeletonOf(self) : nullptr;
}

// A skeleton sprite's data, or null for any other index.
const CSkeletonSprite* SkeletonSprite(int32_t index) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  // The cast below is unchecked, so the kind test has to come first: m_skeleton may be read as a
  // CSkeletonSprite only for a sprite of that kind.
  if (!sprite || sprite->m_kind != CSprite::kSkeleton || !sprite->m_skeleton) return nullptr;
  return static_cast<const CSkeletonSprite*>(sprite->m_skeleton);
}

// A name argument; null when not passed.
const char* Name(const SDrawArgs& a, int i) { return a.Has(i) ? Arg_GetString(a.args, i) : nullptr; }

// A name result: a string without text while there is no skeleton, else a
// copy of the name (empty for none).
void NameResult(SValue& result, const CSkeletonInstance* s, const std::string& name) {
  SValue_SetString(result, nullptr);
  if (s) SValue_SetString(result, name.c_str());
}

// Puts the image index back to 0 for a new animation on track 0, in step with m_frame, which
// CSkeletonInstance::StartAnimation sets to 0 as well.
void SetImageIndex(CGameInstance* self) {
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  if (self && hooks.setImageIndex) hooks.setImageIndex(self, 0);
}

void PoseChanged(CGameInstance* self) {
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  if (self && hooks.poseChanged) hooks.poseChanged(self);
}

SValue& Real(SValue& result, double value) {
  SValue_SetReal(result, value);
  return result;
}

// The shared path of the three list forms.
const CSkeletonSprite* ListTarget(const SDrawArgs& a, const char* message) {
  // The sprite is checked before the list, so when both are bad only the sprite's message appears.
  // A non-null return means that both indices were good and the caller may fill the list of
  // argument 1.
  const CSkeletonSprite* sprite = SkeletonSprite(a.Int(0));
  if (!sprite) {
    Error_ShowRuntime(message, false);
    return nullptr;
  }
  if (!DsList_Get(a.Int(1))) {
    Error_ShowRuntime("Data structure with index does not exist.", false);
    return nullptr;
  }
  return sprite;
}

}  // namespace

VANTOR_BUILTIN(F_SKELETON_Animation_Set) {
  // The result 1 says that a skeleton was found, not that the name was: SetAnimation's own answer
  // is dropped. Without a name the first animation starts.
  SDrawArgs a{argc, args};
  Real(result, 0);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  s->SetAnimation(Name(a, 0));
  SetImageIndex(self);
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Animation_Set_Ext) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  const int32_t track = a.Int(1);
  s->SetAnimationExt(Name(a, 0), track);
  // SetAnimationExt on a higher track leaves m_frame alone, so the image index must not jump back
  // there either.
  if (track == 0) SetImageIndex(self);
  PoseChanged(self);
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Animation_Get) {
  SDrawArgs a{argc, args};
  const CSkeletonInstance* s = SkeletonOf(self);
  // The track is taken only when exactly one argument was passed; with none, or more than one,
  // track 0 is used.
  NameResult(result, s, s ? s->GetAnimation(argc == 1 ? a.Int(0) : 0) : std::string());
}

VANTOR_BUILTIN(F_SKELETON_Animation_Get_Duration) {
  SDrawArgs a{argc, args};
  // An unknown name gives 0 too, after a warning on the console.
  Real(result, 0);
  if (const CSkeletonInstance* s = SkeletonOf(self)) Real(result, s->GetAnimationDuration(Name(a, 0)));
}

VANTOR_BUILTIN(F_SKELETON_Animation_Get_Frames) {
  SDrawArgs a{argc, args};
  Real(result, 0);
  if (const CSkeletonInstance* s = SkeletonOf(self)) Real(result, s->GetAnimationFrames(Name(a, 0)));
}

VANTOR_BUILTIN(F_SKELETON_Animation_Clear) {
  SDrawArgs a{argc, args};
  Real(result, 0);
  if (CSkeletonInstance* s = SkeletonOf(self)) {
    s->ClearTrack(a.Int(0));
    PoseChanged(self);
  }
}

VANTOR_BUILTIN(F_SKELETON_Animation_Get_Frame) {
  SDrawArgs a{argc, args};
  Real(result, 0);
  if (const CSkeletonInstance* s = SkeletonOf(self)) Real(result, s->GetFrame(a.Int(0)));
}

VANTOR_BUILTIN(F_SKELETON_Animation_Set_Frame) {
  SDrawArgs a{argc, args};
  Real(result, 0);
  if (CSkeletonInstance* s = SkeletonOf(self)) {
    s->SetFrame(a.Int(0), a.Float(1));
    PoseChanged(self);
  }
}

VANTOR_BUILTIN(F_SKELETON_Animation_Mix) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  const char* from = Name(a, 0);
  const char* to = Name(a, 1);
  // SetMix returns false for a null name, but its answer is not passed on: 1 means that a skeleton
  // was there.
  s->SetMix(from, to, a.Float(2));
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Skin_Set) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  s->SetSkin(Name(a, 0));
  PoseChanged(self);
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Skin_Get) {
  const CSkeletonInstance* s = SkeletonOf(self);
  NameResult(result, s, s ? s->GetSkin() : std::string());
}

VANTOR_BUILTIN(F_SKELETON_Attachment_Set) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  const char* slot = Name(a, 0);
  if (!s) return;
  const char* name = nullptr;
  // A string is the attachment's name. A number is a sprite index: the sprite's name becomes the
  // attachment's name, and the attachment is built from frame 0 only if HasAttachment does not
  // find it, so later calls reuse it. With no second argument, or an index without a sprite, name
  // stays null and is passed on as null.
  if (a.Has(1) && SValue_Kind(args[1]) == VALUE_STRING) {
    name = Arg_GetString(args, 1);
  } else if (a.Has(1)) {
    const int32_t index = a.Int(1);
    if (Sprite_Exists(index)) {
      const CSprite* sprite = Sprite_Get(index);
      name = Sprite_GetName(index);
      if (!s->HasAttachment(slot, name))
        s->CreateAttachmentFromSprite(name, sprite, 0, float(sprite->m_xOrigin), float(sprite->m_yOrigin), 1, 1, 0);
    }
  }
  s->SetAttachment(slot, name, false);
  PoseChanged(self);
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Attachment_Get) {
  SDrawArgs a{argc, args};
  const CSkeletonInstance* s = SkeletonOf(self);
  NameResult(result, s, s ? s->GetAttachment(Name(a, 0)) : std::string());
}

// Registered with one argument: every argument past the name is read only
// when passed (the frame 0, the sprite's origin, unit scales, no rotation).
VANTOR_BUILTIN(F_SKELETON_Attachment_Create) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  const char* name = Name(a, 0);
  // The default of -1 keeps a missing index from falling back to sprite 0.
  const int32_t index = a.Int(1, -1);
  if (!name || !Sprite_Exists(index)) return;
  const CSprite* sprite = Sprite_Get(index);
  const int32_t frame = a.Int(2);
  if (frame < 0) return;
  s->CreateAttachmentFromSprite(name, sprite, frame, a.Float(3, float(sprite->m_xOrigin)),
                                a.Float(4, float(sprite->m_yOrigin)), a.Float(5, 1), a.Float(6, 1), a.Float(7));
  Real(result, 1);
}

VANTOR_BUILTIN(F_SKELETON_Collision_Draw_Set) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  s->m_drawCollision = a.Bool(0);
  Real(result, 1);
}

namespace {
// The method is a template argument, so one body serves both getters. The result tells three
// outcomes apart: -1 without a skeleton, 0 when the method returns false and 1 when it returns
// true.
template <bool (CSkeletonInstance::*Get)(const char*, int32_t) const>
void BoneRead(SValue& result, CGameInstance* self, const SDrawArgs& a) {
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  const char* bone = Name(a, 0);
  Real(result, (s->*Get)(bone, a.Int(1)) ? 1 : 0);
}
// Same results as BoneRead, for methods that change the skeleton and so cannot be const.
template <bool (CSkeletonInstance::*Set)(const char*, int32_t)>
void BoneWrite(SValue& result, CGameInstance* self, const SDrawArgs& a) {
  Real(result, -1);
  CSkeletonInstance* s = SkeletonOf(self);
  if (!s) return;
  const char* bone = Name(a, 0);
  Real(result, (s->*Set)(bone, a.Int(1)) ? 1 : 0);
}
}  // namespace

VANTOR_BUILTIN(F_SKELETON_Bone_Data_Get) { BoneRead<&CSkeletonInstance::GetBoneData>(result, self, {argc, args}); }
VANTOR_BUILTIN(F_SKELETON_Bone_Data_Set) { BoneWrite<&CSkeletonInstance::SetBoneData>(result, self, {argc, args}); }
VANTOR_BUILTIN(F_SKELETON_Bone_State_Get) { BoneRead<&CSkeletonInstance::GetBoneState>(result, self, {argc, args}); }
VANTOR_BUILTIN(F_SKELETON_Bone_State_Set) { BoneWrite<&CSkeletonInstance::SetBoneState>(result, self, {argc, args}); }

VANTOR_BUILTIN(F_SKELETON_Get_Minmax) {
  float box[4] = {0, 0, 0, 0};
  CSkeletonInstance* s = SkeletonOf(self);
  // A failed GetMinMax may have written part of the box, so it is cleared again and the script
  // gets four zeros.
  if (!s || !s->GetMinMax(box)) box[0] = box[1] = box[2] = box[3] = 0;
  SValue_SetReal(result, 0);
  MakeRealArray(result, {box[0], box[1], box[2], box[3]});
}

VANTOR_BUILTIN(F_SKELETON_Get_Num_Bounds) {
  Real(result, 0);
  if (CSkeletonInstance* s = SkeletonOf(self)) Real(result, s->GetNumBounds());
}

VANTOR_BUILTIN(F_SKELETON_Get_Bounds) {
  SDrawArgs a{argc, args};
  CSkeletonInstance* s = SkeletonOf(self);
  std::string name;
  std::vector<float> points;
  SValue_SetReal(result, 0);
  // Even on failure the array holds a count of 0 and a name, so a script can read entries 0 and 1
  // without testing its length.
  if (!s || !s->GetBounds(a.Int(0), name, points)) {
    MakeMixedArray(result, {{0, nullptr}, {0, ""}});
    return;
  }
  // The array is the corner count, the name, then x and y of each corner: four corners are 8
  // floats, so count is 4 and there are 2 + 8 = 10 entries. Halving drops an odd float at the end,
  // and the loop stops at 2 * count to match.
  const size_t count = points.size() / 2;
  std::vector<SMixedEntry> entries;
  entries.reserve(2 + 2 * count);
  entries.push_back({double(count), nullptr});
  // The entry points into name, so name must stay unchanged until MakeMixedArray has run.
  entries.push_back({0, name.c_str()});
  for (size_t i = 0; i < 2 * count; ++i) entries.push_back({double(points[i]), nullptr});
  MakeMixedArray(result, int32_t(entries.size()), entries.data());
}

VANTOR_BUILTIN(F_DRAW_Skeleton) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  const CSkeletonSprite* sprite = SkeletonSprite(a.Int(0));
  if (!sprite) return;
  const char* animation = Name(a, 1);
  const char* skin = Name(a, 2);
  // Argument 3 is a whole number here but may have a fraction in F_DRAW_Skeleton_Time; the
  // arguments after it keep the same order and defaults in both. The result is -1 even after
  // drawing.
  sprite->DrawAnimation(animation, skin, a.Int(3), a.Colour(9, 0xFFFFFF), self, a.Float(4), a.Float(5),
                        a.Float(6, 1), a.Float(7, 1), a.Float(8), a.Float(10, 1));
}

VANTOR_BUILTIN(F_DRAW_Skeleton_Time) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  const CSkeletonSprite* sprite = SkeletonSprite(a.Int(0));
  if (!sprite) return;
  const char* animation = Name(a, 1);
  const char* skin = Name(a, 2);
  sprite->DrawTime(animation, skin, a.Colour(9, 0xFFFFFF), a.Float(3), a.Float(4), a.Float(5), a.Float(6, 1),
                   a.Float(7, 1), a.Float(8), a.Float(10, 1));
}

// Registered with four arguments: those past the fourth are read only when
// passed (at the origin, unscaled, unturned, white and opaque).
VANTOR_BUILTIN(F_DRAW_Skeleton_Instance) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  const int32_t id = a.Int(0, -1);
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  CGameInstance* instance = id >= 0 && hooks.findInstance ? hooks.findInstance(id) : nullptr;
  if (!instance) {
    DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
    return;
  }
  const CSkeletonInstance* s = SkeletonOf(instance);
  if (!s) {
    DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n", id);
    return;
  }
  // The sprite comes from the instance that was found, not from an argument. The instance's
  // skeleton is passed as const, as the source for a copy.
  const CSkeletonSprite* sprite = SkeletonSprite(hooks.spriteOf ? hooks.spriteOf(instance) : -1);
  if (!sprite) return;
  const char* animation = Name(a, 1);
  const char* skin = Name(a, 2);
  sprite->DrawInstanceCopy(*s, animation, skin, a.Colour(9, 0xFFFFFF), a.Float(3), a.Float(4), a.Float(5),
                           a.Float(6, 1), a.Float(7, 1), a.Float(8), a.Float(10, 1));
}

VANTOR_BUILTIN(F_DRAW_Skeleton_Collision) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  const CSkeletonSprite* sprite = SkeletonSprite(a.Int(0));
  if (!sprite) return;
  const char* animation = Name(a, 1);
  a.Int(8);  // the colour: read, no effect
  sprite->DrawCollision(animation, a.Int(2), a.Float(3), a.Float(4), a.Float(5, 1), a.Float(6, 1), a.Float(7));
}

VANTOR_BUILTIN(F_SKELETON_Animation_List) {
  SDrawArgs a{argc, args};
  // The result stays -1 whether or not the list was filled; the names go into the list itself,
  // which must already exist.
  Real(result, -1);
  if (const CSkeletonSprite* sprite = ListTarget(a, "skeleton_animation_list: Sprite is not a Skeleton"))
    sprite->ListAnimations(a.Int(1));
}

VANTOR_BUILTIN(F_SKELETON_Skin_List) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  if (const CSkeletonSprite* sprite = ListTarget(a, "skeleton_skin_list: Sprite is not a Skeleton"))
    sprite->ListSkins(a.Int(1));
}

VANTOR_BUILTIN(F_SKELETON_Slot_Data) {
  SDrawArgs a{argc, args};
  Real(result, -1);
  if (const CSkeletonSprite* sprite = ListTarget(a, "skeleton_slot_map: Sprite is not a Skeleton"))
    sprite->SlotData(a.Int(1));
}
