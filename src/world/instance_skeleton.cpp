/*
 * Keeps a skeleton for each instance that needs one, tests collisions against it and gives
 * skeleton drawing its way back to instances. The skeleton hangs on the instance's side record,
 * where Instance_GetSkeleton makes it on demand. Each collision test asks Testable for a usable
 * skeleton, makes the instance the current one for the length of the test and passes on the pose
 * built by PoseOf. The hooks work the other way round and must be registered before skeleton code
 * can call them.
 */
#include "world/instance_skeleton.h"

#include <cmath>

#include "drawing/graphic_functions.h"
#include "drawing/skeleton_instance.h"
#include "drawing/skeleton_sprite.h"
#include "drawing/sprite.h"
#include "world/events.h"
#include "world/room.h"

namespace {

// The kind is checked before the cast, since only a sprite of the skeleton kind is known to hold a
// CSkeletonSprite.
const CSkeletonSprite* SkeletonSpriteOf(int32_t index) {
  const CSprite* sprite = Sprite_Exists(index) ? Sprite_Get(index) : nullptr;
  if (!sprite || sprite->m_kind != CSprite::kSkeleton || !sprite->m_skeleton) return nullptr;
  return static_cast<const CSkeletonSprite*>(sprite->m_skeleton);
}

CSkeletonInstance* Stored(const CGameInstance* instance) {
  return static_cast<CSkeletonInstance*>(instance->ExtrasRead().skeleton);
}

CSkeletonInstance::SPose PoseOf(const CGameInstance* i) {
  CSkeletonInstance::SPose pose;
  // The fraction is dropped, so image index 2.9 poses frame 2.
  pose.frame = static_cast<int32_t>(i->m_imageIndex);
  pose.x = i->m_x;
  pose.y = i->m_y;
  pose.xscale = i->m_imageXScale;
  pose.yscale = i->m_imageYScale;
  pose.angle = i->m_imageAngle;
  return pose;
}

// The instance stands as the one being drawn while its skeleton is posed
// for a test, so the events keyed on the way reach it.
struct SCurrentInstance {
  // The previous instance is put back by the destructor, so tests can nest and may return early.
  // It has to be a named local: a temporary would restore the old value before the test runs.
  explicit SCurrentInstance(const CGameInstance* i) : previous(CurrentSpriteInstance) { CurrentSpriteInstance = i; }
  ~SCurrentInstance() { CurrentSpriteInstance = previous; }
  const CGameInstance* previous;
};

// The skeleton to test for the instance: its own when its mask is its
// skeleton sprite and it has bounding polygons.
CSkeletonInstance* Testable(CGameInstance* instance) {
  // The skeleton is built from the instance's own sprite, so it can stand for the mask only when
  // both are the same sprite.
  if (Instance_MaskSprite(instance) != instance->m_spriteIndex || !SkeletonSpriteOf(instance->m_spriteIndex)) return nullptr;
  CSkeletonInstance* s = Instance_GetSkeleton(instance);
  return s && s->HasSkeleton() && s->GetNumBounds() > 0 ? s : nullptr;
}

}  // namespace

CSkeletonInstance* Instance_GetSkeleton(const CGameInstance* instance) {
  if (!instance) return nullptr;
  // A stored skeleton is returned without comparing it with the present sprite, so whoever changes
  // the sprite must free it first.
  if (CSkeletonInstance* s = Stored(instance)) return s;
  const CSkeletonSprite* sprite = SkeletonSpriteOf(instance->m_spriteIndex);
  if (!sprite) return nullptr;
  auto* s = new CSkeletonInstance(sprite);
  const_cast<CGameInstance*>(instance)->Extras().skeleton = s;
  return s;
}

void Instance_FreeSkeleton(CGameInstance* instance) {
  CSkeletonInstance* s = Stored(instance);
  // Leaving here also keeps Extras() from being called for an instance that has no skeleton.
  if (!s) return;
  instance->Extras().skeleton = nullptr;
  delete s;
}

void Instance_CopySkeleton(CGameInstance* target, const CGameInstance* source) {
  // The target's old skeleton goes first, so it is gone even when the source has none. Target and
  // source must be different instances, or the skeleton would be freed before it is copied.
  Instance_FreeSkeleton(target);
  const CSkeletonInstance* from = Stored(source);
  if (!from) return;
  auto* s = new CSkeletonInstance();
  s->CopyFromInstance(*from);
  target->Extras().skeleton = s;
}

bool InstanceSkeleton_Box(CGameInstance* instance, SInstanceBox& box) {
  CSkeletonInstance* s = Testable(instance);
  int32_t b[4];
  SCurrentInstance current(instance);
  if (!s || !s->GetBBox(PoseOf(instance), b)) return false;
  // The four values come as left, top, right, bottom. On failure the caller's box is left
  // untouched.
  box = SInstanceBox{b[0], b[1], b[2], b[3]};
  return true;
}

// The answer counts only when found is true: false with found true is a definite miss, while false
// with found false means that nothing was tested. The rectangle, ellipse and line tests below
// follow the same pattern.
bool InstanceSkeleton_Point(CGameInstance* instance, float px, float py, bool& found) {
  CSkeletonInstance* s = Testable(instance);
  found = s != nullptr;
  SCurrentInstance current(instance);
  return s && s->CollisionPoint(PoseOf(instance), px, py);
}

bool InstanceSkeleton_Rectangle(CGameInstance* instance, float x1, float y1, float x2, float y2, bool& found) {
  CSkeletonInstance* s = Testable(instance);
  found = s != nullptr;
  SCurrentInstance current(instance);
  return s && s->CollisionRectangle(PoseOf(instance), x1, y1, x2, y2);
}

bool InstanceSkeleton_Ellipse(CGameInstance* instance, const SInstanceBox& r, bool& found) {
  CSkeletonInstance* s = Testable(instance);
  found = s != nullptr;
  SCurrentInstance current(instance);
  return s && s->CollisionEllipse(PoseOf(instance), r.left, r.top, r.right, r.bottom);
}

bool InstanceSkeleton_Line(CGameInstance* instance, float x1, float y1, float x2, float y2, bool& found) {
  CSkeletonInstance* s = Testable(instance);
  found = s != nullptr;
  SCurrentInstance current(instance);
  return s && s->CollisionLine(PoseOf(instance), x1, y1, x2, y2);
}

// Two skeletons are tested against each other. With only one, the other instance takes part
// through its mask sprite, whichever of the two arguments it is.
bool InstanceSkeleton_Instance(CGameInstance* a, CGameInstance* b, bool& found) {
  CSkeletonInstance* sa = Testable(a);
  CSkeletonInstance* sb = Testable(b);
  found = sa || sb;
  SCurrentInstance current(a);
  if (sa && sb) return sa->CollisionSkeleton(PoseOf(a), *sb, PoseOf(b));
  CSkeletonInstance* s = sa ? sa : sb;
  CGameInstance* skeletal = sa ? a : b;
  CGameInstance* plain = sa ? b : a;
  if (!s) return false;
  const int32_t sprite = Instance_MaskSprite(plain);
  // The box is used as stored and not recomputed here, so it must be current when this is called.
  const SInstanceBox& box = plain->m_bbox;
  return s->CollisionSprite(PoseOf(skeletal), Sprite_Exists(sprite) ? Sprite_Get(sprite) : nullptr, box.left, box.top,
                            box.right, box.bottom, static_cast<int32_t>(plain->m_imageIndex), plain->m_x, plain->m_y,
                            plain->m_imageXScale, plain->m_imageYScale, plain->m_imageAngle);
}

void InstanceSkeleton_RegisterHooks() {
  SSkeletonWorldHooks hooks;
  hooks.skeletonOf = Instance_GetSkeleton;
  hooks.otherEvent = [](CGameInstance* instance, int32_t subtype) {
    // The instance is both self and other of the event.
    Instance_PerformEvent(instance, instance, EVENT_OTHER, subtype);
  };
  hooks.setImageIndex = [](CGameInstance* instance, float index) { instance->SetImageIndex(index); };
  // A changed pose can change the bounds taken from the skeleton, so it is reported as a move
  // although the position is the same.
  hooks.poseChanged = [](CGameInstance* instance) { instance->MarkMoved(); };
  // Before a room is running the speed is reported as 0.
  hooks.roomSpeed = [] { return Run_Room ? Run_Room->m_speed : 0; };
  hooks.findInstance = Instance_Find;
  hooks.spriteOf = [](const CGameInstance* instance) -> int32_t { return instance->m_spriteIndex; };
  Skeleton_SetWorldHooks(hooks);
}
