// Slot storage of the queue and priority containers: one block while small,
// doubling up to kBlockSlots slots, then further blocks of kBlockSlots, so
// that a long container never moves or re-zeroes its values to grow. Slot i
// lives in block i >> kShift. The storage holds values but never releases
// them: its owner does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "foundation/value.h"

class CDsSlotBlocks {
 public:
  static constexpr int32_t kShift = 10;
  static constexpr int32_t kBlockSlots = 1 << kShift;

  CDsSlotBlocks() = default;
  ~CDsSlotBlocks();
  CDsSlotBlocks(const CDsSlotBlocks&) = delete;
  CDsSlotBlocks& operator=(const CDsSlotBlocks&) = delete;

  SValue& operator[](int32_t i) { return m_blocks[size_t(i >> kShift)][i & (kBlockSlots - 1)]; }
  const SValue& operator[](int32_t i) const { return m_blocks[size_t(i >> kShift)][i & (kBlockSlots - 1)]; }
  // The slots that exist (at least every slot asked for).
  int32_t Allocated() const { return m_allocated; }
  // Makes at least slots slots exist; new slots hold real 0, or whatever the
  // memory held when zero is false (the owner then writes before it reads).
  void Reserve(int32_t slots, bool zero = true);
  void Swap(CDsSlotBlocks& other) {
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_allocated, other.m_allocated);
  }

 private:
  std::vector<SValue*> m_blocks;
  int32_t m_allocated = 0;
};
