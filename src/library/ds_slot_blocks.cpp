/*
 * Allocates and frees the blocks behind the slots; values still in them are not released here.
 */
#include "library/ds_slot_blocks.h"

#include <algorithm>

#include "foundation/memory.h"
#include "library/ds_core.h"

CDsSlotBlocks::~CDsSlotBlocks() {
  for (SValue* block : m_blocks) MemoryManager::Free(block);
}

void CDsSlotBlocks::Reserve(int32_t slots, bool zero) {
  if (slots <= m_allocated) return;
  if (m_allocated < kBlockSlots) {
    // The first block doubles up to a whole block (the manager zero-fills what it adds).
    if (m_blocks.empty()) m_blocks.push_back(nullptr);
    // From 16 slots, asking for 17 gives 32. Asking for 1500 fills the first block to 1024, then
    // the loop below adds one block, making 2048.
    int32_t first = int32_t(std::min<int64_t>(kBlockSlots, std::max<int64_t>(slots, int64_t(m_allocated) * 2)));
    m_blocks[0] =
        static_cast<SValue*>(MemoryManager::ReAlloc(m_blocks[0], uint64_t(first) * sizeof(SValue), kDataStructuresTag, __LINE__));
    m_allocated = first;
  }
  while (m_allocated < slots) {
    m_blocks.push_back(
        static_cast<SValue*>(MemoryManager::Alloc(uint64_t(kBlockSlots) * sizeof(SValue), kDataStructuresTag, __LINE__, zero)));
    m_allocated += kBlockSlots;
  }
}
