// Named recursive mutexes and the thread wrapper used by every background thread.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

// A recursive lock: the owning thread may lock it again (a pool refill inside
// the memory manager does). Every mutex is constructed ready to use, statics
// included (constant initialisation, so no start-up ordering applies). The
// name identifies the lock to the reader ("MemoryManagerMutex", "DsMutex",
// "PushQMutex", "OggMutex", "TermMutex", ...) and is not kept.
class Mutex {
 public:
  constexpr Mutex() = default;
  explicit constexpr Mutex(const char* /*name*/) {}
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Makes the mutex recursive and unlocked again; it must not be held.
  void Init(const char* name);
  // True when the lock was taken.
  bool Lock();
  void Unlock();

 private:
  pthread_mutex_t m_mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
};

// Holds a Mutex for the lifetime of the scope.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~MutexLock() { m_mutex.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& m_mutex;
};

struct SThread;
// Runs on the new thread with its own record; reads its argument from there.
using TThreadFunction = void (*)(SThread* thread);

struct SThread {
  pthread_t handle{};
  int32_t result = 0;                // result of the thread creation: 0 on success
  std::atomic<uint8_t> running{0};   // set by Thread_Start, cleared when the function returns
  void* argument = nullptr;
  TThreadFunction function = nullptr;
  bool joinable = false;             // a system thread exists that nobody has joined yet
  int64_t cpuNs = 0;                 // the thread's CPU time (user and system), set as it ends
};

// Starts function(thread) on a new system thread. On failure the creation's
// error code stays in thread->result, running is clear, and the answer is false.
bool Thread_Start(SThread* thread, TThreadFunction function, void* argument);
// Body of every started thread: the function, then running is cleared.
void Thread_Entry(SThread* thread);
// Waits for the thread to end; nothing when no started thread is left to wait for.
void Thread_Join(SThread* thread);
// The CPU time (user and system) the calling thread has used, in nanoseconds.
int64_t Thread_CpuNs();
// Sleeps the calling thread for ms milliseconds (nothing for ms <= 0).
void Thread_SleepMs(int ms);

// Whether the calling thread's stack has at least bytes left beyond the
// caller's frame. Walks that recurse through calls a script can nest without
// bound (native functions calling back into functions) ask it before going
// deeper. True when the thread's stack cannot be told.
bool Thread_StackHasRoom(size_t bytes);
// The bytes of native stack the calling thread has in use: on its own
// stack, and on every fresh stack it runs nested on (up to the caller's
// frame). What a chain of nested calls really takes, wherever it runs.
size_t Thread_StackUsed();
// Runs function(argument) on the calling thread on a stack of its own of
// THREAD_FRESH_STACK_BYTES (its pages taken as they are touched), so that
// calls nested deeper than the thread's stack holds go on;
// Thread_StackHasRoom measures that stack while it runs. A few stacks given
// back are kept per thread for the next runs, each with the pages of its
// top MiB (those below, when a run reached them, go back to the system).
// False, with nothing run, when no such stack can be had. An exception the
// function lets out is thrown again on the caller's stack.
constexpr size_t THREAD_FRESH_STACK_BYTES = size_t(64) << 20;
bool Thread_RunOnFreshStack(void (*function)(void*), void* argument);
// The fresh stacks the calling thread keeps for its next runs.
int Thread_KeptFreshStacks();
template <typename F>
bool Thread_RunOnFreshStack(F& body) {
  return Thread_RunOnFreshStack([](void* f) { (*static_cast<F*>(f))(); }, &body);
}
