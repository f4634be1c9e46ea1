#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "foundation/threads.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

Mutex g_shared("TestMutex");
int g_counter = 0;
int g_seenByOther = -1;

void HoldBriefly(SThread* thread) {
  g_shared.Lock();
  g_seenByOther = *static_cast<int*>(thread->argument);
  g_shared.Unlock();
}

void AddManyNested(SThread*) {
  for (int i = 0; i < 20000; ++i) {
    MutexLock outer(g_shared);
    MutexLock inner(g_shared);
    ++g_counter;
  }
}

void StoreArgument(SThread* thread) { *static_cast<int*>(thread->argument) = 42; }

// Works until its own CPU clock has moved by 2 ms.
void Work2Ms(SThread*) {
  const int64_t start = Thread_CpuNs();
  volatile uint64_t sink = 0;
  while (Thread_CpuNs() - start < 2000000) sink = sink + 1;
}

}  // namespace

// The inner unlock of a recursive lock must not release it: the other thread
// may only enter after the outer unlock, so it sees the final value.
TEST(MutexTest, InnerUnlockKeepsTheLockHeld) {
  int value = 0;
  SThread other;
  ASSERT_TRUE(g_shared.Lock());
  ASSERT_TRUE(g_shared.Lock());
  ASSERT_TRUE(Thread_Start(&other, HoldBriefly, &value));
  g_shared.Unlock();
  Thread_SleepMs(20);  // gives the other thread the chance to slip in if it could
  value = 7;
  g_shared.Unlock();
  Thread_Join(&other);
  EXPECT_EQ(g_seenByOther, 7);
}

TEST(MutexTest, NestedLocksStillExcludeOtherThreads) {
  g_counter = 0;
  SThread threads[4];
  for (auto& t : threads) ASSERT_TRUE(Thread_Start(&t, AddManyNested, nullptr));
  for (auto& t : threads) Thread_Join(&t);
  EXPECT_EQ(g_counter, 4 * 20000);
}

TEST(MutexTest, InitInPlaceGivesARecursiveLock) {
  Mutex lazy;
  lazy.Init("DsMutex");
  ASSERT_TRUE(lazy.Lock());
  ASSERT_TRUE(lazy.Lock());
  lazy.Unlock();
  lazy.Unlock();
}

TEST(ThreadTest, StartRunsTheFunctionWithItsRecordAndJoinWaits) {
  int value = 0;
  SThread thread;
  ASSERT_TRUE(Thread_Start(&thread, StoreArgument, &value));
  EXPECT_EQ(thread.result, 0);
  Thread_Join(&thread);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(thread.running, 0);
  Thread_Join(&thread);  // a second join has nothing left to wait for
}

// The record keeps the CPU time of the thread itself, not of its starter.
TEST(ThreadTest, EndedThreadRecordsItsOwnCpuTime) {
  SThread thread;
  ASSERT_TRUE(Thread_Start(&thread, Work2Ms, nullptr));
  Thread_Join(&thread);
  EXPECT_GE(thread.cpuNs, 2000000);
  EXPECT_LT(thread.cpuNs, 1000000000);
}

TEST(ThreadTest, FailedStartLeavesRunningClearAndTheErrorCode) {
  pthread_attr_t saved;
  ASSERT_EQ(pthread_getattr_default_np(&saved), 0);
  pthread_attr_t huge;
  pthread_attr_init(&huge);
  pthread_attr_setstacksize(&huge, size_t(1) << 52);  // more than the address space
  ASSERT_EQ(pthread_setattr_default_np(&huge), 0);

  int value = 0;
  SThread thread;
  bool started = Thread_Start(&thread, StoreArgument, &value);

  pthread_setattr_default_np(&saved);
  pthread_attr_destroy(&huge);
  pthread_attr_destroy(&saved);

  EXPECT_FALSE(started);
  EXPECT_NE(thread.result, 0);
  EXPECT_EQ(thread.running, 0);
  Thread_Join(&thread);  // never started: returns at once
  EXPECT_EQ(value, 0);
}

// A run on a fresh stack: Thread_StackHasRoom measures that stack, runs
// nest (each on a stack of its own), recursion deeper than the thread's own
// stack holds completes, and the thread's own stack is measured again after.
int Recurse(int n) {
  volatile char pad[4096];
  pad[0] = char(n);
  return n == 0 ? pad[0] : 1 + Recurse(n - 1);
}

TEST(ThreadTest, FreshStacksNestAndHoldDeepRecursion) {
  const bool roomBefore = Thread_StackHasRoom(size_t(48) << 20);
  bool roomInside = false, roomNested = false;
  int depth = 0;
  auto nested = [&] {
    roomNested = Thread_StackHasRoom(size_t(48) << 20);
    depth = Recurse(12000);  // some 48 MiB
  };
  auto outer = [&] {
    roomInside = Thread_StackHasRoom(size_t(48) << 20) && !Thread_StackHasRoom(THREAD_FRESH_STACK_BYTES);
    (void)Recurse(100);
    EXPECT_TRUE(Thread_RunOnFreshStack(nested));
  };
  ASSERT_TRUE(Thread_RunOnFreshStack(outer));
  EXPECT_TRUE(roomInside);
  EXPECT_TRUE(roomNested);
  EXPECT_EQ(depth, 12000);
  EXPECT_EQ(Thread_StackHasRoom(size_t(48) << 20), roomBefore);
}

// Fresh stacks given back are kept and taken again (runs one after the
// other use the same one, at most four are kept however deep runs nest);
// Thread_StackUsed counts every stack of the chain; a run that went deep
// gives the pages below its stack's top MiB back to the system.
uintptr_t AddressOfALocal() {
  volatile char here = 0;
  return reinterpret_cast<uintptr_t>(&here);
}

// Runs levels nested fresh stacks, each inside the last; notes the stack used
// at the innermost.
void NestFresh(int levels, size_t& usedInnermost) {
  if (levels == 0) {
    usedInnermost = Thread_StackUsed();
    return;
  }
  auto body = [&] {
    volatile char pad[16384];
    pad[0] = 1;
    NestFresh(levels - 1, usedInnermost);
    pad[1] = pad[0];
  };
  ASSERT_TRUE(Thread_RunOnFreshStack(body));
}

// The pages of [from, from + bytes) that are resident.
size_t ResidentPages(uintptr_t from, size_t bytes) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  from &= ~(page - 1);
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (mincore(reinterpret_cast<void*>(from), bytes, in.data()) != 0) return size_t(-1);
  size_t n = 0;
  for (unsigned char c : in) n += c & 1;
  return n;
}

TEST(ThreadTest, FreshStacksAreKeptTakenAgainAndMeasuredAlongTheChain) {
  struct SCase {
    const char* name;
    int nested;  // fresh stacks inside one another
  };
  const SCase cases[] = {{"one", 1}, {"two nested", 2}, {"six nested", 6}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t usedHere = Thread_StackUsed();
    size_t usedInnermost = 0;
    NestFresh(c.nested, usedInnermost);
    // Each stack of the chain adds at least the frames that run on it.
    EXPECT_GT(usedInnermost, usedHere + size_t(c.nested) * 16384);
    EXPECT_GE(Thread_KeptFreshStacks(), std::min(c.nested, 4));
    EXPECT_LE(Thread_KeptFreshStacks(), 4);
    EXPECT_EQ(Thread_StackUsed() / 4096, usedHere / 4096);
  }
  // Runs one after the other take the same stack.
  uintptr_t first = 0, second = 0;
  auto noteFirst = [&] { first = AddressOfALocal(); };
  auto noteSecond = [&] { second = AddressOfALocal(); };
  ASSERT_TRUE(Thread_RunOnFreshStack(noteFirst));
  ASSERT_TRUE(Thread_RunOnFreshStack(noteSecond));
  EXPECT_LT(first > second ? first - second : second - first, size_t(1) << 20);
}

TEST(ThreadTest, AFreshStackKeptAfterADeepRunGivesItsDeepPagesBack) {
  uintptr_t deep = 0, top = 0;
  size_t residentDuring = 0;
  auto body = [&] {
    top = AddressOfALocal();
    (void)Recurse(4000);  // some 16 MiB
    // Measured where the recursion went: the stack's pages there are in use.
    struct SProbe {
      static int Down(int n, uintptr_t& at) {
        volatile char pad[4096];
        pad[0] = char(n);
        if (n == 0) {
          at = reinterpret_cast<uintptr_t>(&pad[0]);
          (void)Thread_StackHasRoom(1);
          return pad[0];
        }
        return pad[0] + Down(n - 1, at);
      }
    };
    (void)SProbe::Down(4000, deep);
    residentDuring = ResidentPages(deep, size_t(8) << 20);
  };
  ASSERT_TRUE(Thread_RunOnFreshStack(body));
  ASSERT_GT(top, deep + (size_t(15) << 20));
  EXPECT_GT(residentDuring, size_t(1000));
  EXPECT_EQ(ResidentPages(deep, size_t(8) << 20), 0u);
  EXPECT_GE(Thread_KeptFreshStacks(), 1);
}

}  }  // namespace
