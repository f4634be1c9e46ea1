// TNodePoolAllocator: an allocator for the nodes of node-based containers
// (the order indexes' maps, one node per depth of a room). Single nodes come
// from blocks of 64 KiB shared by every container of the same node size and
// go back to a free list, so a room of many depths makes no system
// allocation per depth and its nodes lie side by side. Blocks are kept for
// the run (like the memory manager's pools); each block links the one made
// before it, so all stay reachable. Main thread only, as the world is.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

template <size_t Size, size_t Align>
class TNodeBlocks {
 public:
  static void* Take() {
    if (s_free) {
      SFree* f = s_free;
      s_free = f->next;
      return f;
    }
    if (s_left == 0) Grow();
    void* p = s_cursor;
    s_cursor += kSlot;
    --s_left;
    return p;
  }
  static void Give(void* p) {
    SFree* f = static_cast<SFree*>(p);
    f->next = s_free;
    s_free = f;
  }

 private:
  struct SFree {
    SFree* next;
  };
  static constexpr size_t kAlign = Align < alignof(SFree) ? alignof(SFree) : Align;
  static constexpr size_t kSlot = ((Size < sizeof(SFree) ? sizeof(SFree) : Size) + kAlign - 1) / kAlign * kAlign;
  static constexpr size_t kBlockBytes = size_t(64) << 10;
  // The block's first slot-aligned bytes hold the link to the previous block.
  static constexpr size_t kHead = (sizeof(void*) + kAlign - 1) / kAlign * kAlign;

  static void Grow() {
    char* block = static_cast<char*>(std::aligned_alloc(kAlign < alignof(std::max_align_t) ? alignof(std::max_align_t) : kAlign, kBlockBytes));
    if (!block) throw std::bad_alloc();
    *reinterpret_cast<char**>(block) = s_blocks;
    s_blocks = block;
    s_cursor = block + kHead;
    s_left = (kBlockBytes - kHead) / kSlot;
  }

  static inline SFree* s_free = nullptr;
  static inline char* s_blocks = nullptr;
  static inline char* s_cursor = nullptr;
  static inline size_t s_left = 0;
};

template <typename T>
struct TNodePoolAllocator {
  using value_type = T;
  TNodePoolAllocator() = default;
  template <typename U>
  TNodePoolAllocator(const TNodePoolAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n == 1) return static_cast<T*>(TNodeBlocks<sizeof(T), alignof(T)>::Take());
    return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
  }
  void deallocate(T* p, size_t n) {
    if (n == 1) TNodeBlocks<sizeof(T), alignof(T)>::Give(p);
    else ::operator delete(p, std::align_val_t(alignof(T)));
  }
  template <typename U>
  bool operator==(const TNodePoolAllocator<U>&) const {
    return true;
  }
};
