// cARRAY_CLASS: the engine's growable array of pointers with free-slot reuse.
#pragma once

#include <cstdint>

#include "foundation/memory.h"

// Invariants: used is one more than the highest slot ever stored; capacity >=
// used; null items are free slots (items are stored over but never emptied
// one by one: FreeItems releases them all).
template <typename P>
struct cARRAY_CLASS {
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t growStep = 8;
  P* items = nullptr;
  int32_t firstFree = 0;  // every slot below it holds an item

  // Stores the pointer in the first null slot below used, else appends it at
  // used (growing the capacity by the step, or by half when that is more,
  // so that adding many items takes linear time); answers the slot.
  int32_t Add(P pointer) {
    // Slots below firstFree are known to be taken: items are only ever
    // stored over, never emptied, outside FreeItems.
    for (int32_t i = firstFree; i < used; ++i) {
      if (items[i] == nullptr) {
        items[i] = pointer;
        firstFree = i + 1;
        return i;
      }
    }
    if (used >= capacity) {
      const int32_t step = growStep > 0 ? growStep : 1;
      SetCapacity(capacity + (capacity / 2 > step ? capacity / 2 : step));
    }
    int32_t slot = used;
    items[slot] = pointer;
    used = slot + 1;
    firstFree = used;
    return slot;
  }

  // Reallocates to exactly n items; new items are null.
  void SetCapacity(int32_t n) {
    items = static_cast<P*>(MemoryManager::ReAlloc(items, uint64_t(n) * sizeof(P), __FILE__, __LINE__));
    for (int32_t i = capacity; i < n; ++i) items[i] = nullptr;
    capacity = n;
    if (used > n) used = n;
    if (firstFree > used) firstFree = used;
  }

  // Releases the item array (not what the items point to).
  void FreeItems() {
    MemoryManager::Free(items);
    items = nullptr;
    capacity = 0;
    used = 0;
    firstFree = 0;
  }
};
