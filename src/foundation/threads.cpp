#include "foundation/threads.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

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
// The lowest usable address of the fresh stack the thread runs on, 0 on its own.
thread_local uintptr_t t_freshStackLow = 0;
}  // namespace

bool Thread_StackHasRoom(size_t bytes) {
  // The lowest address of this thread's stack (stacks grow down), found once;
  // 0 when it cannot be told.
  thread_local uintptr_t low = [] {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return uintptr_t(0);
    void* address = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &address, &size) == 0;
    pthread_attr_destroy(&attributes);
    return known ? reinterpret_cast<uintptr_t>(address) : uintptr_t(0);
  }();
  const uintptr_t bottom = t_freshStackLow ? t_freshStackLow : low;
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return bottom == 0 || here < bottom || here - bottom >= bytes;
}

namespace {

// A run on a fresh stack: what it calls, the two contexts and, under the
// address sanitizer, the caller's stack as the switch reports it.
struct SFreshStackRun {
  void (*function)(void*);
  void* argument;
  ucontext_t caller;
  ucontext_t callee;
  const void* callerBottom;
  size_t callerSize;
};
thread_local SFreshStackRun* t_starting = nullptr;

void FreshStackEntry() {
  SFreshStackRun* run = t_starting;
#if VANTOR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(nullptr, &run->callerBottom, &run->callerSize);
#endif
  run->function(run->argument);
#if VANTOR_ASAN_FIBERS
  // This stack ends: its fake frames go with it.
  __sanitizer_start_switch_fiber(nullptr, run->callerBottom, run->callerSize);
#endif
  // Returning resumes the caller (uc_link).
}

}  // namespace

bool Thread_RunOnFreshStack(void (*function)(void*), void* argument) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t total = THREAD_FRESH_STACK_BYTES + page;
  void* block = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK,
                     -1, 0);
  if (block == MAP_FAILED) return false;
  // The lowest page stays unmapped for access: running past the end faults.
  auto* low = static_cast<uint8_t*>(block);
  mprotect(low, page, PROT_NONE);
  SFreshStackRun run{function, argument, {}, {}, nullptr, 0};
  if (getcontext(&run.callee) != 0) {
    munmap(block, total);
    return false;
  }
  run.callee.uc_stack.ss_sp = low + page;
  run.callee.uc_stack.ss_size = THREAD_FRESH_STACK_BYTES;
  run.callee.uc_link = &run.caller;
  makecontext(&run.callee, FreshStackEntry, 0);
  const uintptr_t savedLow = t_freshStackLow;
  SFreshStackRun* savedStarting = t_starting;
  t_freshStackLow = reinterpret_cast<uintptr_t>(low + page);
  t_starting = &run;
#if VANTOR_ASAN_FIBERS
  void* fakeStack = nullptr;
  __sanitizer_start_switch_fiber(&fakeStack, low + page, THREAD_FRESH_STACK_BYTES);
#endif
  swapcontext(&run.caller, &run.callee);
#if VANTOR_ASAN_FIBERS
  __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
  t_starting = savedStarting;
  t_freshStackLow = savedLow;
  munmap(block, total);
  return true;
}
