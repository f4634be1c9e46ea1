/*
 * Copies and frees C strings through the memory manager, so a copy made here goes back through
 * VM_Free.
 */
#include "interpreter/vm_strings.h"

#include <cstring>

#include "foundation/memory.h"

char* VM_StrDup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(copy, text, n);
  return copy;
}

size_t VM_StrNLen(const char* text, size_t bound) {
  // Stops at bound, so text may lack a terminator.
  const void* nul = std::memchr(text, 0, bound);
  return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : bound;
}

void VM_Free(void* pointer) { MemoryManager::Free(pointer); }
