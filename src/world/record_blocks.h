// Blocks for the world's pools of many small records (instances, layers and
// their elements, list nodes, id tables). Fresh memory costs a page fault a
// page and, on a virtual machine, the host's work behind it, often more than
// filling the records; so a block of 2 MiB or more is mapped on its own on
// huge pages (one fault per 2 MiB; Memory_MapHuge) and pools grow their
// blocks geometrically up to that size. The pages of a smaller block from
// 64 KiB on are made present together when it is made (one request in place
// of a fault each; a pool hands its records out in address order, so the
// block fills before the next is made).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "foundation/memory.h"

constexpr size_t kRecordBlockHuge = size_t(2) << 20;
// From this size on a block below kRecordBlockHuge is made present at once.
constexpr size_t kRecordBlockPrefault = size_t(64) << 10;

// A block of at least bytes, aligned to 64 bytes (to 2 MiB, on huge pages,
// from 2 MiB on); never null. Given back with the same bytes.
inline void* RecordBlock_Alloc(size_t bytes) {
  if (bytes >= kRecordBlockHuge) return Memory_MapHuge(bytes, false);
  void* block = std::aligned_alloc(64, (bytes + 63) / 64 * 64);
  if (!block) throw std::bad_alloc();
  if (bytes >= kRecordBlockPrefault) Memory_Prefault(block, bytes);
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
    if (bytes >= kRecordBlockHuge) return static_cast<T*>(Memory_MapHuge(bytes, Populate));
    T* block = static_cast<T*>(::operator new(bytes));
    if (Populate && bytes >= kRecordBlockPrefault) Memory_Prefault(block, bytes);
    return block;
  }
  void deallocate(T* block, size_t n) {
    const size_t bytes = n * sizeof(T);
    if (bytes < kRecordBlockHuge) ::operator delete(block);
    else Memory_UnmapHuge(block, bytes);
  }
  bool operator==(const TRecordAllocator&) const { return true; }
};

// A pool of records of one size for structures whose records come and go
// (the blocks of the room's sorted indexes): a freed record is taken first
// (the last freed first), then the newest block's records in address order.
// Blocks are never given back; each holds twice the records of the one
// before, up to 2 MiB, from where they lie on huge pages (a heap block each
// would take a fresh 4 KiB page every few records as the index grows). Main
// thread only, as the world is.
template <size_t kSize>
class TRecordPool {
 public:
  static TRecordPool& Instance() {
    static TRecordPool pool;
    return pool;
  }
  void* Take() {
    if (void* record = m_free) {
      m_free = *static_cast<void**>(record);
      return record;
    }
    if (m_fresh == m_freshEnd) Grow();
    void* record = m_fresh;
    m_fresh += kRecord;
    return record;
  }
  void Give(void* record) {
    if (!record) return;
    *static_cast<void**>(record) = m_free;
    m_free = record;
  }

 private:
  static constexpr size_t kRecord = (kSize + 15) / 16 * 16;
  void Grow() {
    const size_t bytes = m_nextBlock;
    m_fresh = static_cast<char*>(RecordBlock_Alloc(bytes));
    m_freshEnd = m_fresh + bytes / kRecord * kRecord;
    if (m_nextBlock < kRecordBlockHuge) m_nextBlock = std::min(2 * m_nextBlock, kRecordBlockHuge);
  }
  void* m_free = nullptr;  // each free record holds the next in its first word
  char* m_fresh = nullptr;
  char* m_freshEnd = nullptr;
  size_t m_nextBlock = 16 * kRecord;
};
