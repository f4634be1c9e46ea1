// The drawing of skeleton sprites: through the skeleton of the instance being
// drawn, or through a short-lived skeleton for the drawing built-ins; and the
// lists of a skeleton sprite's animations, skins and slots.
#include <memory>

#include "drawing/graphic_functions.h"
#include "drawing/skeleton_instance.h"
#include "drawing/skeleton_sprite.h"
#include "foundation/ds_mutex.h"
#include "foundation/value.h"
#include "library/ds_async.h"
#include "library/ds_list.h"

namespace {

// The animation by name (when it is not already on track 0), or the first.
void ChooseAnimation(CSkeletonInstance& s, const skeleton::SkeletonData& data, const char* name) {
  if (!name) {
    s.SetAnimation(nullptr);
    return;
  }
  // An unknown name leaves the current animation running, and one already on track 0 is not set
  // again, so repeated draws do not keep resetting it.
  if (s.GetAnimation(0) != name && data.FindAnimation(name)) s.SetAnimation(name);
}

void ChooseSkin(CSkeletonInstance& s, const char* name) {
  if (!name) {
    s.SetSkin(nullptr);
    return;
  }
  // Unlike an animation's name, this one is handed on without first being looked up in the data.
  if (s.GetSkin() != name) s.SetSkin(name);
}

void AddString(CDsList* list, const std::string& text) {
  SValue v;
  SValue_InitString(v, text.c_str());
  list->Add(v);
  SValue_Clear(v);
}

void AddReal(CDsList* list, double real) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, real);
  list->Add(v);
}

}  // namespace

void CSkeletonSprite::Draw(int32_t frame, uint32_t colour, float x, float y, float xscale, float yscale, float angle,
                           float alpha) const {
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  // Outside an instance's drawing, or with no hook set, there is no skeleton to borrow and the
  // call falls through to DrawAnimation.
  CSkeletonInstance* own =
      CurrentSpriteInstance && hooks.skeletonOf ? hooks.skeletonOf(CurrentSpriteInstance) : nullptr;
  if (own) {
    // The flag is shared by all skeletons and read when world matrices are computed, so each draw
    // sets it before posing.
    skeleton::Skeleton_SetYDown(true);
    if (!own->HasSkeleton()) return;
    // Posing comes before DrawSlots, which draws the slots as this call left them.
    own->SetPose(frame, const_cast<CGameInstance*>(CurrentSpriteInstance), x, y, xscale, yscale, angle);
    own->DrawSlots(colour, alpha);
    if (own->m_drawCollision) own->DrawBounds();
    return;
  }
  // The null instance makes DrawAnimation build a temporary skeleton, and the null names ask for
  // the default animation and skin.
  DrawAnimation(nullptr, nullptr, frame, colour, nullptr, x, y, xscale, yscale, angle, alpha);
}

void CSkeletonSprite::DrawAnimation(const char* animation, const char* skin, int32_t frame, uint32_t colour,
                                    CGameInstance* instance, float x, float y, float xscale, float yscale, float angle,
                                    float alpha) const {
  if (!m_data) return;
  skeleton::Skeleton_SetYDown(true);
  const SSkeletonWorldHooks& hooks = Skeleton_WorldHooks();
  CSkeletonInstance* s = instance && hooks.skeletonOf ? hooks.skeletonOf(instance) : nullptr;
  if (s && s->Data() != m_data.get()) s = nullptr;  // the instance shows another skeleton
  // Declared outside the block so that the temporary skeleton lives until the drawing is done; s
  // only borrows it.
  std::unique_ptr<CSkeletonInstance> temporary;
  if (!s) {
    temporary = std::make_unique<CSkeletonInstance>(this);
    s = temporary.get();
  }
  // When s is the instance's own skeleton, the animation and skin chosen here stay on it after the
  // draw.
  ChooseAnimation(*s, *m_data, animation);
  ChooseSkin(*s, skin);
  s->SetPose(frame, nullptr, x, y, xscale, yscale, angle);
  s->DrawSlots(colour, alpha);
}

void CSkeletonSprite::DrawTime(const char* animation, const char* skin, uint32_t colour, float time, float x, float y,
                               float xscale, float yscale, float angle, float alpha) const {
  if (!m_data) return;
  skeleton::Skeleton_SetYDown(true);
  CSkeletonInstance s(this);
  // The skeleton is new on each call, so there is no current animation to compare with and the
  // names are set directly. Both come before the pose, which is taken at a time rather than a
  // frame.
  s.SetAnimation(animation);
  s.SetSkin(skin);
  s.SetPoseTime(time, x, y, xscale, yscale, angle);
  s.DrawSlots(colour, alpha);
}

void CSkeletonSprite::DrawInstanceCopy(const CSkeletonInstance& source, const char* animation, const char* skin,
                                       uint32_t colour, float frame, float x, float y, float xscale, float yscale,
                                       float angle, float alpha) const {
  skeleton::Skeleton_SetYDown(true);
  CSkeletonInstance s;
  // Works on a copy, so the animation, skin and pose set below leave the source as it was.
  s.CopyFromInstance(source);
  if (!s.HasSkeleton()) return;
  s.SetAnimation(animation);
  s.SetSkin(skin);
  s.SetPose(int32_t(frame), nullptr, x, y, xscale, yscale, angle);
  for (const auto& slot : source.GetSkeleton()->Slots()) {
    const skeleton::Attachment* shown = slot->attachment;
    // Done after SetPose, so the pose cannot overwrite it. With runtimeOnly set, only attachments
    // made at run time are carried over: a name known just to a skin finds no match, and the slot
    // keeps what the copy's own pose gave it. A slot empty in the source is emptied here too.
    s.SetAttachment(slot->Data().name.c_str(), shown ? shown->name.c_str() : nullptr, true);
  }
  s.DrawSlots(colour, alpha);
}

void CSkeletonSprite::DrawCollision(const char* animation, int32_t frame, float x, float y, float xscale, float yscale,
                                    float angle) const {
  if (!m_data) return;
  skeleton::Skeleton_SetYDown(true);
  CSkeletonInstance s(this);
  // No skin is chosen, so the polygons are those the new skeleton shows by default.
  s.SetAnimation(animation);
  s.SetPose(frame, nullptr, x, y, xscale, yscale, angle);
  s.DrawBounds();
}

void CSkeletonSprite::ListAnimations(int32_t id) const {
  CDsList* list = DsList_Get(id);
  if (!list || !m_data) return;
  // Names are added after whatever the list already holds, in data order; the list is not cleared
  // first.
  for (const auto& animation : m_data->animations) AddString(list, animation->Name());
}

void CSkeletonSprite::ListSkins(int32_t id) const {
  CDsList* list = DsList_Get(id);
  if (!list || !m_data) return;
  for (const auto& skin : m_data->skins) AddString(list, skin->Name());
}

void CSkeletonSprite::SlotData(int32_t id) const {
  CDsList* list = DsList_Get(id);
  if (!list || !m_data) return;
  for (const auto& slot : m_data->slots) {
    const std::string& bone = m_data->bones[size_t(slot->bone)]->name;
    // The text pointers belong to m_data and to a literal, so they outlast the call that builds
    // the map.
    const char* attachment = slot->attachmentName.empty() ? "(none)" : slot->attachmentName.c_str();
    const SDsPair pairs[3] = {{"name", 0, slot->name.c_str()}, {"bone", 0, bone.c_str()},
                              {"attachment", 0, attachment}};
    // Each slot gets a new map of its own, and the list receives its id as a plain number.
    AddReal(list, DsMap_CreateFromPairs(pairs, 3));
  }
}
