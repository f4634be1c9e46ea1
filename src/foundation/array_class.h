// cARRAY_CLASS: the engine's growable array of pointers with free-slot reuse.
#pragma once

#include <cstdint>

#include "foundation/memory.h"

// Invariants: used is one more than the highest slot ever stored (emptying a
// slot leaves it unchanged); capacity >= used; null items are free slots.
template <typename P>
struct cARRAY_CLASS {
  int32_t capacity = 0;
  int32_t used = 0;
  int32_t growStep = 8;
  P* items = nullptr;

  // Stores the pointer in the first null slot below used, else appends it at
  // used (growing the capacity by the step when full); answers the slot.
  int32_t Add(P pointer) {
    for (int32_t i = 0; i < used; ++i) {
      if (items[i] == nullptr) {
        items[i] = pointer;
        return i;
      }
    }
    if (used >= capacity) SetCapacity(capacity + (growStep > 0 ? growStep : 1));
    int32_t slot = used;
    items[slot] = pointer;
    used = slot + 1;
    return slot;
  }

  // Reallocates to exactly n items; new items are null.
  void SetCapacity(int32_t n) {
    items = static_cast<P*>(MemoryManager::ReAlloc(items, uint64_t(n) * sizeof(P), __FILE__, __LINE__));
    for (int32_t i = capacity; i < n; ++i) items[i] = nullptr;
    capacity = n;
    if (used > n) used = n;
  }

  // Releases the item array (not what the items point to).
  void FreeItems() {
    MemoryManager::Free(items);
    items = nullptr;
    capacity = 0;
    used = 0;
  }
};
