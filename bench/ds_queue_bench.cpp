// Pushes and pops n reals through a ds_stack, a ds_queue and a ds_priority,
// through the calls the ds built-ins make (the container's operation and the
// store into the result), and the same values through the standard container
// holding the engine's 16-byte value: std::vector<SValue>, std::deque<SValue>
// and std::priority_queue of (priority, value) pairs of SValues ordered by the
// priority's real. Prints the medians and their ratio (ours / standard; at
// most 2.0 is the target), and the ratio of single cold runs, each in a fresh
// process whose memory comes from the system. Each size runs in a process of
// its own, every run on a new container. The standard side of the stack and
// the queue keeps the values' rules as the built-ins do (a value copied in
// counts a reference of a string or array, a value dropped releases it, the
// found value goes into a result through the same store as ours, each found
// value is read once from the result), so that the two sides differ only in
// the container; the bare containers of bytes, whose copies the compiler is
// free to drop, are printed too for reference.
//   ds_queue_bench [n...]      (default 10000 100000 1000000)
//   DS_BENCH_ONLY=stack|queue|priority ds_queue_bench ...   (one kind)
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "ds_bench_harness.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_core.h"
#include "library/ds_priority.h"
#include "library/ds_stack_queue.h"

using ds_bench::Compare;
using ds_bench::g_sink;
using ds_bench::PushCopy;
using ds_bench::Release;
using ds_bench::Report;

namespace {

SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}

void Stack(int n) {
  auto ours = [&] {
    int32_t id = DsStack_Create();
    CDsStack* stack = DsStack_Get(id);
    for (int i = 0; i < n; ++i) stack->Push(Real(i));  // ds_stack_push
    SValue result = Real(0);
    while (stack->Pop(result)) {  // ds_stack_pop
      result.kind &= KIND_MASK;
      g_sink = result.val;  // the script reads the result
    }
    DsTable_Free(DS_StackTable(), id);
  };
  // The top moves into the result, which lets go of what it held.
  auto values = [&] {
    std::vector<SValue> stack;
    for (int i = 0; i < n; ++i) PushCopy(stack, Real(i));
    SValue result = Real(0);
    while (!stack.empty()) {
      Release(result);
      DsSlot_CopyBytes(result, stack.back());
      stack.pop_back();
      result.kind &= KIND_MASK;
      g_sink = result.val;  // the script reads the result
    }
  };
  auto bytes = [&] {
    std::vector<SValue> stack;
    for (int i = 0; i < n; ++i) stack.push_back(Real(i));
    SValue result = Real(0);
    while (!stack.empty()) {
      result = stack.back();
      stack.pop_back();
      g_sink = result.val;  // the script reads the result
    }
  };
  Report("stack: push + pop", n, Compare(n, ours, values), "std::vector<SValue>");
  if (ds_bench::RunOnce()) return;  // instruction counts compare with the rules kept alone
  Report("stack: push + pop (bytes)", n, Compare(n, ours, bytes), "std::vector<SValue>, bytes");
}

void Queue(int n) {
  auto ours = [&] {
    int32_t id = DsQueue_Create();
    CDsQueue* queue = DsQueue_Get(id);
    for (int i = 0; i < n; ++i) queue->Enqueue(Real(i));  // ds_queue_enqueue
    SValue result = Real(0);
    while (const SValue* value = queue->Dequeue()) {  // ds_queue_dequeue
      DS_SetResultValue(result, *value);
      g_sink = result.val;  // the script reads the result
    }
    DsTable_Free(DS_QueueTable(), id);
  };
  // The front is copied into the result, then dropped.
  auto values = [&] {
    std::deque<SValue> queue;
    for (int i = 0; i < n; ++i) PushCopy(queue, Real(i));
    SValue result = Real(0);
    while (!queue.empty()) {
      DS_SetResultValue(result, queue.front());
      Release(queue.front());
      queue.pop_front();
      g_sink = result.val;  // the script reads the result
    }
  };
  auto bytes = [&] {
    std::deque<SValue> queue;
    for (int i = 0; i < n; ++i) queue.push_back(Real(i));
    SValue result = Real(0);
    while (!queue.empty()) {
      result = queue.front();
      queue.pop_front();
      g_sink = result.val;  // the script reads the result
    }
  };
  Report("queue: enqueue + dequeue", n, Compare(n, ours, values), "std::deque<SValue>");
  if (ds_bench::RunOnce()) return;  // instruction counts compare with the rules kept alone
  Report("queue: enqueue + dequeue (bytes)", n, Compare(n, ours, bytes), "std::deque<SValue>, bytes");
}

void Priority(int n) {
  std::vector<double> priorities(static_cast<size_t>(n));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(0, 1e6);
  for (double& p : priorities) p = uniform(random);
  auto ours = [&] {
    int32_t id = DsPriority_Create();
    CDsPriority* queue = DsPriority_Get(id);
    for (int i = 0; i < n; ++i) queue->Add(Real(i), Real(priorities[size_t(i)]));  // ds_priority_add
    SValue result = Real(0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      queue->DeleteMin(result);  // ds_priority_delete_min
      result.kind &= KIND_MASK;
      sum += result.val;
    }
    g_sink = sum;
    DsTable_Free(DS_PriorityTable(), id);
  };
  auto theirs = [&] {
    using SEntry = std::pair<SValue, SValue>;  // priority, value
    auto later = [](const SEntry& a, const SEntry& b) { return a.first.val > b.first.val; };
    std::priority_queue<SEntry, std::vector<SEntry>, decltype(later)> queue(later);
    for (int i = 0; i < n; ++i) queue.push({Real(priorities[size_t(i)]), Real(i)});
    SValue result = Real(0);
    double sum = 0;
    while (!queue.empty()) {
      result = queue.top().second;
      queue.pop();
      sum += result.val;
    }
    g_sink = sum;
  };
  Report("priority: add + delete_min", n, Compare(n, ours, theirs), "std::priority_queue<SValue>");
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides run on a heap that keeps freed memory, so the medians compare
  // the containers rather than the system's page faults.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  MemoryManager::Init();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  // DS_BENCH_ONLY=stack|queue|priority runs one kind (for profiling).
  const char* only = std::getenv("DS_BENCH_ONLY");
  auto wanted = [only](const char* kind) { return only == nullptr || std::strcmp(only, kind) == 0; };
  return ds_bench::ForEachSize(sizes, [&](int n) {
    // The tables and the memory manager's pools are set up before any timing.
    DsTable_Free(DS_StackTable(), DsStack_Create());
    DsTable_Free(DS_QueueTable(), DsQueue_Create());
    DsTable_Free(DS_PriorityTable(), DsPriority_Create());
    if (wanted("stack")) Stack(n);
    if (wanted("queue")) Queue(n);
    if (wanted("priority")) Priority(n);
  });
}
