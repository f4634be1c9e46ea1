// Blocks for the world's pools of many small records (instances, layers and
// their elements, list nodes, id tables). Fresh memory costs a page fault a
// page and, on a virtual machine, the host's work behind it, often more than
// filling the records; so a block of 2 MiB or more is mapped on its own on
// huge pages (one fault per 2 MiB; Memory_MapHuge) and pools grow their
// blocks geometrically up to that size.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "foundation/memory.h"

constexpr size_t kRecordBlockHuge = size_t(2) << 20;

// A block of at least bytes, aligned to 64 bytes (to 2 MiB, on huge pages,
// from 2 MiB on); never null. Given back with the same bytes.
inline void* RecordBlock_Alloc(size_t bytes) {
  if (bytes >= kRecordBlockHuge) return Memory_MapHuge(bytes, false);
  void* block = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
  if (!block) throw std::bad_alloc();
  return block;
}
inline void RecordBlock_Free(void* block, size_t bytes) {
  if (bytes >= kRecordBlockHuge) Memory_UnmapHuge(block, bytes);
  else std::free(block);
}

// An allocator for vectors that grow with the records (the walk order, free
// lists, id slots): from 2 MiB on each buffer is a block of its own on huge
// pages, so a vector of a million pointers grows through a few huge pages
// rather than thousands of 4 KiB ones. With populate the pages of such a
// buffer are made present when it is made (for buffers written whole at once).
template <typename T, bool Populate = false>
struct TRecordAllocator {
  using value_type = T;
  template <typename U>
  struct rebind {
    using other = TRecordAllocator<U, Populate>;
  };
  TRecordAllocator() = default;
  template <typename U>
  explicit TRecordAllocator(const TRecordAllocator<U, Populate>&) {}
  T* allocate(size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kRecordBlockHuge) return static_cast<T*>(::operator new(bytes));
    return static_cast<T*>(Memory_MapHuge(bytes, Populate));
  }
  void deallocate(T* block, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kRecordBlockHuge) ::operator delete(block);
    else Memory_UnmapHuge(block, bytes);
  }
  bool operator==(const TRecordAllocator&) const { return true; }
};
