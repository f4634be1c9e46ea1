// Pages made present ahead of their first write, by a helper that runs beside
// the game (Memory_PopulateAhead).
//
// The helper is a bare kernel thread of this process (clone), not a thread of
// the C library: it only ever waits on its queue and asks the system for
// pages, both through system calls made here without the C library (which
// would write errno, a per-thread value the helper does not have). The C
// library thus still counts the process as single-threaded, and its locks
// (the memory manager's, the heap's) keep their cheap single-threaded form;
// with a second thread of its own they turn into atomic operations, which
// also wait for every memory access in flight, and the world's creations,
// which overlap their cache misses, slow down by more than the page work
// saves. The helper starts with every signal blocked, so no handler ever
// runs on it, and ends with the process.
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <linux/futex.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "foundation/memory.h"

#if defined(__x86_64__) && defined(__linux__)
#define VANTOR_POPULATE_HELPER 1
#endif

namespace {

#ifdef VANTOR_POPULATE_HELPER
constexpr int kPopulateWrite = 23;  // MADV_POPULATE_WRITE (Linux 5.14 on)
constexpr uintptr_t kPage = 4096;
constexpr size_t kQueued = 16;
constexpr size_t kHelperStack = 64 * 1024;

struct SRange {
  uintptr_t first, end;
};

// One ring of ranges: askers post under postLock (asks are rare: one per
// 2 MiB of records), the helper takes them in order.
struct SQueue {
  std::atomic<uint32_t> posted{0};  // ranges posted; the helper waits on this word
  std::atomic<uint32_t> taken{0};   // ranges the helper has taken
  SRange ranges[kQueued];
  std::mutex postLock;
  bool started = false;
  bool failed = false;  // no helper could be made: asks are dropped
};

SQueue g_queue;

// A system call without the C library (no errno written).
__attribute__((always_inline)) inline long RawCall(long number, long a, long b, long c, long d = 0) {
  long result;
  register long r10 asm("r10") = d;
  asm volatile("syscall"
               : "=a"(result)
               : "a"(number), "D"(a), "S"(b), "d"(c), "r"(r10)
               : "rcx", "r11", "memory");
  return result;
}

__attribute__((no_sanitize("address", "undefined"))) int HelperLoop(void*) {
  SQueue& q = g_queue;
  uint32_t next = 0;
  for (;;) {
    uint32_t posted = q.posted.load(std::memory_order_acquire);
    if (posted == next) {
      RawCall(SYS_futex, reinterpret_cast<long>(&q.posted), FUTEX_WAIT_PRIVATE, long(next), 0);
      continue;
    }
    const SRange r = q.ranges[next % kQueued];
    q.taken.store(++next, std::memory_order_release);
    RawCall(SYS_madvise, long(r.first), long(r.end - r.first), kPopulateWrite);
  }
}

// Starts the helper; false when the system gives no thread.
bool StartHelper() {
  void* stack = mmap(nullptr, kHelperStack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  const int flags = CLONE_VM | CLONE_FS | CLONE_FILES | CLONE_SIGHAND | CLONE_THREAD | CLONE_SYSVSEM;
  const int id = clone(HelperLoop, static_cast<char*>(stack) + kHelperStack, flags, nullptr);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (id == -1) {
    munmap(stack, kHelperStack);
    return false;
  }
  return true;
}
#endif

}  // namespace

void Memory_PopulateAhead(void* block, uint64_t bytes) {
#ifdef VANTOR_POPULATE_HELPER
  const auto start = reinterpret_cast<uintptr_t>(block);
  if (!block || bytes < 2 * kPage) return;
  SQueue& q = g_queue;
  std::lock_guard<std::mutex> hold(q.postLock);
  if (!q.started) {
    if (q.failed) return;
    if (!StartHelper()) {
      q.failed = true;
      return;
    }
    q.started = true;
  }
  const uint32_t posted = q.posted.load(std::memory_order_relaxed);
  if (posted - q.taken.load(std::memory_order_acquire) == kQueued) return;  // full: dropped
  q.ranges[posted % kQueued] = SRange{start & ~(kPage - 1), (start + bytes + kPage - 1) & ~(kPage - 1)};
  q.posted.store(posted + 1, std::memory_order_release);
  RawCall(SYS_futex, reinterpret_cast<long>(&q.posted), FUTEX_WAKE_PRIVATE, 1);
#else
  (void)block;
  (void)bytes;
#endif
}
