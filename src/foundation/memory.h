// The memory manager: tagged allocation with fixed-size pools and header blocks.
//
// Requests of 1 to 256 bytes and of exactly 16384 bytes come from seven
// fixed-size pools (blocks never go back to the system); every other request
// is a header block: 32 bytes of header (size and the guard words 0xDEADC0DE,
// 0xBAADB00B) before the user pointer. Reallocation never shrinks a block.
// Sizes are 64-bit throughout; a request the system refuses ends the process
// with "out of memory" on standard error (exit status 1).
// Every entry point is safe to call from any thread ("MemoryManagerMutex").
#pragma once

#include <algorithm>
#include <cstdint>

// A fixed-size block pool. The manager's seven classes are CMemoryPools;
// other areas (the interpreter's stack chunks) may derive their own.
class CMemoryPool {
 public:
  virtual ~CMemoryPool() = default;
  // Empties the chunk list, the free list and the used count.
  virtual void Reset();
  // Stops the program when a block on the free list lies in no chunk of this
  // pool (the manager's pools; other pools override it or check nothing).
  virtual void CheckConsistency();
  virtual uint64_t BlockSize() const = 0;
  // Pushes the block on the free list (its first 8 bytes become the link); answers true.
  virtual bool Release(void* block);

  void* m_pChunks = nullptr;    // first chunk; each chunk starts {next chunk, owning pool}
  void* m_pFreeList = nullptr;  // a free block holds the next free block in its first 8 bytes
  int32_t m_UsedCount = 0;
  int32_t m_FreeCount = 0;
};

// A buffered event log: records "EVNT", u32 length, text (no terminator).
struct SMemoryLog {
  char* buffer = nullptr;
  int32_t used = 0;
  const char* path = nullptr;
  int32_t capacity = 0;  // below 1: every write goes to the file directly
};
void MemoryLog_Write(SMemoryLog* log, const void* bytes, int32_t length);

// Asks the system to back the pages of [block, block + bytes) with huge pages
// when they are first touched (one fault per 2 MiB instead of per 4 KiB);
// blocks meant for it start and end on 2 MiB.
void Memory_AskForHugePages(void* block, uint64_t bytes);

// A block of bytes rounded up to 2 MiB, mapped on its own on a 2 MiB boundary
// and asked for huge pages before anything touches it, zero; with populate
// its pages are made present at once (for a block about to be written
// whole). For storage that grows with a game's records (pools of records,
// tables of them): nothing else ever touches its pages, so each 2 MiB is one
// huge page. A refused request ends the process like any other.
void* Memory_MapHuge(uint64_t bytes, bool populate);
// Gives back a block of Memory_MapHuge (bytes as asked for); null is nothing.
// Up to 64 MiB of given-back blocks stay mapped for the next requests
// (cleared when handed out again) until a larger request finds none.
void Memory_UnmapHuge(void* block, uint64_t bytes);

// Makes the pages of [block, block + bytes) present and writable in one
// request to the system, for memory about to be written whole: where a page
// fault is dear (virtual machines trap each one) this costs a fraction of
// taking one fault per page. Ranges under two pages are left alone; a system
// that cannot do it leaves the pages to fault as usual. Contents never change.
void Memory_Prefault(void* block, uint64_t bytes);
// Makes the program's own pages present at once: its code, and its data and
// zeroed data past the part the dynamic loader made read-only; and the
// heap's first step. Read-only data and the libraries' pages fault in as
// they are read (start-up reads few of them). A program whose link laid out
// the code start-up runs together at the end of its code passes the first of
// it as startupCode: the code before it is left to fault in when (if ever) it
// runs. Called once, first thing, by the vantor program (not by the test
// programs).
void Memory_PrefaultProgram(const void* startupCode = nullptr);

// Test tooling (builds with the test settings only, foundation/test_settings.h:
// a build of the runner alone refuses nothing on purpose and has no span):
// requests refused on purpose, so that a test run meets the
// paths a refusal takes. MemoryManager::Init reads VANTOR_TEST_FAIL_ALLOC:
// "N" refuses the Nth request made on a script's path (a span of
// CMemoryScriptSpan), "past N" every request of more than N bytes made
// there; " then all" after either refuses every later request of the thread
// that met the first refusal, wherever it is made (memory used up: the
// error's own report is refused too). A refused request is what a refusal of
// the system is to its caller, but for Alloc, AllocBlock and ReAlloc, which
// throw std::bad_alloc as the C++ library's containers do (where the system's
// own refusal ends the process). Unset, nothing is refused.
class CMemoryScriptSpan {
 public:
  CMemoryScriptSpan();
  ~CMemoryScriptSpan();
  CMemoryScriptSpan(const CMemoryScriptSpan&) = delete;
  CMemoryScriptSpan& operator=(const CMemoryScriptSpan&) = delete;
};

class MemoryManager {
 public:
  static void* Alloc(uint64_t size, const char* file, int line, bool clear);
  // Alloc for a request whose size comes from outside input (a decoded
  // image): null, the process going on, when the system refuses it.
  static void* TryAlloc(uint64_t size, bool clear);
  // Grows a block (of the manager, or null) to hold at least size bytes,
  // keeping its bytes (those past them are not cleared): the block, perhaps
  // moved, or null when the system refuses, the old block then as it was. A
  // block mapped on its own grows by moving its pages, never by copying them.
  static void* TryGrow(void* pointer, uint64_t size);
  static void* AllocBlock(uint64_t size, bool clear);
  static void* PoolAlloc(uint64_t size, bool clear);
  static void Free(void* pointer);
  static void* ReAlloc(void* pointer, uint64_t size, const char* file, int line);
  template <typename T>
  static T* ReAllocRef(T*& pointer, uint64_t size, const char* file, int line) {
    pointer = static_cast<T*>(ReAlloc(pointer, size, file, line));
    return pointer;
  }
  // True for a header block made by the manager; false for pool blocks,
  // null and memory the manager did not make.
  static bool IsAllocated(const void* pointer);
  // The bytes the block can hold (what ReAlloc may grow it to in place);
  // 0 for null and memory the manager did not make.
  static uint64_t Capacity(const void* pointer);
  // Enables the pools; reads the test setting above.
  static void Init();
  static void DumpMemory();
  static void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static const char* PushContext(const char* label) { return label; }
  static void PopContext() {}
  static void RunStarted() {}
  static void NextFrame() {}
  static int CurrentTag() { return 0; }
  // Bytes currently held in header blocks (pool chunks included).
  static int64_t TotalAllocated();
  // Whether Init has enabled the pools.
  static bool PoolsEnabled();
  // Attaches an event log for LogEvent (none is attached by the runner).
  static void SetEventLog(SMemoryLog* log);
};
