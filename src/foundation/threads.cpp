#include "foundation/threads.h"

#include <cerrno>
#include <ctime>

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
  const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  return low == 0 || here < low || here - low >= bytes;
}
