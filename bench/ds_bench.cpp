// Data-structure benchmark: maps and lists against the standard containers
// doing the same work in the same run, at 10k, 100k and 1M items, through the
// calls the ds built-ins make (the container's operation and the store into
// the result). Prints the medians of alternating runs, each on a new
// container, and their ratio (ours / standard; at most 2.0 is the target),
// each size in a process of its own. The list is set beside
// std::vector<SValue>, the engine's 16-byte value (the honest comparison),
// and for reference beside std::vector<double>. The standard side keeps the
// values' rules as the built-ins do (a value copied in counts a reference of
// a string or array, one dropped releases it, the found value goes into a
// result through the same store as ours), so that the two sides differ only
// in the container; the bare vector of bytes, whose pop the compiler turns
// into a read of the slot, is printed too for reference.
//
//   ds_bench [MAX_ITEMS [map|list]]
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "ds_bench_harness.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

using ds_bench::Compare;
using ds_bench::g_sink;
using ds_bench::PushCopy;
using ds_bench::Release;
using ds_bench::Report;

namespace {
std::vector<std::string> Keys(int n) {
  std::vector<std::string> keys;
  keys.reserve(size_t(n));
  for (int i = 0; i < n; ++i) keys.push_back("player_key_" + std::to_string(i * 7919));
  return keys;
}

SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}

void MapStrings(int n) {
  const std::vector<std::string> keys = Keys(n);
  std::vector<SValue> values(keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    values[i] = SValue{};
    SValue_InitString(values[i], keys[i].c_str());
  }
  auto ours = [&] {
    CDsMap map;
    for (int i = 0; i < n; ++i) map.Add(values[size_t(i)], Real(i));  // ds_map_add
    SValue result = Real(0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {  // ds_map_find_value
      DS_SetResultValue(result, *map.FindValue(values[size_t(i)]));
      sum += result.val;
    }
    g_sink = sum;
  };
  auto theirs = [&] {
    std::unordered_map<std::string, double> map;
    for (int i = 0; i < n; ++i) map.emplace(keys[size_t(i)], double(i));
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += map.find(keys[size_t(i)])->second;
    g_sink = sum;
  };
  Report("map: insert + find, string keys", n, Compare(n, ours, theirs), "std::unordered_map<string>");
  for (SValue& v : values) SValue_Clear(v);
}

void MapReals(int n) {
  std::vector<double> keys(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) keys[size_t(i)] = i * 1.5 + 0.25;
  auto ours = [&] {
    CDsMap map;
    for (int i = 0; i < n; ++i) map.Add(Real(keys[size_t(i)]), Real(i));
    SValue result = Real(0);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      DS_SetResultValue(result, *map.FindValue(Real(keys[size_t(i)])));
      sum += result.val;
    }
    g_sink = sum;
  };
  auto theirs = [&] {
    std::unordered_map<double, double> map;
    for (int i = 0; i < n; ++i) map.emplace(keys[size_t(i)], double(i));
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += map.find(keys[size_t(i)])->second;
    g_sink = sum;
  };
  Report("map: insert + find, real keys", n, Compare(n, ours, theirs), "std::unordered_map<double>");
}

// A list used as a stack: ds_list_add, then ds_list_size, ds_list_find_value
// and ds_list_delete of the last position until it is empty. Each value found
// is read once from the result (a store, not a running sum, whose register the
// compiler places differently around each side's out-of-line calls).
void ListPushPop(int n) {
  auto ours = [&] {
    int32_t id = DsList_Create();
    CDsList* list = DsList_Get(id);
    for (int i = 0; i < n; ++i) list->Add(Real(i));
    SValue result = Real(0);
    while (!list->IsEmpty()) {
      int32_t last = list->Size() - 1;
      DS_SetResultValue(result, *list->Get(last));
      list->Delete(last);
      g_sink = result.val;  // the script reads the result
    }
    DsList_Destroy(id);
  };
  auto values = [&] {
    std::vector<SValue> list;
    for (int i = 0; i < n; ++i) PushCopy(list, Real(i));
    SValue result = Real(0);
    while (!list.empty()) {
      DS_SetResultValue(result, list.back());
      Release(list.back());
      list.pop_back();
      g_sink = result.val;  // the script reads the result
    }
  };
  auto bytes = [&] {
    std::vector<SValue> list;
    for (int i = 0; i < n; ++i) list.push_back(Real(i));
    SValue result = Real(0);
    while (!list.empty()) {
      result = list.back();
      list.pop_back();
      g_sink = result.val;  // the script reads the result
    }
  };
  auto doubles = [&] {
    std::vector<double> list;
    for (int i = 0; i < n; ++i) list.push_back(i);
    while (!list.empty()) {
      g_sink = list.back();
      list.pop_back();
    }
  };
  Report("list: push + pop", n, Compare(n, ours, values), "std::vector<SValue>");
  if (ds_bench::RunOnce()) return;  // instruction counts compare with std::vector<SValue> alone
  Report("list: push + pop (bytes)", n, Compare(n, ours, bytes), "std::vector<SValue>, bytes");
  Report("list: push + pop (reference)", n, Compare(n, ours, doubles), "std::vector<double>");
}

}  // namespace

int main(int argc, char** argv) {
  // Both sides allocate through malloc; keep freed memory in the heap for
  // both, so neither pays the kernel for fresh pages on every run.
  mallopt(M_MMAP_THRESHOLD, 1 << 30);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  MemoryManager::Init();
  int max = argc > 1 ? std::atoi(argv[1]) : 1000000;
  const char* only = argc > 2 ? argv[2] : "";
  std::vector<int> sizes;
  for (int n = 10000; n <= max; n *= 10) sizes.push_back(n);
  return ds_bench::ForEachSize(sizes, [only](int n) {
    DsList_Destroy(DsList_Create());  // the table is set up before any timing
    if (std::strcmp(only, "list") != 0) {
      MapStrings(n);
      MapReals(n);
    }
    if (std::strcmp(only, "map") != 0) ListPushPop(n);
  });
}
