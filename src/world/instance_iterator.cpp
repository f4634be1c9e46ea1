#include "world/instance_iterator.h"

#include <vector>

#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"

namespace {
// From index on, the first entry of the list whose object index is target.
CGameInstance* FirstMatch(const std::vector<CGameInstance*>& list, int32_t& index, int32_t target) {
  for (; index < static_cast<int32_t>(list.size()); ++index)
    if (list[size_t(index)]->m_objectIndex == target) return list[size_t(index)];
  return nullptr;
}

bool Live(const CGameInstance* instance) { return !instance->m_marked && !instance->m_deactivated; }

// Whether an instance on a pending list belongs to the object index or a descendant of it.
bool OfObject(const CGameInstance* instance, int32_t objectIndex) {
  if (instance->m_objectIndex == objectIndex) return true;
  const CGameObject* object = Object_Get(instance->m_objectIndex);
  return object && object->IsDescendantOf(objectIndex);
}
}  // namespace

void Instance_VisitObject(int32_t objectIndex, bool (*visit)(CGameInstance* instance, void* context), void* context) {
  if (CGameObject* object = Object_Get(objectIndex)) {
    for (auto* n = object->m_InstancesRecursive.head; n; n = n->next)
      if (Live(n->item) && !visit(n->item, context)) return;
  }
  for (const CPendingList* list : {&PendingObjectChangeList, &PendingActivationList}) {
    for (CGameInstance* i : *list)
      if (Live(i) && OfObject(i, objectIndex) && !visit(i, context)) return;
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
      if (CGameInstance* i = FirstMatch(PendingObjectChangeList.Items(), index, target)) return i;
      state = 2;
      index = 0;
      [[fallthrough]];
    case 2:
      if (CGameInstance* i = FirstMatch(PendingActivationList.Items(), index, target)) return i;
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
