#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <linux/perf_event.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

#include <sys/single_threaded.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory.h"
#include "process_temp.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr const char* kFile = "tests/memory";

void* Take(uint64_t size, bool clear = true) { return MemoryManager::Alloc(size, kFile, __LINE__, clear); }

struct PooledMemory : ::testing::Test {
  void SetUp() override { MemoryManager::Init(); }
};

TEST(MemoryManagerTest, ZeroBytesGiveNull) {
  EXPECT_EQ(Take(0), nullptr);
  EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, kFile, __LINE__), nullptr);
  MemoryManager::Free(nullptr);
  EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
}

TEST(MemoryManagerTest, BeforeInitEverythingIsAHeaderBlockAndStaysReleasable) {
  if (MemoryManager::PoolsEnabled()) GTEST_SKIP() << "pools already enabled in this process";
  void* early = Take(16);
  EXPECT_TRUE(MemoryManager::IsAllocated(early));
  MemoryManager::Init();
  void* late = Take(16);
  EXPECT_FALSE(MemoryManager::IsAllocated(late));
  MemoryManager::Free(early);
  MemoryManager::Free(late);
}

// The capacity a block really has shows in where reallocation stops moving it.
TEST_F(PooledMemory, SizeClasses) {
  struct Case {
    uint64_t size;
    bool pooled;
    uint64_t capacity;
  };
  const Case cases[] = {
      {1, true, 8},      {8, true, 8},       {9, true, 16},       {16, true, 16},     {17, true, 32},
      {33, true, 64},    {65, true, 128},    {129, true, 256},    {256, true, 256},   {257, false, 257},
      {16383, false, 16383}, {16384, true, 16384}, {16385, false, 16385},
      // Around the size from which a block is mapped on its own.
      {(2u << 20) - 1, false, (2u << 20) - 1}, {2u << 20, false, 2u << 20}, {(3u << 20) + 5, false, (3u << 20) + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    auto* block = static_cast<unsigned char*>(Take(c.size));
    EXPECT_EQ(MemoryManager::IsAllocated(block), !c.pooled);
    if (c.pooled) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.capacity, 0u);
    }
    block[0] = 0xA5;
    EXPECT_EQ(MemoryManager::ReAlloc(block, c.capacity, kFile, __LINE__), block);
    auto* moved = static_cast<unsigned char*>(MemoryManager::ReAlloc(block, c.capacity + 1, kFile, __LINE__));
    EXPECT_NE(moved, block);
    EXPECT_EQ(moved[0], 0xA5);
    MemoryManager::Free(moved);
  }
}

TEST_F(PooledMemory, ReallocationNeverShrinksAndZeroExtends) {
  auto* block = static_cast<unsigned char*>(Take(300, false));
  std::memset(block, 0x11, 300);
  EXPECT_EQ(MemoryManager::ReAlloc(block, 10, kFile, __LINE__), block);
  EXPECT_EQ(MemoryManager::ReAlloc(block, 0, kFile, __LINE__), block);
  EXPECT_EQ(block[299], 0x11);
  auto* grown = static_cast<unsigned char*>(MemoryManager::ReAlloc(block, 400, kFile, __LINE__));
  ASSERT_NE(grown, block);
  EXPECT_EQ(std::count(grown, grown + 300, 0x11), 300);
  EXPECT_EQ(std::count(grown + 300, grown + 400, 0), 100);
  MemoryManager::Free(grown);
}

TEST_F(PooledMemory, HeaderBlocksAloneCountInTheTotal) {
  MemoryManager::Free(Take(24));  // the 32-byte class has its chunk from here on
  const int64_t before = MemoryManager::TotalAllocated();
  void* pooled = Take(24);
  EXPECT_EQ(MemoryManager::TotalAllocated(), before);
  void* large = Take(1000);
  EXPECT_EQ(MemoryManager::TotalAllocated(), before + 1000);
  testing::internal::CaptureStdout();
  MemoryManager::DumpMemory();
  std::string line = testing::internal::GetCapturedStdout();
  char expected[96];
  std::snprintf(expected, sizeof(expected), "Total memory used = %d(0x%08lx) bytes",
                static_cast<int>(before + 1000), static_cast<unsigned long>(before + 1000));
  EXPECT_THAT(line, testing::HasSubstr(expected));
  MemoryManager::Free(large);
  MemoryManager::Free(pooled);
  EXPECT_EQ(MemoryManager::TotalAllocated(), before);
}

// Sizes are 64-bit: a request past 4 GiB is neither served from a pool nor
// measured by its low 32 bits. The block is never touched, so it costs no memory.
TEST_F(PooledMemory, HugeRequestsKeepTheirWholeSize) {
  const uint64_t huge = (uint64_t(1) << 32) + 8;
  const int64_t before = MemoryManager::TotalAllocated();
  void* block = Take(huge, false);
  EXPECT_TRUE(MemoryManager::IsAllocated(block));
  EXPECT_EQ(MemoryManager::TotalAllocated(), before + int64_t(huge));
  EXPECT_EQ(MemoryManager::ReAlloc(block, 100, kFile, __LINE__), block);
  MemoryManager::Free(block);
  EXPECT_EQ(MemoryManager::TotalAllocated(), before);
}

// The last large block given back is kept for the next request it fits with
// less than half of it left over: a large block made and freed over and over
// keeps its pages.
TEST_F(PooledMemory, AFreedLargeBlockIsTakenAgainByTheNextThatFits) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under the sanitizer large blocks are the C library's";
#endif
  const int64_t before = MemoryManager::TotalAllocated();
  void* first = Take(3u << 20, false);
  MemoryManager::Free(first);
  void* again = Take((3u << 20) + 4096, false);  // the same 4 MiB
  EXPECT_EQ(again, first);
  EXPECT_EQ(MemoryManager::Capacity(again), (3u << 20) + 4096);
  void* larger = Take(5u << 20, false);  // nothing kept: a block of its own
  EXPECT_NE(larger, again);
  MemoryManager::Free(again);
  void* far = Take(9u << 20, false);  // the kept 4 MiB are too few
  EXPECT_NE(far, again);
  MemoryManager::Free(far);
  void* small = Take(2u << 20, false);  // 4 MiB would leave more than half of the kept 10 unused
  EXPECT_NE(small, far);
  MemoryManager::Free(small);
  MemoryManager::Free(larger);
  EXPECT_EQ(MemoryManager::TotalAllocated(), before);
}

// The test setting refuses requests made on a script's path only: "past N"
// those of more than N bytes, "N" the Nth alone, " then all" every later
// one of the thread, on the path or off it. Alloc and ReAlloc throw,
// TryAlloc and TryGrow answer null.
TEST(MemoryManagerTest, TheTestSettingRefusesRequestsOnAScriptsPath) {
  auto with = [](const char* setting, auto check) {
    setenv("VANTOR_TEST_FAIL_ALLOC", setting, 1);
    MemoryManager::Init();
    std::thread(check).join();  // a thread of its own: memory used up stays so for its thread
    unsetenv("VANTOR_TEST_FAIL_ALLOC");
    MemoryManager::Init();
  };
  with("past 1000", [] {
    MemoryManager::Free(Take(5000));  // off the path
    CMemoryScriptSpan onPath;
    EXPECT_THROW(Take(5000), std::bad_alloc);
    EXPECT_EQ(MemoryManager::TryAlloc(5000, false), nullptr);
    void* block = Take(1000);
    EXPECT_THROW(MemoryManager::ReAlloc(block, 1001, kFile, __LINE__), std::bad_alloc);
    EXPECT_EQ(MemoryManager::TryGrow(block, 1001), nullptr);
    MemoryManager::Free(block);
  });
  with("2", [] {
    CMemoryScriptSpan onPath;
    void* first = Take(16);
    EXPECT_THROW(Take(16), std::bad_alloc);
    void* third = Take(16);
    MemoryManager::Free(first);
    MemoryManager::Free(third);
  });
  with("past 1000 then all", [] {
    {
      CMemoryScriptSpan onPath;
      MemoryManager::Free(Take(16));
      EXPECT_THROW(Take(5000), std::bad_alloc);
    }
    EXPECT_THROW(Take(16), std::bad_alloc);
  });
  MemoryManager::Free(Take(5000));  // unset, nothing is refused
  CMemoryScriptSpan onPath;
  MemoryManager::Free(Take(5000));
}

TEST(MemoryManagerDeathTest, RefusedRequestIsFatal) {
  EXPECT_EXIT(Take(UINT64_MAX - 8, false), testing::ExitedWithCode(1), "out of memory");
  EXPECT_EXIT(Take(uint64_t(1) << 41, false), testing::ExitedWithCode(1), "out of memory");
}

TEST(MemoryManagerDeathTest, ReallocatingForeignMemoryStops) {
  static char foreign[64];
  EXPECT_DEATH(MemoryManager::ReAlloc(foreign, 128, kFile, __LINE__), "");
}

TEST_F(PooledMemory, SystemMemoryIsReleasedThroughTheSystem) {
  auto* fromSystem = static_cast<char*>(std::malloc(40));
  fromSystem[0] = 1;
  EXPECT_FALSE(MemoryManager::IsAllocated(fromSystem));
  MemoryManager::Free(fromSystem);  // a leak or a bad free would fail under the sanitizer
}

// Blocks from many chunks, released in random order, all go back to their
// pools (found through the range table) and are handed out again. The pools
// grow past their fourth chunk, from where chunks are cut from regions of
// huge pages.
TEST_F(PooledMemory, ReleasedBlocksReturnToTheirPoolsAcrossChunks) {
  std::vector<void*> blocks, eight;
  for (int i = 0; i < 70000; ++i) {
    eight.push_back(Take(8));
    blocks.push_back(eight.back());
    if (i % 3 == 0) blocks.push_back(Take(200));
    if (i % 400 == 0) blocks.push_back(Take(16384));
  }
  std::shuffle(blocks.begin(), blocks.end(), std::mt19937(7));
  for (void* b : blocks) {
    EXPECT_FALSE(MemoryManager::IsAllocated(b));
    MemoryManager::Free(b);
  }
  std::set<void*> released(eight.begin(), eight.end());
  for (size_t i = 0; i < eight.size(); ++i) {
    void* again = Take(8);
    EXPECT_EQ(released.count(again), 1u);
    released.erase(again);
  }
  std::set<void*> reused(eight.begin(), eight.end());
  for (void* b : reused) MemoryManager::Free(b);
}

TEST_F(PooledMemory, ReleaseIsLastInFirstOut) {
  void* a = Take(100);
  void* b = Take(100);
  MemoryManager::Free(a);
  MemoryManager::Free(b);
  EXPECT_EQ(Take(100), b);
  EXPECT_EQ(Take(100), a);
  MemoryManager::Free(a);
  MemoryManager::Free(b);
}

// A new chunk's blocks are written only when first taken, yet each reads as
// if the whole chunk had been filled (0x78) and its blocks linked when it was
// made: highest first, each holding the next block down in its first 8 bytes
// (null below the lowest). Released blocks come back before the fresh ones.
TEST_F(PooledMemory, FreshChunkBlocksReadAsFilledAndLinked) {
  constexpr uint64_t kSize = 16384;  // 15 blocks a chunk
  auto link = [](const void* block) {
    void* next;
    std::memcpy(&next, block, sizeof next);
    return next;
  };
  auto filled = [](const void* block) {
    const auto* bytes = static_cast<const unsigned char*>(block);
    return std::all_of(bytes + 8, bytes + kSize, [](unsigned char b) { return b == 0x78; });
  };
  // Blocks released by earlier tests come first, the last of them linked to
  // none: a filled one reads as a chunk's lowest. Take until such a block
  // shows (ReleasedBlocksReturnToTheirPoolsAcrossChunks alone releases 175
  // of this size), then on, every block fresh from there, to the next: a
  // chunk's lowest block.
  std::vector<void*> taken;
  auto takeToALowestBlock = [&](int most) {
    for (int i = 0; i < most; ++i) {
      taken.push_back(Take(kSize, false));
      if (filled(taken.back()) && link(taken.back()) == nullptr) return true;
    }
    return false;
  };
  ASSERT_TRUE(takeToALowestBlock(1000));
  ASSERT_TRUE(takeToALowestBlock(15)) << "no lowest block among a chunk's worth of fresh blocks";
  // The next chunk, whole.
  std::vector<void*> chunk;
  for (int i = 0; i < 15; ++i) chunk.push_back(Take(kSize, false));
  for (size_t i = 0; i < chunk.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(filled(chunk[i]));
    EXPECT_EQ(link(chunk[i]), i + 1 < chunk.size() ? chunk[i + 1] : nullptr);
    if (i + 1 < chunk.size()) {
      EXPECT_EQ(static_cast<char*>(chunk[i]) - static_cast<char*>(chunk[i + 1]), int64_t(kSize));
    }
  }
  // A third chunk: a released block first, then its fresh blocks in order.
  void* top = Take(kSize, false);
  MemoryManager::Free(chunk[3]);
  EXPECT_EQ(Take(kSize, false), chunk[3]);
  void* cleared = Take(kSize, true);
  EXPECT_EQ(cleared, static_cast<char*>(top) - kSize);
  const auto* bytes = static_cast<const unsigned char*>(cleared);
  EXPECT_EQ(std::count(bytes, bytes + kSize, 0), int64_t(kSize));
  for (void* b : taken) MemoryManager::Free(b);
  for (void* b : chunk) MemoryManager::Free(b);
  MemoryManager::Free(top);
  MemoryManager::Free(cleared);
}

TEST_F(PooledMemory, ClearedPoolBlocksAreZeroWhole) {
  auto* dirty = static_cast<unsigned char*>(Take(64, false));
  std::memset(dirty, 0xEE, 64);
  MemoryManager::Free(dirty);
  auto* clean = static_cast<unsigned char*>(MemoryManager::AllocBlock(40, true));
  ASSERT_EQ(clean, dirty);
  EXPECT_EQ(std::count(clean, clean + 64, 0), 64);
  MemoryManager::Free(clean);
}

TEST_F(PooledMemory, ServesManyThreadsAtOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      std::vector<unsigned char*> mine;
      for (int i = 0; i < 5000; ++i) {
        auto* b = static_cast<unsigned char*>(Take(uint64_t(1 + (i * 7 + t) % 400)));
        b[0] = static_cast<unsigned char>(t);
        mine.push_back(b);
        if (i % 3 == 0) {
          MemoryManager::Free(mine.back());
          mine.pop_back();
        }
      }
      for (unsigned char* b : mine) {
        EXPECT_EQ(b[0], t);
        MemoryManager::Free(b);
      }
    });
  }
  for (std::thread& th : threads) th.join();
}

#if defined(__SANITIZE_ADDRESS__)
TEST(MemoryManagerDeathTest, FreedPoolBlocksAreCaughtBySanitizer) {
  MemoryManager::Init();
  EXPECT_DEATH(
      {
        auto* block = static_cast<volatile char*>(Take(48));
        MemoryManager::Free(const_cast<char*>(block));
        block[20] = 1;
      },
      "use-after-poison");
  EXPECT_DEATH(
      {
        void* block = Take(48);
        MemoryManager::Free(block);
        MemoryManager::Free(block);
      },
      "released twice");
}
#endif

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MemoryLogTest, BuffersUntilFullAndWritesLargeRecordsThrough) {
  std::string path = ProcessTempPath("memory_log_test") + ".bin";
  std::remove(path.c_str());
  char storage[16];
  SMemoryLog log{storage, 0, path.c_str(), 16};
  MemoryLog_Write(&log, "0123456789", 10);
  EXPECT_EQ(ReadFile(path), "");
  MemoryLog_Write(&log, "abcdef", 6);  // 10 + 6 reaches the capacity: flush first
  EXPECT_EQ(ReadFile(path), "0123456789");
  MemoryLog_Write(&log, "this record is larger than the buffer", 37);
  EXPECT_EQ(ReadFile(path), "0123456789abcdefthis record is larger than the buffer");
  std::remove(path.c_str());
}

TEST(MemoryLogTest, EventRecords) {
  std::string path = ProcessTempPath("memory_event_test") + ".bin";
  std::remove(path.c_str());
  SMemoryLog log{nullptr, 0, path.c_str(), 0};
  MemoryManager::SetEventLog(&log);
  MemoryManager::LogEvent("SwitchRoom to %s", "room0");
  MemoryManager::SetEventLog(nullptr);
  MemoryManager::LogEvent("not logged");
  EXPECT_EQ(ReadFile(path), std::string("EVNT\x13\0\0\0SwitchRoom to room0", 27));
  std::remove(path.c_str());
}

// Whether this system can make pages present on request (Linux 5.14 on).
bool SystemPrefaults() {
  void* probe = mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool can = probe != MAP_FAILED && madvise(probe, 2 * 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
  if (probe != MAP_FAILED) munmap(probe, 2 * 4096);
  return can;
}

// Counts the page faults this thread traps into (pages made present on
// request are not among them); invalid (-1) where the system does not let a
// program count its own.
struct STrapCounter {
  int fd = -1;
  STrapCounter() {
    perf_event_attr attr{};
    attr.size = sizeof attr;
    attr.type = PERF_TYPE_SOFTWARE;
    attr.config = PERF_COUNT_SW_PAGE_FAULTS;
    attr.exclude_kernel = 1;
    attr.exclude_hv = 1;
    fd = static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
  }
  ~STrapCounter() {
    if (fd >= 0) close(fd);
  }
  long Read() const {
    long long count = 0;
    return fd >= 0 && read(fd, &count, sizeof count) == sizeof count ? long(count) : -1;
  }
};

// Faults trapped while writing a byte of each page of [bytes, bytes + size).
long FaultsToTouch(const STrapCounter& traps, char* bytes, size_t size) {
  const long before = traps.Read();
  for (size_t at = 0; at < size; at += 4096) reinterpret_cast<volatile char*>(bytes)[at] = 1;
  return traps.Read() - before;
}

constexpr size_t kProgramPages = 64;
int g_programData[512] = {7, 1, 2, 3};  // written data: the program's data segment
char g_programZeros[kProgramPages * 4096];  // zeroed data, never touched before the test's first run

TEST(MemoryPrefault, TheProgramsDataKeepsItsValuesAndItsPagesNeedNoFaults) {
  g_programData[511] = 42;
  Memory_PrefaultProgram();
  EXPECT_EQ(g_programData[0], 7);
  EXPECT_EQ(g_programData[3], 3);
  EXPECT_EQ(g_programData[511], 42);
  EXPECT_TRUE(std::all_of(std::begin(g_programZeros), std::end(g_programZeros), [](char c) { return c == 0; }));
  STrapCounter traps;
  if (!SystemPrefaults() || traps.Read() < 0) GTEST_SKIP() << "this system cannot make pages present on request or count faults";
  EXPECT_LT(FaultsToTouch(traps, g_programZeros, sizeof g_programZeros), long(kProgramPages) / 4);
  // Zero again for a later run of this test in the process (its pages stay present).
  std::fill(std::begin(g_programZeros), std::end(g_programZeros), char(0));
}

// Reads a byte of each page of [bytes, bytes + size) and answers the faults trapped.
long FaultsToRead(const STrapCounter& traps, const char* bytes, size_t size, long& sum) {
  const long before = traps.Read();
  for (size_t at = 0; at < size; at += 4096) sum += reinterpret_cast<const volatile char*>(bytes)[at];
  return traps.Read() - before;
}

extern "C" void _fini();  // the C library's finaliser, linked right after the program's code

// Pages of [first, end) that the page table holds (read from
// /proc/self/pagemap); -1 where the system does not tell.
long PresentPages(const char* first, const char* end) {
  const int map = open("/proc/self/pagemap", O_RDONLY);
  if (map < 0) return -1;
  long present = 0;
  for (auto page = reinterpret_cast<uintptr_t>(first) / 4096; page * 4096 < reinterpret_cast<uintptr_t>(end); ++page) {
    uint64_t entry = 0;
    if (pread(map, &entry, sizeof entry, off_t(page * sizeof entry)) != sizeof entry) {
      close(map);
      return -1;
    }
    present += long(entry >> 63);
  }
  close(map);
  return present;
}

TEST(MemoryPrefault, TheProgramsCodeFromTheStartUpOnIsMapped) {
  // Given where the code start-up runs begins, the code from there to its end
  // is mapped, the megabytes never run included.
  Memory_PrefaultProgram(reinterpret_cast<const void*>(&FaultsToRead));
  if (!SystemPrefaults()) GTEST_SKIP() << "this system cannot make pages present on request";
  const auto* code = reinterpret_cast<const char*>(&FaultsToRead);
  const auto* codeEnd = reinterpret_cast<const char*>(&_fini);
  ASSERT_LT(code, codeEnd);
  const long pages = long((reinterpret_cast<uintptr_t>(codeEnd) - 1) / 4096 - reinterpret_cast<uintptr_t>(code) / 4096 + 1);
  const long present = PresentPages(code, codeEnd);
  if (present < 0) GTEST_SKIP() << "this system does not show a program its page table";
  EXPECT_EQ(present, pages);
  // The heap stays usable and keeps its contents.
  auto* block = static_cast<char*>(std::malloc(100));
  ASSERT_NE(block, nullptr);
  std::memset(block, 'h', 100);
  Memory_PrefaultProgram();
  EXPECT_EQ(block[0], 'h');
  EXPECT_EQ(block[99], 'h');
  std::free(block);
}

TEST(MemoryPrefault, ABlockKeepsItsBytesAndItsPagesNeedNoFaults) {
  constexpr size_t kPages = 64;
  auto* block = static_cast<char*>(mmap(nullptr, kPages * 4096, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  block[5 * 4096 + 3] = 'x';
  Memory_Prefault(block + 100, kPages * 4096 - 200);  // rounded out to whole pages
  EXPECT_EQ(block[5 * 4096 + 3], 'x');
  EXPECT_EQ(block[0], 0);
  STrapCounter traps;
  if (SystemPrefaults() && traps.Read() >= 0) { EXPECT_LT(FaultsToTouch(traps, block, kPages * 4096), long(kPages) / 4); }
  // A range under two pages is left alone; null and empty ranges are no requests.
  Memory_Prefault(nullptr, 1 << 20);
  Memory_Prefault(block, 0);
  munmap(block, kPages * 4096);
}

// A mapped block starts on a huge page, reads zero whole and, made present
// when asked, is written without faults.
TEST(MemoryPrefault, AMappedBlockStartsOnAHugePageReadsZeroAndMayComePresent) {
  for (bool populate : {false, true}) {
    SCOPED_TRACE(populate);
    constexpr uint64_t kBytes = (4u << 20) + 100;  // rounded up to 6 MiB
    auto* block = static_cast<char*>(Memory_MapHuge(kBytes, populate));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2u << 20), 0u);
    EXPECT_EQ(std::count(block, block + kBytes, 0), int64_t(kBytes));
#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's shadow pages fault on their own
    STrapCounter traps;
    if (populate && SystemPrefaults() && traps.Read() >= 0) {
      EXPECT_LT(FaultsToTouch(traps, block, 6u << 20), 8);
    }
#endif
    block[(6u << 20) - 1] = 1;  // the rounded length is the block's
    Memory_UnmapHuge(block, kBytes);
  }
  Memory_UnmapHuge(nullptr, 1);
}

// A block given back is kept for the next requests: a smaller one is cut
// from it (here the only kept block large enough), and each reads zero whole
// though the block was written over before it was given back.
TEST(MemoryPrefault, AGivenBackBlockServesTheNextRequestsZeroed) {
  constexpr uint64_t kBytes = 10u << 20;
  auto* first = static_cast<char*>(Memory_MapHuge(kBytes, true));
  std::memset(first, 0xAB, kBytes);
  Memory_UnmapHuge(first, kBytes);
  for (uint64_t bytes : {uint64_t(8u << 20) - 5, uint64_t(2u << 20)}) {
    SCOPED_TRACE(bytes);
    auto* block = static_cast<char*>(Memory_MapHuge(bytes, false));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % (2u << 20), 0u);
    EXPECT_EQ(std::count(block, block + bytes, 0), int64_t(bytes));
#if !defined(__SANITIZE_ADDRESS__)  // (under the sanitizer the blocks are the C library's)
    if (bytes > (6u << 20)) {
      EXPECT_EQ(block, first);
    }
#endif
    std::memset(block, 0xCD, bytes);
    Memory_UnmapHuge(block, bytes);
  }
}

TEST_F(PooledMemory, FreshBlocksOfEveryPoolNeedFewFaults) {
  // The pools make their fresh blocks present a window at a time: taking
  // many small blocks, or large ones, traps far less than once a page.
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's shadow pages fault as the pools poison and unpoison blocks.
  GTEST_SKIP() << "the sanitizer's shadow memory adds faults of its own";
#endif
  STrapCounter traps;
  if (!SystemPrefaults() || traps.Read() < 0) GTEST_SKIP() << "this system cannot make pages present on request or count faults";
  for (uint64_t size : {8u, 64u, 256u, 16384u}) {
    SCOPED_TRACE(size);
    const uint64_t count = 64 * 4096 / size;
    std::vector<void*> blocks(count);  // written here, before the count
    const long before = traps.Read();
    for (void*& block : blocks) block = Take(size, false);
    EXPECT_LT(traps.Read() - before, 16);
    for (void* block : blocks) MemoryManager::Free(block);
  }
}

// A block grown by steps (a pool block, a block of the C library, blocks
// mapped on their own, moved or grown into the last block given back) keeps
// its bytes at every step; a request the system refuses answers null and
// leaves the block as it was.
TEST_F(PooledMemory, GrowingKeepsTheBytesAndARefusalKeepsTheBlock) {
  MemoryManager::Free(Take(uint64_t(24) << 20, false));  // kept for the step to 20 MiB
  auto* block = static_cast<uint8_t*>(MemoryManager::TryGrow(nullptr, 24));
  ASSERT_NE(block, nullptr);
  uint64_t filled = 0;
  auto fill = [&](uint64_t to) {
    for (uint64_t i = filled; i < to; ++i) block[i] = uint8_t(i * 7 + 3);
    filled = to;
  };
  fill(24);
  for (uint64_t size : {uint64_t(200), uint64_t(5000), uint64_t(1) << 20, uint64_t(3) << 20, uint64_t(3) << 20,
                        (uint64_t(3) << 20) + 4000, uint64_t(9) << 20, uint64_t(20) << 20, uint64_t(40) << 20}) {
    SCOPED_TRACE(size);
    block = static_cast<uint8_t*>(MemoryManager::TryGrow(block, size));
    ASSERT_NE(block, nullptr);
    EXPECT_GE(MemoryManager::Capacity(block), size);
    uint64_t wrong = 0;
    for (uint64_t i = 0; i < filled; ++i) wrong += block[i] != uint8_t(i * 7 + 3);
    EXPECT_EQ(wrong, 0u);
    fill(size);
  }
  EXPECT_EQ(MemoryManager::TryGrow(block, uint64_t(1) << 50), nullptr);
  EXPECT_EQ(block[filled - 1], uint8_t((filled - 1) * 7 + 3));
  EXPECT_EQ(MemoryManager::TryGrow(block, 100), block);  // a block never shrinks
  MemoryManager::Free(block);
}
}  }  // namespace
