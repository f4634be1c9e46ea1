// Slot storage shared by the stack, queue and priority containers.
#pragma once

#include <cstdint>

#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_core.h"

// Grows a slot block to hold at least needed slots, at least doubling it so
// that a run of single additions moves the block a logarithmic number of
// times; the new slots hold real 0. Answers the slots now allocated.
inline int32_t DsSlot_Grow(SValue*& slots, int32_t allocated, int64_t needed) {
  if (needed <= allocated) return allocated;
  int64_t target = int64_t(allocated) * 2;
  if (target < needed) target = needed;
  if (target > INT32_MAX / int64_t(sizeof(SValue))) target = needed;
  slots = static_cast<SValue*>(
      MemoryManager::ReAlloc(slots, uint64_t(target) * sizeof(SValue), "Files/Support/Support_Data_Structures", __LINE__));
  return int32_t(target);
}

// The store rule of a container slot (DS_Store), with the common case of a
// number over a number done in place: nothing to release, nothing to share.
inline void DsSlot_Store(SValue& slot, const SValue& value) {
  uint32_t kind = SValue_Kind(value);
  if (!SValue_NeedsRelease(slot) &&
      (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_UNDEFINED)) {
    slot = value;
    return;
  }
  DS_Store(slot, value);
}

// The record layout of a read: the oldest when legacy was asked for, the
// early one for the older header of a container, else the current one.
inline int32_t DsText_Layout(bool legacy, bool olderHeader) { return legacy ? 1 : olderHeader ? 2 : 0; }
