// Timing harness of the data-structure benchmarks: our container and the
// standard one doing the same work, runs alternating so that both see the
// same machine, every run building its container afresh. Each size runs in a
// child process of its own, so no size inherits the heap of another.
//
// With DS_BENCH_ONCE set, each side runs twice, in this process, the second
// time for counting instructions under callgrind (bench/count-ds-instructions).
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "foundation/value.h"

namespace ds_bench {

inline volatile double g_sink = 0;

// The standard side's copy rule, as the built-ins keep it: a value appended
// is a copy (its bytes for a number, a counted reference of a string or
// array), a value dropped is released. The counted kinds go out of line and
// cold, as our containers' own slow paths do, so that the compiler lays out
// both loops alike.
template <typename Container>
[[gnu::cold, gnu::noinline]] void PushCounted(Container& container, const SValue& value) {
  container.emplace_back();
  SValue_Copy(container.back(), value);
}
template <typename Container>
void PushCopy(Container& container, const SValue& value) {
  if (SValue_NeedsRelease(value)) return PushCounted(container, value);
  container.push_back(value);
}
[[gnu::cold, gnu::noinline]] inline void ReleaseCounted(SValue& value) { SValue_Free(value); }
inline void Release(SValue& value) {
  if (SValue_NeedsRelease(value)) ReleaseCounted(value);
}

inline bool RunOnce() { return std::getenv("DS_BENCH_ONCE") != nullptr; }

// One run of each side through a function of its own, the names callgrind
// collects in (CountOurs, CountTheirs).
[[gnu::noinline]] inline void CountOurs(const std::function<void()>& work) { work(); }
[[gnu::noinline]] inline void CountTheirs(const std::function<void()>& work) { work(); }

struct SCompare {
  double ours = 0, theirs = 0;            // medians of the timed runs, seconds
  double oursFirst = 0, theirsFirst = 0;  // one run of each in a process of its own: memory fresh from the system
};

// The time of one run of work in a child process (a heap nothing has used
// before it), or -1 when the child fails.
inline double ColdSeconds(const std::function<void()>& work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    auto start = std::chrono::steady_clock::now();
    work();
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ssize_t written = write(pipeEnds[1], &spent, sizeof spent);
    _exit(written == sizeof spent ? 0 : 1);
  }
  close(pipeEnds[1]);
  double spent = -1;
  if (child < 0 || read(pipeEnds[0], &spent, sizeof spent) != sizeof spent) spent = -1;
  close(pipeEnds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return spent;
}

// Runs enough rounds for the medians to steady (at least five, about four
// million items in all) after one untimed round of each; the first runs are
// measured apart, each side in a fresh process.
inline SCompare Compare(int n, const std::function<void()>& ours, const std::function<void()>& theirs) {
  auto seconds = [](const std::function<void()>& work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  SCompare result;
  if (RunOnce()) {  // a warm-up run of each, then the counted one
    result.oursFirst = seconds(ours);
    result.theirsFirst = seconds(theirs);
    result.ours = seconds([&] { CountOurs(ours); });
    result.theirs = seconds([&] { CountTheirs(theirs); });
    return result;
  }
  result.oursFirst = ColdSeconds(ours);
  result.theirsFirst = ColdSeconds(theirs);
  seconds(ours);  // untimed: the heap of this process warms up
  seconds(theirs);
  int rounds = std::max(5, 4000000 / std::max(n, 1));
  std::vector<double> a, b;
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      a.push_back(seconds(ours));
      b.push_back(seconds(theirs));
    } else {
      b.push_back(seconds(theirs));
      a.push_back(seconds(ours));
    }
  }
  auto median = [](std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
  };
  result.ours = median(a);
  result.theirs = median(b);
  return result;
}

inline void Report(const char* what, int n, const SCompare& c, const char* against) {
  std::printf("%-30s %8d  ours %9.3f ms  %-26s %9.3f ms  ratio %5.2f  (cold %5.2f)\n", what, n, c.ours * 1e3,
              against, c.theirs * 1e3, c.ours / c.theirs, c.oursFirst / c.theirsFirst);
  std::fflush(stdout);
}

// Runs sizeRun(n) for every size in a child process of its own.
inline int ForEachSize(const std::vector<int>& sizes, const std::function<void(int)>& sizeRun) {
  int status = 0;
  for (int n : sizes) {
    if (RunOnce()) {
      sizeRun(n);
      continue;
    }
    std::fflush(stdout);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      sizeRun(n);
      std::fflush(stdout);
      _exit(0);
    }
    int childStatus = 0;
    waitpid(child, &childStatus, 0);
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0) status = 1;
  }
  return status;
}

}  // namespace ds_bench
