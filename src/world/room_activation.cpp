/*
 * Switches instances of the running room between active and deactivated, selecting them by object,
 * id or rectangle. Most operations snapshot the matching instances through ForEachWithFlag and
 * then flip each one with SetActive, which ignores null, marked or already switched instances.
 * Instance_DeactivateObject instead walks an SInstanceIterator and queues its changes itself. The
 * deactivating calls that take notme finish with ApplyNotMe, so self ends up active even if the
 * pass has just switched it off.
 */
#include "world/room_activation.h"

#include <vector>

#include "drawing/sprite.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {
void SetActive(CGameInstance* instance, bool active) {
  if (!instance || instance->m_marked || (instance->m_deactivated != 0) == !active) return;
  instance->SetDeactivated(!active);
  PendingActivationList.push_back(instance);
}

// Every instance of both lists whose deactivated flag equals deactivated (the
// next link read first, so the visit may change flags).
template <typename Visit>
void ForEachWithFlag(bool deactivated, Visit&& visit) {
  if (!Run_Room) return;
  // Both lists are searched because a flipped instance stays in its old list until the room moves
  // it, so the flag decides, not the list. Collecting first keeps the visits from affecting the
  // selection.
  std::vector<CGameInstance*> chosen;
  for (CGameInstance* list : {Run_Room->m_pFirstActive, Run_Room->m_pFirstDeactivated})
    for (CGameInstance* i = list; i; i = i->m_pNext)
      if (!i->m_marked && (i->m_deactivated != 0) == deactivated) chosen.push_back(i);
  for (CGameInstance* i : chosen) visit(i);
}

bool BoxOutside(CGameInstance* i, float left, float top, float right, float bottom) {
  if (i->m_bboxDirty) Compute_BoundingBox(i, false);
  const SInstanceBox& b = i->m_bbox;
  // The comparisons are strict, so a box that merely touches an edge is not outside: with right =
  // 100, a box starting at 100 still counts as in the region.
  return b.right < left || b.left > right || b.bottom < top || b.top > bottom;
}

void ApplyNotMe(CGameInstance* self, bool notme) {
  if (notme && self && !self->m_marked && self->m_deactivated) SetActive(self, true);
}
}  // namespace

void Instance_DeactivateAll(CGameInstance* self, bool notme) {
  ForEachWithFlag(false, [](CGameInstance* i) { SetActive(i, false); });
  ApplyNotMe(self, notme);
}

void Instance_DeactivateObject(CGameInstance* self, CGameInstance* other, int32_t target) {
  std::vector<CGameInstance*> changed;
  SInstanceIterator it;
  it.Begin(target, self, other);
  for (CGameInstance* i = it.Current(); i; it.Next(), i = it.Current()) {
    // The flag is set during the walk, so an instance the iterator yields twice is queued once.
    if (i->m_marked || i->m_deactivated) continue;
    i->SetDeactivated(true);
    changed.push_back(i);
  }
  for (CGameInstance* i : changed) PendingActivationList.push_back(i);
}

void Instance_DeactivateRegion(CGameInstance* self, float left, float top, float width, float height, bool inside,
                               bool notme) {
  const float right = left + width, bottom = top + height;
  ForEachWithFlag(false, [&](CGameInstance* i) {
    // With inside true this takes boxes touching the region, with false those wholly outside. For
    // a region from 0 to 100, a box from 90 to 110 is deactivated only when inside is true.
    if (BoxOutside(i, left, top, right, bottom) != inside) SetActive(i, false);
  });
  ApplyNotMe(self, notme);
}

void Instance_ActivateAll() {
  ForEachWithFlag(true, [](CGameInstance* i) { SetActive(i, true); });
}

void Instance_ActivateObject(CGameInstance* self, CGameInstance* other, int32_t target) {
  if (target == -3) {
    Instance_ActivateAll();
  } else if (target == -1 || target == -2) {
    // Negative targets other than -1, -2 and -3 match no branch and change nothing.
    SetActive(target == -1 ? self : other, true);
  } else if (target >= 0 && target <= 99999) {
    ForEachWithFlag(true, [&](CGameInstance* i) {
      if (i->m_objectIndex == target || (i->m_pObject && i->m_pObject->IsDescendantOf(target))) SetActive(i, true);
    });
  } else if (target > 99999) {
    SetActive(Instance_Find(target), true);
  }
}

void Instance_ActivateRegion(float left, float top, float width, float height, bool inside) {
  const float right = left + width, bottom = top + height;
  ForEachWithFlag(true, [&](CGameInstance* i) {
    bool outside;
    // With neither sprite nor mask, the instance's position is tested instead of its box, edges
    // again included.
    if (Sprite_Exists(i->m_spriteIndex) || Sprite_Exists(i->m_maskIndex))
      outside = BoxOutside(i, left, top, right, bottom);
    else
      outside = i->m_y > bottom || i->m_y < top || i->m_x > right || i->m_x < left;
    if (outside != inside) SetActive(i, true);
  });
}

namespace {
// Whether an entry names the instance: its object index, its id, or an
// object type its object descends from.
bool Names(const std::vector<int32_t>& entries, const CGameInstance* i) {
  for (int32_t e : entries) {
    if (e == i->m_objectIndex || e == i->m_id) return true;
    if (e >= 0 && e <= 99999 && i->m_pObject && i->m_pObject->IsDescendantOf(e)) return true;
  }
  return false;
}
}  // namespace

void Instance_DeactivateRegionSpecial(CGameInstance* self, float left, float top, float width, float height,
                                      bool inside, bool notme, const std::vector<int32_t>& keep,
                                      const std::vector<int32_t>& force) {
  const float right = left + width, bottom = top + height;
  ForEachWithFlag(false, [&](CGameInstance* i) {
    // Force is tested first, so an instance named in both lists is deactivated.
    if (Names(force, i)) SetActive(i, false);
    else if (!Names(keep, i) && BoxOutside(i, left, top, right, bottom) != inside) SetActive(i, false);
  });
  ApplyNotMe(self, notme);
}
