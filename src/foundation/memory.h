// The memory manager: tagged allocation with fixed-size pools and header blocks.
#pragma once

#include <cstdint>

class MemoryManager {
 public:
  static void* Alloc(uint64_t size, const char* file, int line, bool clear);
  static void* AllocBlock(uint64_t size, bool clear);
  static void* PoolAlloc(uint64_t size, bool clear);
  static void Free(void* pointer);
  static void* ReAlloc(void* pointer, uint64_t size, const char* file, int line);
  template <typename T>
  static T* ReAllocRef(T*& pointer, uint64_t size, const char* file, int line) {
    pointer = static_cast<T*>(ReAlloc(pointer, size, file, line));
    return pointer;
  }
  static bool IsAllocated(const void* pointer);
  static void Init();
  static void DumpMemory();
  static void LogEvent(const char* format, ...);
  static const char* PushContext(const char* label) { return label; }
  static void PopContext() {}
  static void RunStarted() {}
  static void NextFrame() {}
  static int CurrentTag() { return 0; }
  // Bytes currently held in header blocks.
  static int64_t TotalAllocated();
};

