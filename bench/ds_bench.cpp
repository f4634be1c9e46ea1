// Data-structure benchmark: maps and lists against the standard containers
// doing the same work in the same run, at 10k, 100k and 1M items. Prints the
// best of three runs of each and the ratio (ours / standard).
//
//   ds_bench [MAX_ITEMS [map|list]]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

namespace {

volatile double g_sink = 0;

template <class F>
double BestSeconds(F&& work) {
  work();  // untimed: memory first touched here serves the timed runs
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    auto start = std::chrono::steady_clock::now();
    work();
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    best = std::min(best, spent.count());
  }
  return best;
}

void Report(const char* what, int n, double ours, double standard, const char* against) {
  std::printf("%-34s %8d  ours %8.2f ms  %-22s %8.2f ms  ratio %5.2f\n", what, n, ours * 1e3, against,
              standard * 1e3, ours / standard);
}

std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  keys.reserve(size_t(n));
  for (int i = 0; i < n; ++i) keys.push_back("player_key_" + std::to_string(i * 7919));
  return keys;
}

void MapStrings(int n) {
  const std::vector<std::string> keys = Keys(n);
  std::vector<SValue> values(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    values[i] = SValue{};
    SValue_InitString(values[i], keys[i].c_str());
  }
  double ours = BestSeconds([&] {
    CDsMap map;
    for (int i = 0; i < n; ++i) {
      SValue v{};
      v.val = i;
      map.Add(values[size_t(i)], v);
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += map.FindValue(values[size_t(i)])->val;
    g_sink = sum;
  });
  double standard = BestSeconds([&] {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < n; ++i) map.emplace(keys[size_t(i)], double(i));
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += map.find(keys[size_t(i)])->second;
    g_sink = sum;
  });
  Report("map: insert + find, string keys", n, ours, standard, "std::unordered_map");
  for (SValue& v : values) SValue_Clear(v);
}

void MapReals(int n) {
  std::vector<double> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys[size_t(i)] = i * 1.5 + 0.25;
  double ours = BestSeconds([&] {
    CDsMap map;
    for (int i = 0; i < n; ++i) {
      SValue k{}, v{};
      k.val = keys[size_t(i)];
      v.val = i;
      map.Add(k, v);
    }
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      SValue k{};
      k.val = keys[size_t(i)];
      sum += map.FindValue(k)->val;
    }
    g_sink = sum;
  });
  double standard = BestSeconds([&] {
    std::unordered_map<double, double> map;
    for (int i = 0; i < n; ++i) map.emplace(keys[size_t(i)], double(i));
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += map.find(keys[size_t(i)])->second;
    g_sink = sum;
  });
  Report("map: insert + find, real keys", n, ours, standard, "std::unordered_map");
}

void ListPushPop(int n) {
  double ours = BestSeconds([&] {
    CDsList list;
    for (int i = 0; i < n; ++i) {
      SValue v{};
      v.val = i;
      list.Add(v);
    }
    double sum = 0;
    while (!list.IsEmpty()) {
      sum += list.Get(list.Size() - 1)->val;
      list.Delete(list.Size() - 1);
    }
    g_sink = sum;
  });
  double standard = BestSeconds([&] {
    std::vector<double> list;
    for (int i = 0; i < n; ++i) list.push_back(i);
    double sum = 0;
    while (!list.empty()) {
      sum += list.back();
      list.pop_back();
    }
    g_sink = sum;
  });
  Report("list: push + pop", n, ours, standard, "std::vector<double>");
  double same = BestSeconds([&] {
    std::vector<SValue> list;
    for (int i = 0; i < n; ++i) {
      SValue v{};
      v.val = i;
      list.push_back(v);
    }
    double sum = 0;
    while (!list.empty()) {
      sum += list.back().val;
      list.pop_back();
    }
    g_sink = sum;
  });
  Report("list: push + pop", n, ours, same, "std::vector<SValue>");
}

}  // namespace

int main(int argc, char** argv) {
  MemoryManager::Init();
  // Both sides allocate through malloc; keep freed memory in the heap for
  // both, so neither pays the kernel for fresh pages on every run.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  int max = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const char* only = argc > 2 ? argv[2] : "";
  for (int n = 10000; n <= max; n *= 10) {
    if (std::strcmp(only, "list") != 0) {
      MapStrings(n);
      MapReals(n);
    }
    if (std::strcmp(only, "map") != 0) ListPushPop(n);
  }
  return 0;
}
