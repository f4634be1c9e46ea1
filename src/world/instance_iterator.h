// SInstanceIterator: walks the instances a target names (-3 all, -2 other,
// -1 self, 0..99999 an object type with its descendants, above that an
// instance id), including instances whose object change or activation is
// still pending.
#pragma once

#include <cstdint>

#include "world/linked_list.h"

class CGameInstance;
class CGameObject;

struct SInstanceIterator {
  SLinkedList<CGameInstance>::Node* node = nullptr;
  CGameInstance* all = nullptr;
  CGameObject* object = nullptr;
  CGameInstance* single = nullptr;
  int32_t target = 0;
  int32_t state = -1;  // -2 all, -1 single, 0 object list, 1 pending changes, 2 pending activations, 3 done
  int32_t index = 0;

  void Begin(int32_t target, CGameInstance* self, CGameInstance* other);
  // The current instance, or null when the iteration has ended.
  CGameInstance* Current();
  void Next();
};

// Visits in order, until visit answers false, the live (unmarked, active)
// instances of an object index: its instances with those of its descendants,
// then those of it or a descendant on the pending object-change and
// activation lists.
void Instance_VisitObject(int32_t objectIndex, bool (*visit)(CGameInstance* instance, void* context), void* context);
