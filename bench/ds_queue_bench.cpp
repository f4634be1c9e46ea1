// Pushes and pops n values through a ds_queue, a ds_stack and a ds_priority
// and through the standard containers doing the same work, and prints the
// times and their ratios (ours / standard; at most 2.0 is the target): the
// best of five runs on a warm heap, and the ratio of the first runs, whose
// memory comes fresh from the system.
//   ds_queue_bench [n...]      (default 10000 100000 1000000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <deque>
#include <functional>
#include <queue>
#include <random>
#include <utility>
#include <vector>

#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_core.h"
#include "library/ds_priority.h"
#include "library/ds_stack_queue.h"

namespace {

// The first of five runs (its memory fresh from the system) and the best.
struct STimes {
  double first = 0, best = 1e30;
};
STimes Seconds(const std::function<void()>& work) {
  STimes times;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    work();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (run == 0) times.first = seconds;
    times.best = std::min(times.best, seconds);
  }
  return times;
}

SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}

volatile double g_sink;

void Report(const char* what, int n, STimes ours, STimes theirs, const char* standard) {
  std::printf("%-9s n=%-8d best: ours %8.4f s  %-20s %8.4f s  ratio %5.2f   first run: ratio %5.2f\n", what, n,
              ours.best, standard, theirs.best, ours.best / theirs.best, ours.first / theirs.first);
}

void Queue(int n) {
  STimes ours = Seconds([&] {
    CDsQueue queue;
    for (int i = 0; i < n; ++i) queue.Enqueue(Real(i));
    double sum = 0;
    while (const SValue* v = queue.Dequeue()) sum += v->val;
    g_sink = sum;
  });
  STimes theirs = Seconds([&] {
    std::deque<SValue> queue;
    for (int i = 0; i < n; ++i) queue.push_back(Real(i));
    double sum = 0;
    while (!queue.empty()) {
      sum += queue.front().val;
      queue.pop_front();
    }
    g_sink = sum;
  });
  Report("queue", n, ours, theirs, "std::deque");
}

void Stack(int n) {
  STimes ours = Seconds([&] {
    CDsStack stack;
    for (int i = 0; i < n; ++i) stack.Push(Real(i));
    double sum = 0;
    SValue v = Real(0);
    while (stack.Pop(v)) sum += v.val;
    g_sink = sum;
  });
  STimes theirs = Seconds([&] {
    std::vector<SValue> stack;
    for (int i = 0; i < n; ++i) stack.push_back(Real(i));
    double sum = 0;
    while (!stack.empty()) {
      sum += stack.back().val;
      stack.pop_back();
    }
    g_sink = sum;
  });
  Report("stack", n, ours, theirs, "std::vector");
}

void Priority(int n) {
  std::vector<double> priorities(static_cast<size_t>(n));
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> uniform(0, 1e6);
  for (double& p : priorities) p = uniform(random);
  STimes ours = Seconds([&] {
    CDsPriority queue;
    for (int i = 0; i < n; ++i) queue.Add(Real(i), Real(priorities[size_t(i)]));
    double sum = 0;
    SValue v = Real(0);
    for (int i = 0; i < n; ++i) {
      queue.DeleteMin(v);
      sum += v.val;
    }
    g_sink = sum;
  });
  STimes theirs = Seconds([&] {
    using SEntry = std::pair<double, SValue>;
    auto later = [](const SEntry& a, const SEntry& b) { return a.first > b.first; };
    std::priority_queue<SEntry, std::vector<SEntry>, decltype(later)> queue(later);
    for (int i = 0; i < n; ++i) queue.push({priorities[size_t(i)], Real(i)});
    double sum = 0;
    while (!queue.empty()) {
      sum += queue.top().second.val;
      queue.pop();
    }
    g_sink = sum;
  });
  Report("priority", n, ours, theirs, "std::priority_queue");
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides run on a warm heap: freed memory stays with the process, so
  // the times compare the containers, not the system's page faults.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  MemoryManager::Init();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {10000, 100000, 1000000};
  for (int n : sizes) {
    Queue(n);
    Stack(n);
    Priority(n);
  }
  return 0;
}
