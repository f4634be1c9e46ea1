#include "foundation/memory.h"

#include <link.h>
#include <unistd.h>
#include <sanitizer/asan_interface.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>
#include <vector>

#include "foundation/console.h"
#include "foundation/test_settings.h"

// Free pool blocks and live block headers are poisoned under AddressSanitizer,
// so a stray access to either is reported like any heap misuse.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ASAN 1
#endif
#endif

namespace {

constexpr uint32_t kGuardFirst = 0xDEADC0DE;
constexpr uint32_t kGuardSecond = 0xBAADB00B;
constexpr uint64_t kHeaderBytes = 32;
constexpr uint64_t kChunkHeaderBytes = 16;
constexpr uint8_t kChunkFill = 0x78;
// Fresh blocks of a pool's chunk are made present a window at a time: the
// first window of a pool is a page, each next one twice the last, up to
// kPrefaultWindow (a program that takes a few blocks of a size touches a
// page, one that takes thousands few requests).
constexpr uint64_t kFirstPrefaultWindow = 4 * 1024;
constexpr uint64_t kPrefaultWindow = 32 * 1024;
// No machine this runs on can serve more; larger requests are refused
// without asking the system (this also keeps size + header from wrapping).
constexpr uint64_t kLargestRequest = uint64_t(1) << 40;

// Layout of the 32 bytes before a header block's user pointer.
struct SBlockHeader {
  int32_t size;       // requested size, truncated to 32 bits
  uint32_t guardFirst;
  uint32_t guardSecond;
  uint32_t mapped;     // a block mapped on its own: its length in 2 MiB; else 0
  uint64_t zero;
  uint64_t fullSize;  // requested size, all 64 bits: what the manager measures with
};
static_assert(sizeof(SBlockHeader) == kHeaderBytes);

// The free list of a fixed pool is in two parts: the blocks released since
// (m_pFreeList, last in first out), then the blocks of the newest chunk that
// were never handed out, highest address first (m_pFresh down to m_pFreshEnd).
// Together they are the list a chunk whose blocks were all linked when it was
// made would give, in the same order and with the same contents; but a fresh
// block is filled and linked only when it is taken, so the pages of blocks
// never used are never touched.
class CFixedPool final : public CMemoryPool {
 public:
  CFixedPool(uint64_t blockSize, uint64_t blocksPerChunk)
      : m_BlockSize(blockSize), m_BlocksPerChunk(blocksPerChunk) {}
  uint64_t BlockSize() const override { return m_BlockSize; }
  void Reset() override {
    CMemoryPool::Reset();
    m_pFresh = m_pFreshEnd = m_pPresentFrom = nullptr;
    m_Window = kFirstPrefaultWindow;
  }
  void CheckConsistency() override;
  bool Release(void* block) override;
  uint64_t BlocksPerChunk() const { return m_BlocksPerChunk; }
  uint64_t ChunkRequest() const { return (m_BlocksPerChunk + 2) * m_BlockSize + kChunkHeaderBytes; }

  bool Empty() const { return !m_pFreeList && !m_pFresh; }
  // The chunk's blocks from first, highest first, become the fresh part.
  void SetFresh(char* first) {
    m_pFreshEnd = first;
    m_pFresh = first + (m_BlocksPerChunk - 1) * m_BlockSize;
    m_pPresentFrom = nullptr;
  }
  // The next fresh block as the chunk's fill and link would have left it:
  // 0x78 bytes with the next lower block (null below the lowest) in its
  // first 8; all zero when clear is asked for.
  void* TakeFresh(bool clear) {
    char* block = m_pFresh;
    char* next = block == m_pFreshEnd ? nullptr : block - m_BlockSize;
    m_pFresh = next;
    ASAN_UNPOISON_MEMORY_REGION(block, m_BlockSize);
    if (m_BlockSize >= kPrefaultWindow) {
      Memory_Prefault(block, m_BlockSize);
    } else if (!m_pPresentFrom || block < m_pPresentFrom) {
      // Small blocks: the window of fresh blocks below this one (taken next)
      // is made present with it.
      const uint64_t window = std::max(m_Window, m_BlockSize);
      m_Window = std::min(m_Window * 2, kPrefaultWindow);
      const uintptr_t end = reinterpret_cast<uintptr_t>(block) + m_BlockSize;
      const uintptr_t low = std::max(reinterpret_cast<uintptr_t>(m_pFreshEnd), end - std::min(end, window));
      Memory_Prefault(reinterpret_cast<void*>(low), end - low);
      m_pPresentFrom = reinterpret_cast<char*>(low);
    }
    if (clear) {
      std::memset(block, 0, m_BlockSize);
    } else {
      std::memset(block, kChunkFill, m_BlockSize);
      std::memcpy(block, &next, sizeof(next));
    }
    return block;
  }

 private:
  uint64_t m_BlockSize;
  uint64_t m_BlocksPerChunk;
  uint64_t m_Window = kFirstPrefaultWindow;  // the next window's bytes
  char* m_pFresh = nullptr;
  char* m_pFreshEnd = nullptr;
  char* m_pPresentFrom = nullptr;  // fresh blocks from here up were made present together
};

struct SChunkRange {
  uintptr_t first;
  uintptr_t last;
};

struct SManagerState {
  std::recursive_mutex mutex;  // "MemoryManagerMutex"
  bool poolsEnabled = false;
  bool poolsSetUp = false;
  int64_t headerBytes = 0;
  std::vector<SChunkRange> ranges;  // ascending; never shrinks
  std::unordered_set<uintptr_t> headerBlocks;  // user pointers of live header blocks
  SMemoryLog* eventLog = nullptr;
  char* chunkRegionNext = nullptr;  // the unused rest of the newest chunk region
  char* chunkRegionEnd = nullptr;
  char* spareMapped = nullptr;  // the last mapped header block freed, kept for the next
  uint64_t spareMappedBytes = 0;
  CFixedPool pools[7] = {
      {8, 16383}, {16, 16383}, {32, 8191}, {64, 8191}, {128, 4095}, {256, 4095}, {16384, 15},
  };
};

// Made on first use and never destroyed: allocations may run during static
// destruction of other objects.
SManagerState& ManagerState() {
  static SManagerState* state = new SManagerState;
  return *state;
}

#if VANTOR_TEST_SETTINGS
// The test setting (VANTOR_TEST_FAIL_ALLOC, memory.h), read once by Init.
struct STestRefusals {
  bool on = false;
  int64_t nth = 0;      // the Nth request on a script's path; 0: none
  uint64_t past = 0;    // requests of more bytes on a script's path; 0: none
  bool thenAll = false;
  int64_t counted = 0;  // requests counted on scripts' paths
};
STestRefusals g_testRefusals;
thread_local int32_t t_scriptSpans = 0;
thread_local bool t_memoryUsedUp = false;

void ReadTestRefusals() {
  STestRefusals& r = g_testRefusals;
  r = STestRefusals();
  const char* text = TestSetting_Text(ETestSetting::kFailAlloc);
  if (!text) return;
  const bool past = std::strncmp(text, "past ", 5) == 0;
  const char* rest = past ? text + 5 : text;
  unsigned long long number = 0;
  int used = 0;
  const bool read = std::sscanf(rest, "%llu%n", &number, &used) == 1 && number > 0;
  if (!read || (rest[used] && std::strcmp(rest + used, " then all") != 0)) {
    std::fprintf(stderr, "VANTOR_TEST_FAIL_ALLOC: \"%s\" is not \"N\" or \"past N\" (and \" then all\")\n", text);
    return;
  }
  if (past) r.past = number;
  else r.nth = int64_t(number);
  r.thenAll = rest[used] != 0;
  r.on = true;
}

// Whether the test setting refuses this request (of size bytes, not 0).
bool RefusedForTest(uint64_t size) {
  STestRefusals& r = g_testRefusals;
  if (!r.on) return false;
  if (t_memoryUsedUp) return true;
  if (t_scriptSpans == 0) return false;
  bool refused = r.past != 0 && size > r.past;
  if (r.nth != 0) {
    static std::mutex counting;
    std::lock_guard<std::mutex> hold(counting);
    refused = ++r.counted == r.nth || refused;
  }
  if (refused && r.thenAll) t_memoryUsedUp = true;
  return refused;
}
#else
// A build without the test settings refuses nothing on purpose.
void ReadTestRefusals() {}
constexpr bool RefusedForTest(uint64_t) { return false; }
#endif

[[noreturn]] void OutOfMemory(uint64_t size) {
  std::fflush(stdout);  // what the debug console printed before stays printed
  std::fprintf(stderr, "out of memory: a request of %llu bytes was refused\n",
               static_cast<unsigned long long>(size));
  std::fflush(stderr);
  std::_Exit(1);
}

void* ReadLink(void* block) {
  ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
  void* next;
  std::memcpy(&next, block, sizeof(next));
  ASAN_POISON_MEMORY_REGION(block, sizeof(void*));
  return next;
}

void WriteLink(void* block, void* next) {
  ASAN_UNPOISON_MEMORY_REGION(block, sizeof(void*));
  std::memcpy(block, &next, sizeof(next));
  ASAN_POISON_MEMORY_REGION(block, sizeof(void*));
}

SBlockHeader* HeaderOf(const void* pointer) {
  return reinterpret_cast<SBlockHeader*>(const_cast<char*>(static_cast<const char*>(pointer)) - kHeaderBytes);
}

// The chunk whose range holds the pointer, or null.
char* ChunkHolding(const SManagerState& s, const void* pointer) {
  auto p = reinterpret_cast<uintptr_t>(pointer);
  auto it = std::upper_bound(s.ranges.begin(), s.ranges.end(), p,
                             [](uintptr_t value, const SChunkRange& r) { return value < r.first; });
  if (it == s.ranges.begin()) return nullptr;
  --it;
  return p <= it->last ? reinterpret_cast<char*>(it->first) : nullptr;
}

CMemoryPool* PoolOfChunk(char* chunk) {
  CMemoryPool* pool;
  std::memcpy(&pool, chunk + sizeof(void*), sizeof(pool));
  return pool;
}

bool IsHeaderBlock(const SManagerState& s, const void* pointer) {
  return s.headerBlocks.count(reinterpret_cast<uintptr_t>(pointer)) != 0;
}

uint64_t HeaderSize(const void* pointer) {
  SBlockHeader* header = HeaderOf(pointer);
  ASAN_UNPOISON_MEMORY_REGION(header, kHeaderBytes);
  uint64_t size = header->fullSize;
  ASAN_POISON_MEMORY_REGION(header, kHeaderBytes);
  return size;
}
// The bytes the block at pointer holds (a pool's block size, a header
// block's size); false when the manager did not make the block.
bool BlockCapacity(const SManagerState& s, const void* pointer, uint64_t* capacity) {
  char* chunk = ChunkHolding(s, pointer);
  if (CMemoryPool* pool = chunk ? PoolOfChunk(chunk) : nullptr) {
    *capacity = pool->BlockSize();
    return true;
  }
  if (!IsHeaderBlock(s, pointer)) return false;
  *capacity = HeaderSize(pointer);
  return true;
}
// The bytes a block to be grown holds; a block the manager did not make
// ends the process ("Why are we <doing> a block that we didn't alloc?!").
uint64_t OwnedCapacity(const SManagerState& s, const void* pointer, const char* doing) {
  uint64_t capacity;
  if (!BlockCapacity(s, pointer, &capacity)) {
    DebugConsole->Output("Why are we %s a block that we didn't alloc?!\n", doing);
    std::abort();
  }
  return capacity;
}

// A block of several megabytes (a game's data file, large tables) asks the
// system for huge pages before it is touched: it is then filled with a page
// fault per 2 MiB instead of one per 4 KiB, and where faults are dear (virtual
// machines) these cost more than the filling itself.
constexpr uint64_t kHugePagesFrom = uint64_t(4) << 20;
constexpr uint64_t kHuge = uint64_t(2) << 20;  // a huge page

}  // namespace

void Memory_AskForHugePages(void* block, uint64_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kPage = 4096;
  uintptr_t first = (reinterpret_cast<uintptr_t>(block) + kPage - 1) & ~(kPage - 1);
  uintptr_t end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

namespace {

// The requests of madvise that fault pages in (Linux 5.14 on); older systems
// refuse them, which leaves the pages to fault one by one.
constexpr int kPopulateRead = 22;   // MADV_POPULATE_READ
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE
constexpr uintptr_t kPage = 4096;
// The most of the heap's first step made present (the C library's is 132 KB).
constexpr uintptr_t kLargestHeapStep = 1024 * 1024;

void Populate(uintptr_t first, uintptr_t end, int advice) {
  first &= ~(kPage - 1);
  end = (end + kPage - 1) & ~(kPage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, advice);
}

// The program's code ends where the C library's finaliser begins: its
// section is linked right after the code, before any read-only data that
// shares the code's segment.
extern "C" void _fini();

// The program's segments (the first the walk visits): its code is made
// present from where start-up's code begins (startupCode, when the link laid
// that code out together at the end; else all of it), and its data and
// zeroed data are made present and writable past the part the dynamic loader
// made read-only. Read-only data and the libraries' pages are left to fault
// in: start-up reads few of their pages, and mapping pages never read costs
// their mapping and unmapping for nothing.
int PrefaultSegments(dl_phdr_info* info, size_t, void* data) {
  const uintptr_t startupCode = *static_cast<const uintptr_t*>(data);
  uintptr_t writableFrom = 0;  // the end of the part made read-only after relocation
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_GNU_RELRO)
      writableFrom = (info->dlpi_addr + header.p_vaddr + header.p_memsz + kPage - 1) & ~(kPage - 1);
  }
  const auto codeEnd = reinterpret_cast<uintptr_t>(&_fini);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type != PT_LOAD) continue;
    uintptr_t first = info->dlpi_addr + header.p_vaddr;
    uintptr_t end = first + header.p_memsz;
    if (header.p_flags & PF_X) {
      if (startupCode > first && startupCode < end) first = startupCode;
      if (codeEnd > first && codeEnd < end) end = codeEnd;
      Populate(first, end, kPopulateRead);
    } else if (header.p_flags & PF_W) {
      first = std::max(first & ~(kPage - 1), writableFrom);
      Populate(first, end, kPopulateWrite);
    }
  }
  return 1;  // the program only
}

}  // namespace

#ifndef VANTOR_ASAN
namespace {
// Blocks given back are kept, up to kHugeSpareMost bytes, for the next
// requests: a table that doubles gives back its old storage just as the
// pools ask for more, and a fresh page costs its clearing by the system
// (and, on a virtual machine, the host's work behind it) where a kept one
// is cleared here at the speed of memory. A request takes the smallest kept
// block that holds it, the rest of that block staying kept.
struct SHugeSpare {
  char* start;
  uint64_t bytes;
};
constexpr uint64_t kHugeSpareMost = uint64_t(64) << 20;
constexpr size_t kHugeSpareCount = 32;
struct SHugeSpares {
  std::mutex lock;
  SHugeSpare blocks[kHugeSpareCount];
  size_t count = 0;
  uint64_t bytes = 0;
};
SHugeSpares& HugeSpares() {
  static SHugeSpares spares;
  return spares;
}

// A kept block of whole bytes (a multiple of kHuge), or null; then the kept
// blocks smaller than that are given back to the system (a growing pool's
// requests do not shrink, so they would only be held).
char* TakeHugeSpare(uint64_t whole) {
  SHugeSpares& s = HugeSpares();
  std::lock_guard<std::mutex> hold(s.lock);
  size_t best = s.count;
  for (size_t k = 0; k < s.count; ++k)
    if (s.blocks[k].bytes >= whole && (best == s.count || s.blocks[k].bytes < s.blocks[best].bytes)) best = k;
  if (best == s.count) {
    for (size_t k = 0; k < s.count;) {
      if (s.blocks[k].bytes >= whole) {
        ++k;
        continue;
      }
      munmap(s.blocks[k].start, s.blocks[k].bytes);
      s.bytes -= s.blocks[k].bytes;
      s.blocks[k] = s.blocks[--s.count];
    }
    return nullptr;
  }
  SHugeSpare& b = s.blocks[best];
  char* block = b.start;
  b.start += whole;
  b.bytes -= whole;
  s.bytes -= whole;
  if (b.bytes == 0) b = s.blocks[--s.count];
  return block;
}

// Keeps a block of whole bytes; false when the kept blocks are full.
bool KeepHugeSpare(char* block, uint64_t whole) {
  SHugeSpares& s = HugeSpares();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.count == kHugeSpareCount || s.bytes + whole > kHugeSpareMost) return false;
  s.blocks[s.count++] = SHugeSpare{block, whole};
  s.bytes += whole;
  return true;
}
}  // namespace
#endif

namespace {
// Memory_MapHuge, null when the system refuses.
void* MapHugeOrNull(uint64_t bytes, bool populate) {
  const uint64_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
#ifdef VANTOR_ASAN
  // Under the sanitizer the block is the C library's: its leak check then
  // finds the pointers kept inside it (to the other blocks of a pool).
  (void)populate;
  void* zeroed = std::aligned_alloc(kHuge, whole);
  if (!zeroed) return nullptr;
  std::memset(zeroed, 0, whole);
  return zeroed;
#else
  if (char* kept = TakeHugeSpare(whole)) {
    std::memset(kept, 0, whole);
    return kept;
  }
  // Mapped a huge page longer, then cut to start on a 2 MiB boundary.
  void* mapped = mmap(nullptr, whole + kHuge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t first = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
  if (first > start) munmap(mapped, first - start);
  if (const uintptr_t tail = start + whole + kHuge - (first + whole)) munmap(reinterpret_cast<void*>(first + whole), tail);
  auto* block = reinterpret_cast<void*>(first);
  Memory_AskForHugePages(block, whole);
  if (populate) madvise(block, whole, kPopulateWrite);
  return block;
#endif
}
}  // namespace

void* Memory_MapHuge(uint64_t bytes, bool populate) {
  void* block = MapHugeOrNull(bytes, populate);
  if (!block) OutOfMemory(bytes);
  return block;
}

void Memory_UnmapHuge(void* block, uint64_t bytes) {
#ifdef VANTOR_ASAN
  (void)bytes;
  std::free(block);
#else
  if (!block) return;
  const uint64_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
  if (!KeepHugeSpare(static_cast<char*>(block), whole)) munmap(block, whole);
#endif
}

void Memory_Prefault(void* block, uint64_t bytes) {
  const auto first = reinterpret_cast<uintptr_t>(block);
  if (!block || bytes < 2 * kPage) return;
  Populate(first, first + bytes, kPopulateWrite);
}

void Memory_PrefaultProgram(const void* startupCode) {
  uintptr_t startupAddress = reinterpret_cast<uintptr_t>(startupCode);
  dl_iterate_phdr(PrefaultSegments, &startupAddress);
  // The heap: the C library's allocator writes each new page of it as the
  // small blocks of start-up reach it, a fault a page. Its first step (the
  // allocator's padding past the first block) is made present at once. (Asking
  // for a larger padding would also stop the allocator from raising its
  // threshold for mapping large blocks on their own, which later runs need.)
  void* probe = std::malloc(1);
  const auto first = reinterpret_cast<uintptr_t>(probe);
  const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
  if (probe && end > first && end - first <= kLargestHeapStep) Populate(first, end, kPopulateWrite);
  std::free(probe);
}

namespace {

// Header blocks of 2 MiB and more are mapped on their own on huge pages
// (Memory_MapHuge): the C library's large blocks start a few bytes past a
// page, so their ends fall in huge pages that are not whole, and where page
// faults are dear (virtual machines) a table that grows by copying pays for
// every fresh 4 KiB of those ends. (Under the sanitizer they stay the C
// library's, which checks them.)
#ifndef VANTOR_ASAN
constexpr uint64_t kMappedFrom = kHuge;
#else
constexpr uint64_t kMappedFrom = kLargestRequest + 1;
#endif

// The last mapped block freed is kept (up to kSpareMappedMost bytes) and
// taken again by the next request it fits with less than half of it left
// over: a block made and freed over and over (a buffer each frame) then
// keeps its pages, as the C library's heap would keep them, instead of
// clearing fresh ones every time.
constexpr uint64_t kSpareMappedMost = uint64_t(32) << 20;
constexpr unsigned kMappedUnitShift = 21;

void WriteHeader(SManagerState& s, char* raw, uint64_t size, uint64_t mappedBytes = 0) {
  auto* header = reinterpret_cast<SBlockHeader*>(raw);
  header->size = static_cast<int32_t>(static_cast<uint32_t>(size));
  header->guardFirst = kGuardFirst;
  header->guardSecond = kGuardSecond;
  header->mapped = static_cast<uint32_t>(mappedBytes >> kMappedUnitShift);
  header->zero = 0;
  header->fullSize = size;
  ASAN_POISON_MEMORY_REGION(header, kHeaderBytes);
  s.headerBlocks.insert(reinterpret_cast<uintptr_t>(raw + kHeaderBytes));
  s.headerBytes += static_cast<int64_t>(size);
}

// Whether the last mapped block freed serves a block of whole bytes: it
// holds it, and not more than twice over.
bool SpareFits(const SManagerState& s, uint64_t whole) {
  return s.spareMapped && s.spareMappedBytes >= whole && s.spareMappedBytes / 2 < whole;
}

// A header block; a request the system refuses ends the process, or with
// mayFail answers null.
void* NewHeaderBlock(SManagerState& s, uint64_t size, bool mayFail = false) {
  if (size > kLargestRequest) {
    if (mayFail) return nullptr;
    OutOfMemory(size);
  }
  if (size >= kMappedFrom) {
    constexpr uint64_t kUnit = uint64_t(1) << kMappedUnitShift;
    const uint64_t whole = (size + kHeaderBytes + kUnit - 1) / kUnit * kUnit;
    char* raw;
    uint64_t mapped = whole;
    if (SpareFits(s, whole)) {
      raw = s.spareMapped;
      mapped = s.spareMappedBytes;
      s.spareMapped = nullptr;
    } else {
      raw = static_cast<char*>(MapHugeOrNull(whole, false));
      if (!raw && mayFail) return nullptr;
      if (!raw) OutOfMemory(size);
    }
    WriteHeader(s, raw, size, mapped);
    return raw + kHeaderBytes;
  }
  auto* raw = static_cast<char*>(std::malloc(size + kHeaderBytes));
  if (!raw && mayFail) return nullptr;
  if (!raw) OutOfMemory(size);
  if (size >= kHugePagesFrom) Memory_AskForHugePages(raw, size + kHeaderBytes);
  WriteHeader(s, raw, size);
  return raw + kHeaderBytes;
}

void FreeHeaderBlock(SManagerState& s, void* pointer) {
  SBlockHeader* header = HeaderOf(pointer);
  ASAN_UNPOISON_MEMORY_REGION(header, kHeaderBytes);
  const uint64_t size = header->fullSize;
  s.headerBytes -= static_cast<int64_t>(size);
  s.headerBlocks.erase(reinterpret_cast<uintptr_t>(pointer));
  if (header->mapped == 0) {
    std::free(header);
    return;
  }
  const uint64_t whole = uint64_t(header->mapped) << kMappedUnitShift;
  if (whole > kSpareMappedMost) {
    Memory_UnmapHuge(header, whole);
    return;
  }
  Memory_UnmapHuge(s.spareMapped, s.spareMappedBytes);
  s.spareMapped = reinterpret_cast<char*>(header);
  s.spareMappedBytes = whole;
}

// The chunks of a pool past its fourth come from regions of kChunkRegion
// bytes on huge pages, cut one after another (chunks are never given back): a
// pool that keeps growing (an instance's variables, a million times) then
// fills huge pages instead of a fresh 4 KiB page every few hundred blocks.
// The first chunks of each pool stay plain blocks, so the pools of a game of
// modest size take no huge page (most of which would lie unused). A region's
// huge pages fault in as chunks reach them; one never reached costs address
// space only.
constexpr uint64_t kChunkRegion = uint64_t(16) << 20;
constexpr uint64_t kPlainChunks = 4;

void* NewChunkBlock(SManagerState& s, uint64_t size) {
  const uint64_t whole = (size + kHeaderBytes + 63) / 64 * 64;
  if (whole > kChunkRegion) return NewHeaderBlock(s, size);
  if (uint64_t(s.chunkRegionEnd - s.chunkRegionNext) < whole) {
    s.chunkRegionNext = static_cast<char*>(Memory_MapHuge(kChunkRegion, false));
    s.chunkRegionEnd = s.chunkRegionNext + kChunkRegion;
  }
  char* raw = s.chunkRegionNext;
  s.chunkRegionNext += whole;
  WriteHeader(s, raw, size);
  return raw + kHeaderBytes;
}

int PoolClassFor(uint64_t size) {
  if (size == 16384) return 6;
  if (size == 0 || size > 256) return -1;
  int index = 0;
  for (uint64_t block = 8; block < size; block <<= 1) ++index;
  return index;
}

// A new chunk whose blocks become the pool's fresh part (the pool is empty).
// Its bytes past the header are not written here: each block gets its fill
// when it is first taken.
void AddChunk(SManagerState& s, CFixedPool& pool) {
  const uint64_t request = pool.ChunkRequest();
  const uint64_t chunks = uint64_t(pool.m_UsedCount + pool.m_FreeCount) / pool.BlocksPerChunk();
  auto* chunk = static_cast<char*>(chunks >= kPlainChunks ? NewChunkBlock(s, request) : NewHeaderBlock(s, request));
  CMemoryPool* owner = &pool;
  std::memcpy(chunk, &pool.m_pChunks, sizeof(void*));
  std::memcpy(chunk + sizeof(void*), &owner, sizeof(owner));
  pool.m_pChunks = chunk;
  ASAN_POISON_MEMORY_REGION(chunk + kChunkHeaderBytes, request - kChunkHeaderBytes);

  SChunkRange range{reinterpret_cast<uintptr_t>(chunk), reinterpret_cast<uintptr_t>(chunk) + request - 1};
  auto at = std::upper_bound(s.ranges.begin(), s.ranges.end(), range.first,
                             [](uintptr_t value, const SChunkRange& r) { return value < r.first; });
  s.ranges.insert(at, range);

  const uint64_t blockSize = pool.BlockSize();
  const uintptr_t first = (reinterpret_cast<uintptr_t>(chunk) + kChunkHeaderBytes + blockSize) / blockSize * blockSize;
  pool.SetFresh(reinterpret_cast<char*>(first));
  pool.m_FreeCount += static_cast<int32_t>(pool.BlocksPerChunk());
}

}  // namespace

void CMemoryPool::Reset() {
  m_pChunks = nullptr;
  m_pFreeList = nullptr;
  m_UsedCount = 0;
}

namespace {
[[noreturn]] void StrayFreeBlock(const CMemoryPool& pool, void* block) {
  std::fprintf(stderr, "memory pool of %llu-byte blocks: free block %p lies in none of its chunks\n",
               static_cast<unsigned long long>(pool.BlockSize()), block);
  std::abort();
}
}  // namespace

// Pools of other areas know their own chunk layout and bring their own check.
void CMemoryPool::CheckConsistency() {}

bool CMemoryPool::Release(void* block) {
  std::memcpy(block, &m_pFreeList, sizeof(void*));
  m_pFreeList = block;
  --m_UsedCount;
  ++m_FreeCount;
  return true;
}

void CFixedPool::CheckConsistency() {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  for (void* block = m_pFreeList; block; block = ReadLink(block)) {
    char* chunk = ChunkHolding(s, block);
    if (!chunk || PoolOfChunk(chunk) != this) StrayFreeBlock(*this, block);
  }
}

bool CFixedPool::Release(void* block) {
#ifdef VANTOR_ASAN
  if (__asan_address_is_poisoned(static_cast<char*>(block) + BlockSize() - 1)) {
    std::fprintf(stderr, "pool block %p released twice\n", block);
    std::abort();
  }
#endif
  ASAN_POISON_MEMORY_REGION(block, BlockSize());
  WriteLink(block, m_pFreeList);
  m_pFreeList = block;
  --m_UsedCount;
  ++m_FreeCount;
  return true;
}

void* MemoryManager::Alloc(uint64_t size, const char*, int, bool clear) {
  if (size == 0) return nullptr;
  void* block = AllocBlock(size, clear);
  if (clear) {
    Memory_Prefault(block, size);
    std::memset(block, 0, size);
  }
  return block;
}

namespace {
// PoolAlloc with the manager's lock held.
void* PoolAllocHeld(SManagerState& s, uint64_t size, bool clear) {
  if (!s.poolsSetUp) {
    if (!s.poolsEnabled) return nullptr;
    s.ranges.reserve(16);
    for (CFixedPool& pool : s.pools) pool.Reset();
    s.poolsSetUp = true;
  }
  int index = PoolClassFor(size);
  if (index < 0) return nullptr;
  CFixedPool& pool = s.pools[index];
  if (pool.Empty()) AddChunk(s, pool);
  ++pool.m_UsedCount;
  --pool.m_FreeCount;
  if (!pool.m_pFreeList) return pool.TakeFresh(clear);
  void* block = pool.m_pFreeList;
  pool.m_pFreeList = ReadLink(block);
  ASAN_UNPOISON_MEMORY_REGION(block, pool.BlockSize());
  if (clear) std::memset(block, 0, pool.BlockSize());
  return block;
}
}  // namespace

void* MemoryManager::TryAlloc(uint64_t size, bool clear) {
  if (size == 0 || RefusedForTest(size)) return nullptr;
  void* block;
  {
    SManagerState& s = ManagerState();
    std::lock_guard<std::recursive_mutex> lock(s.mutex);
    block = PoolAllocHeld(s, size, clear);
    if (!block) block = NewHeaderBlock(s, size, true);
  }
  if (block && clear) {
    Memory_Prefault(block, size);
    std::memset(block, 0, size);
  }
  return block;
}

void* MemoryManager::AllocBlock(uint64_t size, bool clear) {
  if (RefusedForTest(size)) throw std::bad_alloc();
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (void* block = PoolAllocHeld(s, size, clear)) return block;
  return NewHeaderBlock(s, size);
}

void* MemoryManager::PoolAlloc(uint64_t size, bool clear) {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return PoolAllocHeld(s, size, clear);
}

void MemoryManager::Free(void* pointer) {
  if (!pointer) return;
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (char* chunk = ChunkHolding(s, pointer)) {
    if (CMemoryPool* pool = PoolOfChunk(chunk)) {
      pool->Release(pointer);
      return;
    }
  }
  if (IsHeaderBlock(s, pointer)) {
    FreeHeaderBlock(s, pointer);
    return;
  }
  std::free(pointer);
}

void* MemoryManager::ReAlloc(void* pointer, uint64_t size, const char* file, int line) {
  if (!pointer) return size ? Alloc(size, file, line, true) : nullptr;
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  const uint64_t capacity = OwnedCapacity(s, pointer, "reallocing");
  if (capacity >= size) return pointer;
  if (RefusedForTest(size)) throw std::bad_alloc();
  // A new block: the old bytes copied, the rest cleared, each byte written
  // once (a pool block is cleared whole: later growth inside it reads zeros
  // past the request).
  void* moved = PoolAlloc(size, true);
  if (!moved) {
    moved = NewHeaderBlock(s, size);
    Memory_Prefault(moved, size);
    std::memset(static_cast<char*>(moved) + capacity, 0, size - capacity);
  }
  std::memcpy(moved, pointer, capacity);
  Free(pointer);
  return moved;
}

#ifndef VANTOR_ASAN
namespace {
// A mapped header block moved, with its pages, to a fresh place of newWhole
// bytes on a 2 MiB boundary (the pages past the old ones read zero); the new
// user pointer, or null with the block left as it was.
void* GrowMapped(SManagerState& s, void* pointer, uint64_t size, uint64_t newWhole) {
  SBlockHeader* header = HeaderOf(pointer);
  const uint64_t oldWhole = uint64_t(header->mapped) << kMappedUnitShift, oldSize = header->fullSize;
  void* place = mmap(nullptr, newWhole + kHuge, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(place);
  const uintptr_t first = (start + kHuge - 1) & ~uintptr_t(kHuge - 1);
  if (first > start) munmap(place, first - start);
  if (const uintptr_t tail = start + newWhole + kHuge - (first + newWhole)) munmap(reinterpret_cast<void*>(first + newWhole), tail);
  void* moved = mremap(header, oldWhole, newWhole, MREMAP_MAYMOVE | MREMAP_FIXED, reinterpret_cast<void*>(first));
  if (moved == MAP_FAILED) {
    munmap(reinterpret_cast<void*>(first), newWhole);
    return nullptr;
  }
  Memory_AskForHugePages(moved, newWhole);
  s.headerBytes -= static_cast<int64_t>(oldSize);
  s.headerBlocks.erase(reinterpret_cast<uintptr_t>(pointer));
  WriteHeader(s, static_cast<char*>(moved), size, newWhole);
  return static_cast<char*>(moved) + kHeaderBytes;
}
}  // namespace
#endif

void* MemoryManager::TryGrow(void* pointer, uint64_t size) {
  if (!pointer) return TryAlloc(size, false);
  SManagerState& s = ManagerState();
  std::unique_lock<std::recursive_mutex> lock(s.mutex);
  const uint64_t capacity = OwnedCapacity(s, pointer, "growing");
  if (capacity >= size) return pointer;
  if (size > kLargestRequest || RefusedForTest(size)) return nullptr;
#ifndef VANTOR_ASAN
  if (IsHeaderBlock(s, pointer) && HeaderOf(pointer)->mapped != 0) {
    const uint64_t newWhole = (size + kHeaderBytes + kHuge - 1) / kHuge * kHuge;
    if (newWhole <= uint64_t(HeaderOf(pointer)->mapped) << kMappedUnitShift) {
      s.headerBytes += static_cast<int64_t>(size - HeaderOf(pointer)->fullSize);
      HeaderOf(pointer)->size = static_cast<int32_t>(static_cast<uint32_t>(size));
      HeaderOf(pointer)->fullSize = size;
      return pointer;
    }
    // The last block freed, when it fits, is taken as a new block would take
    // it: its pages are present, where the pages a move adds are fresh ones
    // the system clears as they are first written.
    if (!SpareFits(s, newWhole)) return GrowMapped(s, pointer, size, newWhole);
  }
#endif
  // A copy into a new block: the caller owns both blocks meanwhile, so the
  // copy holds no other thread's allocations back (each step locks itself).
  lock.unlock();
  void* moved = TryAlloc(size, false);
  if (!moved) return nullptr;
  std::memcpy(moved, pointer, capacity);
  Free(pointer);
  return moved;
}

uint64_t MemoryManager::Capacity(const void* pointer) {
  if (!pointer) return 0;
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  uint64_t capacity;
  return BlockCapacity(s, pointer, &capacity) ? capacity : 0;
}

bool MemoryManager::IsAllocated(const void* pointer) {
  if (!pointer) return false;
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return IsHeaderBlock(s, pointer);
}

void MemoryManager::Init() {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.poolsEnabled = true;
  ReadTestRefusals();
}

#if VANTOR_TEST_SETTINGS
CMemoryScriptSpan::CMemoryScriptSpan() { ++t_scriptSpans; }
CMemoryScriptSpan::~CMemoryScriptSpan() { --t_scriptSpans; }
#endif

bool MemoryManager::PoolsEnabled() {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.poolsEnabled;
}

int64_t MemoryManager::TotalAllocated() {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  return s.headerBytes;
}

void MemoryManager::DumpMemory() {
  int64_t total = TotalAllocated();
  DebugConsole->Output("Total memory used = %d(0x%08lx) bytes\n", static_cast<int>(total),
                       static_cast<unsigned long>(total));
}

void MemoryManager::SetEventLog(SMemoryLog* log) {
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  s.eventLog = log;
}

void MemoryManager::LogEvent(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  int written = std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  SManagerState& s = ManagerState();
  std::lock_guard<std::recursive_mutex> lock(s.mutex);
  if (!s.eventLog) return;
  uint32_t length = static_cast<uint32_t>(std::clamp(written, 0, int(sizeof(text)) - 1));
  char record[8 + sizeof(text)];
  std::memcpy(record, "EVNT", 4);
  std::memcpy(record + 4, &length, 4);
  std::memcpy(record + 8, text, length);
  MemoryLog_Write(s.eventLog, record, static_cast<int32_t>(8 + length));
}

namespace {
void AppendToFile(const char* path, const void* bytes, int32_t length) {
  if (!path || length < 1) return;
  if (FILE* file = std::fopen(path, "ab")) {
    std::fwrite(bytes, 1, static_cast<size_t>(length), file);
    std::fclose(file);
  }
}
}  // namespace

void MemoryLog_Write(SMemoryLog* log, const void* bytes, int32_t length) {
  if (!log || !bytes || length < 1) return;
  if (log->capacity < 1 || !log->buffer) {
    AppendToFile(log->path, bytes, length);
    return;
  }
  if (log->used + length >= log->capacity) {
    AppendToFile(log->path, log->buffer, log->used);
    log->used = 0;
  }
  // A record larger than the whole buffer goes to the file directly.
  if (length >= log->capacity) {
    AppendToFile(log->path, bytes, length);
    return;
  }
  std::memcpy(log->buffer + log->used, bytes, static_cast<size_t>(length));
  log->used += length;
}

#undef VANTOR_ASAN
