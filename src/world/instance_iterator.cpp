#include "world/instance_iterator.h"

#include <vector>

#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {
// Whether the walk of the object's list with descendants meets the instance.
bool InObjectList(const CGameInstance* instance, const CGameObject* object) {
  const CGameObject* listed = instance->ListedIn();
  return listed && object && (listed == object || listed->IsDescendantOf(object->m_index));
}

// Whether an instance of the pending list `list` was met before in a walk of
// the object's list and then of the pending lists, each taking the instances
// matching: an instance on both pending lists (activated and changed in one
// phase) or on one and still in the object's lists is taken once.
template <typename Matches>
bool MetBefore(const CGameInstance* instance, const CPendingList* list, const CGameObject* object, Matches&& matches) {
  if (InObjectList(instance, object)) return true;
  return list == &PendingActivationList && PendingObjectChangeList.Holds(instance) && matches(instance);
}

// From index on, the first entry of the list whose object index is target
// and that the walk did not meet before.
CGameInstance* FirstMatch(const CPendingList& list, int32_t& index, int32_t target, const CGameObject* object) {
  const auto matches = [target](const CGameInstance* i) { return i->m_objectIndex == target; };
  const std::vector<CGameInstance*>& items = list.Items();
  for (; index < static_cast<int32_t>(items.size()); ++index) {
    CGameInstance* i = items[size_t(index)];
    if (matches(i) && !MetBefore(i, &list, object, matches)) return i;
  }
  return nullptr;
}

// Whether an instance on a pending list belongs to the object index or a descendant of it.
bool OfObject(const CGameInstance* instance, int32_t objectIndex) {
  if (instance->m_objectIndex == objectIndex) return true;
  const CGameObject* object = Object_Get(instance->m_objectIndex);
  return object && object->IsDescendantOf(objectIndex);
}
}  // namespace

void Instance_VisitObject(int32_t objectIndex, bool (*visit)(CGameInstance* instance, void* context), void* context) {
  const CGameObject* object = Object_Get(objectIndex);
  if (object) {
    for (auto* n = object->m_InstancesRecursive.head; n; n = n->next)
      if (Instance_Live(n->item) && !visit(n->item, context)) return;
  }
  const auto matches = [objectIndex](const CGameInstance* i) { return OfObject(i, objectIndex); };
  for (const CPendingList* list : {&PendingObjectChangeList, &PendingActivationList}) {
    for (CGameInstance* i : *list)
      if (Instance_Live(i) && matches(i) && !MetBefore(i, list, object, matches) && !visit(i, context)) return;
  }
}

void SInstanceIterator::Begin(int32_t t, CGameInstance* self, CGameInstance* other) {
  node = nullptr;
  all = nullptr;
  object = nullptr;
  single = nullptr;
  target = t;
  state = -1;
  index = 0;
  if (t == -3) {
    all = Run_Room ? Run_Room->m_pFirstActive : nullptr;
    state = -2;
  } else if (t == -2) {
    single = other;
  } else if (t == -1) {
    single = self;
  } else if (t <= 99999) {
    state = 0;
    object = Object_Get(t);
    if (!object) {
      state = 3;
      return;
    }
    node = object->m_InstancesRecursive.head;
    if (!node || !node->item) state = 1;
  } else {
    single = Instance_Find(t);
  }
}

CGameInstance* SInstanceIterator::Current() {
  switch (state) {
    case -2: return all;
    case -1: return single;
    case 0: return node ? node->item : nullptr;
    case 1:
      if (CGameInstance* i = FirstMatch(PendingObjectChangeList, index, target, object)) return i;
      state = 2;
      index = 0;
      [[fallthrough]];
    case 2:
      if (CGameInstance* i = FirstMatch(PendingActivationList, index, target, object)) return i;
      state = 3;
      return nullptr;
    default: return nullptr;
  }
}

void SInstanceIterator::Next() {
  switch (state) {
    case -2:
      if (all) all = all->m_pNext;
      break;
    case -1: single = nullptr; break;
    case 0:
      node = node ? node->next : nullptr;
      if (!node || !node->item) {
        state = 1;
        index = 0;
      }
      break;
    case 1:
      if (index + 1 < static_cast<int32_t>(PendingObjectChangeList.size())) {
        ++index;
      } else {
        state = 2;
        index = 0;
      }
      break;
    case 2:
      if (index + 1 < static_cast<int32_t>(PendingActivationList.size())) ++index;
      else state = 3;
      break;
    default: break;
  }
}
