/*
 * Formats a piece into a scratch area, then appends it with its terminator to one growing text.
 */
#include "interpreter/vm_text_buffer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/memory.h"

namespace {
constexpr int64_t kInitialCapacity = 102400;
constexpr size_t kScratch = 16384;
}  // namespace

VMTextBuffer::VMTextBuffer()
    : m_pText(static_cast<char*>(MemoryManager::Alloc(kInitialCapacity, __FILE__, __LINE__, true))),
      m_capacity(kInitialCapacity) {}

VMTextBuffer::~VMTextBuffer() { MemoryManager::Free(m_pText); }

void VMTextBuffer::Output(const char* format, ...) {
  std::vector<char> scratch(kScratch);
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(scratch.data(), kScratch, format, args);
  va_end(args);
  if (written <= 0) return;
  // vsnprintf returns the uncut length; strlen gives what fits, 16383 of a 20000-character piece.
  int64_t n = static_cast<int64_t>(std::strlen(scratch.data()));
  if (m_length + n + 2 >= m_capacity) {
    m_capacity += n + 1024;
    // The text may move, so a pointer from Text() must not be kept across Output.
    m_pText = static_cast<char*>(MemoryManager::ReAlloc(m_pText, uint64_t(m_capacity), __FILE__, __LINE__));
  }
  std::memcpy(m_pText + m_length, scratch.data(), size_t(n) + 1);
  m_length += n;
}
