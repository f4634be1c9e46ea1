#include "foundation/threads.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <exception>

// Switching stacks is told to the address sanitizer, which otherwise takes
// the fresh stack's frames for overflows of the thread's own.
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_ASAN_FIBERS 1
#endif
#endif
#ifndef VANTOR_ASAN_FIBERS
#define VANTOR_ASAN_FIBERS 0
#endif
#if VANTOR_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

Mutex::~Mutex() { pthread_mutex_destroy(&m_mutex); }

void Mutex::Init(const char* /*name*/) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_destroy(&m_mutex);
  pthread_mutex_init(&m_mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

bool Mutex::Lock() { return pthread_mutex_lock(&m_mutex) == 0; }

void Mutex::Unlock() { pthread_mutex_unlock(&m_mutex); }

namespace {
void* ThreadMain(void* record) {
  Thread_Entry(static_cast<SThread*>(record));
  return nullptr;
}
}  // namespace

bool Thread_Start(SThread* thread, TThreadFunction function, void* argument) {
  thread->function = function;
  thread->argument = argument;
  thread->running = 1;
  thread->result = pthread_create(&thread->handle, nullptr, ThreadMain, thread);
  if (thread->result != 0) {
    thread->running = 0;
    thread->joinable = false;
    return false;
  }
  thread->joinable = true;
  return true;
}

void Thread_Entry(SThread* thread) {
  thread->function(thread);
  thread->cpuNs = Thread_CpuNs();
  thread->running = 0;
}

void Thread_Join(SThread* thread) {
  if (!thread->joinable) return;
  pthread_join(thread->handle, nullptr);
  thread->joinable = false;
}

int64_t Thread_CpuNs() {
  timespec now{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) != 0) return 0;
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void Thread_SleepMs(int ms) {
  if (ms <= 0) return;
  timespec request{ms / 1000, long(ms % 1000) * 1000000L};
  timespec remaining{};
  while (nanosleep(&request, &remaining) != 0 && errno == EINTR) request = remaining;
}

namespace {
// The stack the thread runs on: its lowest usable address and its top (0, 0
// on the thread's own until it is found), and the bytes that the stacks
// under it (the thread's own, and fresh ones it switched from) had in use
// when the thread switched to it.
thread_local uintptr_t t_stackLow = 0;
thread_local uintptr_t t_stackTop = 0;
thread_local size_t t_usedBelow = 0;
// The deepest address asked about on the current fresh stack (0 on the
// thread's own): how far it was used, for giving its pages back.
thread_local uintptr_t t_deepest = 0;

// The thread's own stack: its lowest address and its top, found once; 0
// when they cannot be told.
struct SOwnStack {
  uintptr_t low = 0, top = 0;
};
const SOwnStack& OwnStack() {
  thread_local const SOwnStack own = [] {
    SOwnStack s;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return s;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &address, &size) == 0) {
      s.low = reinterpret_cast<uintptr_t>(address);
      s.top = s.low + size;
    }
    pthread_attr_destroy(&attributes);
    return s;
  }();
  return own;
}

inline uintptr_t Here() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

}  // namespace

bool Thread_StackHasRoom(size_t bytes) {
  const uintptr_t bottom = t_stackLow ? t_stackLow : OwnStack().low;
  const uintptr_t here = Here();
  if (t_stackLow && (t_deepest == 0 || here < t_deepest)) t_deepest = here;
  return bottom == 0 || here < bottom || here - bottom >= bytes;
}

size_t Thread_StackUsed() {
  const uintptr_t top = t_stackLow ? t_stackTop : OwnStack().top;
  const uintptr_t here = Here();
  return t_usedBelow + (top > here ? top - here : 0);
}

namespace {

// A run on a fresh stack: what it calls, the two contexts, an exception
// the call let out and, under the address sanitizer, the caller's stack as
// the switch reports it.
struct SFreshStackRun {
  void (*function)(void*);
  void* argument;
  ucontext_t caller;
  ucontext_t callee;
  std::exception_ptr thrown;
  const void* callerBottom;
  size_t callerSize;
};
thread_local SFreshStackRun* t_starting = nullptr;

void FreshStackEntry() {
  SFreshStackRun* run = t_starting;
#if VANTOR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &run->callerBottom, &run->callerSize);
#endif
  // Nothing can unwind past this stack's first frame: an exception (memory
  // refused) is held and thrown again on the caller's stack.
  try {
    run->function(run->argument);
  } catch (...) {
    run->thrown = std::current_exception();
  }
#if VANTOR_ASAN_FIBERS
  // This stack ends: its fake frames go with it.
  __sanitizer_start_switch_fiber(nullptr, run->callerBottom, run->callerSize);
#endif
  // Returning resumes the caller (uc_link).
}

// Fresh stacks given back are kept for the next runs: a thread whose own
// stack is nearly used up runs every call that needs room on one, and
// mapping and unmapping 64 MiB each time costs far more than the call.
// Each keeps the pages its top end used, up to kKeptPages; those below
// go back to the system when it returns.
constexpr int kKeptStacks = 4;
constexpr size_t kKeptPages = size_t(1) << 20;
size_t PageSize() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}
size_t MappedBytes() { return THREAD_FRESH_STACK_BYTES + PageSize(); }

// The stacks a thread keeps, unmapped when it ends.
struct SKeptStacks {
  uint8_t* blocks[kKeptStacks] = {};
  int count = 0;
  ~SKeptStacks() {
    while (count > 0) munmap(blocks[--count], MappedBytes());
  }
};
thread_local SKeptStacks t_kept;

// A fresh stack's mapping (its lowest page guards it), kept or new; null
// when none can be had. Out of line: the caller's getcontext returns twice
// as far as the compiler knows, which would make the mapping here a
// variable it warns may be clobbered.
[[gnu::noinline]] uint8_t* TakeStack() {
  if (t_kept.count > 0) return t_kept.blocks[--t_kept.count];
  void* block = mmap(nullptr, MappedBytes(), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  // The lowest page stays unmapped for access: running past the end faults.
  mprotect(block, PageSize(), PROT_NONE);
  return static_cast<uint8_t*>(block);
}

// Gives a stack back: kept (its pages below the top kKeptPages returned
// when the run reached below them), or unmapped when enough are kept.
void GiveStack(uint8_t* block, uintptr_t deepest) {
  if (t_kept.count == kKeptStacks) {
    munmap(block, MappedBytes());
    return;
  }
  uint8_t* low = block + PageSize();
  uint8_t* keptFrom = low + THREAD_FRESH_STACK_BYTES - kKeptPages;
  if (deepest != 0 && deepest < reinterpret_cast<uintptr_t>(keptFrom))
    madvise(low, size_t(keptFrom - low), MADV_DONTNEED);
  t_kept.blocks[t_kept.count++] = block;
}

}  // namespace

bool Thread_RunOnFreshStack(void (*function)(void*), void* argument) {
  uint8_t* block = TakeStack();
  if (!block) return false;
  uint8_t* low = block + PageSize();
  SFreshStackRun run{function, argument, {}, {}, nullptr, nullptr, 0};
  if (getcontext(&run.callee) != 0) {
    GiveStack(block, 0);
    return false;
  }
  run.callee.uc_stack.ss_sp = low;
  run.callee.uc_stack.ss_size = THREAD_FRESH_STACK_BYTES;
  run.callee.uc_link = &run.caller;
  makecontext(&run.callee, FreshStackEntry, 0);
  const uintptr_t savedLow = t_stackLow, savedTop = t_stackTop, savedDeepest = t_deepest;
  const size_t savedBelow = t_usedBelow;
  SFreshStackRun* savedStarting = t_starting;
  t_usedBelow = Thread_StackUsed();
  t_stackLow = reinterpret_cast<uintptr_t>(low);
  t_stackTop = t_stackLow + THREAD_FRESH_STACK_BYTES;
  t_deepest = 0;
  t_starting = &run;
#if VANTOR_ASAN_FIBERS
  // While the run goes on, the leak check (run at an exit from inside it)
  // sees only the fresh stack as the thread's: the caller's stack, from here
  // up (this frame's own record too), is looked through as a root of its own.
  const uintptr_t callerFrom = std::min(Here(), reinterpret_cast<uintptr_t>(&run));
  const uintptr_t callerTop = savedLow ? savedTop : OwnStack().top;
  const size_t callerBytes = callerTop > callerFrom ? callerTop - callerFrom : 0;
  if (callerBytes) __lsan_register_root_region(reinterpret_cast<void*>(callerFrom), callerBytes);
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, low, THREAD_FRESH_STACK_BYTES);
#endif
  swapcontext(&run.caller, &run.callee);
#if VANTOR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
  if (callerBytes) __lsan_unregister_root_region(reinterpret_cast<void*>(callerFrom), callerBytes);
#endif
  const uintptr_t deepest = t_deepest;
  t_starting = savedStarting;
  t_stackLow = savedLow;
  t_stackTop = savedTop;
  t_deepest = savedDeepest;
  t_usedBelow = savedBelow;
  GiveStack(block, deepest);
  if (run.thrown) std::rethrow_exception(run.thrown);
  return true;
}

int Thread_KeptFreshStacks() { return t_kept.count; }

#undef VANTOR_ASAN_FIBERS
