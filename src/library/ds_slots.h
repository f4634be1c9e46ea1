// Slot helpers shared by the stack, queue, priority and grid containers.
#pragma once

#include <cstdint>

#include "foundation/value.h"
#include "library/ds_core.h"

// The store rule of a container slot (DS_Store), with the common case of a
// number over a number done in place: nothing to release, nothing to share.
inline void DsSlot_Store(SValue& slot, const SValue& value) {
  uint32_t kind = SValue_Kind(value);
  bool plain = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
               kind == VALUE_UNDEFINED;
  if (plain && !SValue_NeedsRelease(slot)) {
    slot = value;
    return;
  }
  DS_Store(slot, value);
}

// The record layout of a read: the oldest when legacy was asked for, the
// early one for the older header of a container, else the current one.
inline int32_t DsText_Layout(bool legacy, bool olderHeader) { return legacy ? 1 : olderHeader ? 2 : 0; }
