// Blocks for the world's pools of many small records (instances, layers and
// their elements, list nodes, id tables). Fresh memory costs a page fault a
// page and, on a virtual machine, the host's work behind it, often more than
// filling the records; so a block of 2 MiB or more lies on huge pages (one
// fault per 2 MiB) and pools grow their blocks geometrically up to that size.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "foundation/memory.h"

constexpr size_t kRecordBlockHuge = size_t(2) << 20;

// A block of at least bytes, aligned to 64 bytes (to 2 MiB, on huge pages,
// from 2 MiB on); never null.
inline void* RecordBlock_Alloc(size_t bytes) {
  const bool huge = bytes >= kRecordBlockHuge;
  const size_t align = huge ? kRecordBlockHuge : 64;
  const size_t whole = (bytes + align - 1) / align * align;
  void* block = std::aligned_alloc(align, whole);
  if (!block) throw std::bad_alloc();
  // The whole block: a huge page is used only where all of its 2 MiB are asked.
  if (huge) Memory_AskForHugePages(block, whole);
  return block;
}
inline void RecordBlock_Free(void* block) { std::free(block); }
