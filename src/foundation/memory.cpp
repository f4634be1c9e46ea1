// Placeholder until the pooled manager lands: plain header blocks.
#include "foundation/memory.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {
struct Header { uint64_t size; uint64_t pad[3]; };
int64_t g_total = 0;
}

void* MemoryManager::Alloc(uint64_t size, const char*, int, bool clear) { return size ? AllocBlock(size, clear) : nullptr; }
void* MemoryManager::AllocBlock(uint64_t size, bool clear) {
  auto* h = static_cast<Header*>(std::calloc(1, sizeof(Header) + size));
  if (!h) std::abort();
  h->size = size; g_total += int64_t(size);
  return h + 1;
}
void* MemoryManager::PoolAlloc(uint64_t, bool) { return nullptr; }
void MemoryManager::Free(void* p) { if (!p) return; auto* h = static_cast<Header*>(p) - 1; g_total -= int64_t(h->size); std::free(h); }
void* MemoryManager::ReAlloc(void* p, uint64_t size, const char* f, int l) {
  if (!p) return size ? Alloc(size, f, l, true) : nullptr;
  auto* h = static_cast<Header*>(p) - 1;
  if (h->size >= size) return p;
  void* n = Alloc(size, f, l, true); std::memcpy(n, p, h->size); Free(p); return n;
}
bool MemoryManager::IsAllocated(const void* p) { return p != nullptr; }
void MemoryManager::Init() {}
void MemoryManager::DumpMemory() {}
void MemoryManager::LogEvent(const char*, ...) {}
int64_t MemoryManager::TotalAllocated() { return g_total; }
