// The check of the object types' kept structures against a rebuild (test
// tooling; see object_types_check.h). It runs after every change of a type
// or an instance, so what it makes goes into buffers kept from call to call
// (cleared, never freed) and is looked up by binary search in sorted
// vectors: once they have grown, a call allocates nothing.
#include "world/object_types_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/test_settings.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// The setting (VANTOR_TYPES_CHECK set and not "0" at start-up).
bool g_check = TestSetting_On(ETestSetting::kTypesCheck);
bool g_checking = false;

[[noreturn]] void Differs(const char* after, const std::string& what) {
  std::fprintf(stderr, "Object type check after %s: %s differs from a rebuild\n", after, what.c_str());
  std::fflush(stderr);
  std::abort();
}

std::string OfType(const char* what, int32_t index) { return std::string(what) + " of type " + std::to_string(index); }

// {key, value} pairs sorted by key then value: the values under one key are
// one run, found by binary search.
template <typename K, typename V>
using SPairs = std::vector<std::pair<K, V>>;

template <typename K, typename V>
using SPairRange = std::pair<typename SPairs<K, V>::const_iterator, typename SPairs<K, V>::const_iterator>;

template <typename K, typename V>
SPairRange<K, V> RunUnder(const SPairs<K, V>& pairs, K key) {
  const auto lower = std::lower_bound(pairs.begin(), pairs.end(), key,
                                      [](const std::pair<K, V>& p, K k) { return p.first < k; });
  const auto upper =
      std::upper_bound(lower, pairs.end(), key, [](K k, const std::pair<K, V>& p) { return k < p.first; });
  return {lower, upper};
}

// Whether the values of a run are the sorted values given.
template <typename It, typename V>
bool SameValues(std::pair<It, It> run, const std::vector<V>& values) {
  return size_t(run.second - run.first) == values.size() &&
         std::equal(values.begin(), values.end(), run.first, [](const V& v, const auto& p) { return v == p.second; });
}

void CheckLinks(const char* after) {
  const auto& indices = Object_Indices();
  static SPairs<const CGameObject*, const CGameObject*> children;  // {parent, child}
  static SPairs<int32_t, int32_t> childrenByIndex;                 // {parent index, child index}
  static std::vector<int32_t> parentAt;                            // by position, -1 for none
  static std::vector<uint8_t> state;
  static std::vector<const CGameObject*> byPointer;
  static std::vector<int32_t> kept;
  children.clear();
  childrenByIndex.clear();
  parentAt.clear();
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    const CGameObject* parent = o->m_parentIndex >= 0 ? Object_Get(o->m_parentIndex) : nullptr;
    if (o->m_pParent != parent) Differs(after, OfType("the parent pointer", index));
    // A parent the table gives is among its indices: the chains below stay
    // within the table, walked by position.
    const int32_t at = parent ? Object_PositionOf(indices, o->m_parentIndex) : -1;
    if (parent && at < 0) Differs(after, OfType("the parent pointer", index));
    parentAt.push_back(at);
    if (parent) children.emplace_back(parent, o);
    if (o->m_parentIndex >= 0) childrenByIndex.emplace_back(o->m_parentIndex, index);
  }
  // No chain comes back to a type: each chain is followed up to a type
  // known to end well (2) or one on the chain being followed (1, a cycle);
  // then the chain followed is marked as ending well.
  state.assign(indices.size(), 0);
  for (size_t k = 0; k < indices.size(); ++k) {
    int32_t p = int32_t(k);
    for (; p >= 0 && state[size_t(p)] != 2; p = parentAt[size_t(p)]) {
      if (state[size_t(p)] == 1) Differs(after, OfType("the chain (a cycle)", indices[k]));
      state[size_t(p)] = 1;
    }
    for (p = int32_t(k); p >= 0 && state[size_t(p)] == 1; p = parentAt[size_t(p)]) state[size_t(p)] = 2;
  }
  std::sort(children.begin(), children.end());
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    // Types deleted while code ran leave their parent's list once destroyed.
    byPointer.clear();
    for (const CGameObject* child : o->m_Children)
      if (Object_Get(child->m_index) == child) byPointer.push_back(child);
    std::sort(byPointer.begin(), byPointer.end());
    if (!SameValues(RunUnder(children, o), byPointer)) Differs(after, OfType("the children by pointer", index));
  }
  // Children by index, of the indices named (types or not) and of the types
  // no type names.
  std::sort(childrenByIndex.begin(), childrenByIndex.end());
  for (auto run = childrenByIndex.cbegin(); run != childrenByIndex.cend();) {
    const int32_t parent = run->first;
    const auto end = RunUnder(childrenByIndex, parent).second;
    Object_ChildrenOf(parent, kept);
    std::sort(kept.begin(), kept.end());
    if (!SameValues(std::pair(run, end), kept)) Differs(after, OfType("the children by index", parent));
    run = end;
  }
  for (int32_t index : indices) {
    const auto run = RunUnder(childrenByIndex, index);
    if (run.first != run.second) continue;
    Object_ChildrenOf(index, kept);
    if (!kept.empty()) Differs(after, OfType("the children by index", index));
  }
}

// Every instance a type's list holds, and every instance of the running
// room, each once (by address).
const std::vector<const CGameInstance*>& KnownInstances() {
  static std::vector<const CGameInstance*> instances;
  instances.clear();
  for (int32_t index : Object_Indices()) {
    const CGameObject* o = Object_Get(index);
    for (auto* n = o->m_Instances.head; n; n = n->next) instances.push_back(n->item);
    for (auto* n = o->m_InstancesRecursive.head; n; n = n->next) instances.push_back(n->item);
  }
  if (Run_Room)
    for (const CGameInstance* list : {Run_Room->m_pFirstActive, Run_Room->m_pFirstDeactivated})
      for (const CGameInstance* i = list; i; i = i->m_pNext) instances.push_back(i);
  std::sort(instances.begin(), instances.end());
  instances.erase(std::unique(instances.begin(), instances.end()), instances.end());
  return instances;
}

// The instance lists made again from the instances themselves: one listed
// in a type (m_listedIn, the type it is listed under, ListedType) is once
// in that type's own list and once in the list with descendants of the type
// and of each of its ancestors; any other instance is in none.
void CheckInstances(const char* after) {
  const auto& indices = Object_Indices();
  using SListed = SPairs<const CGameObject*, const CGameInstance*>;  // {type, instance}
  static SListed own, all;
  static std::vector<const CGameInstance*> kept;
  own.clear();
  all.clear();
  for (const CGameInstance* i : KnownInstances()) {
    if (i->m_listedIn < 0) continue;
    const CGameObject* t = i->ListedIn();
    if (!t) Differs(after, "the type an instance is listed in (one the table does not hold)");
    if (t != i->ListedType())
      Differs(after, "the type instance " + std::to_string(i->m_id) + " is listed in (" + std::to_string(t->m_index) + ")");
    own.emplace_back(t, i);
    size_t steps = 0;
    for (const CGameObject* a = t; a && steps <= indices.size(); a = a->m_pParent, ++steps) all.emplace_back(a, i);
  }
  std::sort(own.begin(), own.end());
  std::sort(all.begin(), all.end());
  // A type no instance is listed under costs a lookup: a game of many types
  // with few instances pays for its instances.
  const auto compare = [&](const SLinkedList<CGameInstance>& list, const SListed& made, const CGameObject* o,
                           const char* what, int32_t index) {
    const auto run = RunUnder(made, o);
    if (!list.head && run.first == run.second) return;
    kept.clear();
    for (auto* n = list.head; n; n = n->next) kept.push_back(n->item);
    std::sort(kept.begin(), kept.end());
    if (!SameValues(run, kept)) Differs(after, OfType(what, index));
  };
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    compare(o->m_Instances, own, o, "the own instances", index);
    compare(o->m_InstancesRecursive, all, o, "the instances with descendants", index);
  }
}

// Between event passes the lists hold the running room's active instances
// and nothing else: each under the type it is listed under, those of its
// deactivated list and of every other room in none.
void CheckRunningRoom(const char* after) {
  for (const CGameInstance* i : KnownInstances()) {
    const bool active = Run_Room && i->m_pActiveRoom == Run_Room && !i->m_retired;
    const CGameObject* expected = active ? i->ListedType() : nullptr;
    if (i->ListedIn() != expected)
      Differs(after, std::string("the type lists of ") + (active ? "active" : "inactive") + " instance " +
                         std::to_string(i->m_id));
  }
}

std::string ListName(uint32_t key) {
  return "the list of event " + std::to_string(key >> 24) + " " + std::to_string(key & 0xFFFFFF);
}

// The entries of one list (the entries are in order of their keys).
std::pair<std::vector<uint64_t>::const_iterator, std::vector<uint64_t>::const_iterator> ListOf(
    const std::vector<uint64_t>& lists, uint32_t key) {
  return std::equal_range(lists.begin(), lists.end(), uint64_t(key) << 32,
                          [](uint64_t a, uint64_t b) { return Object_ListEntryKey(a) < Object_ListEntryKey(b); });
}

// The lowest key whose lists differ: the first entry that differs is in it.
uint32_t FirstDifferentList(const std::vector<uint64_t>& now, const std::vector<uint64_t>& made) {
  const auto [a, b] = std::mismatch(now.begin(), now.end(), made.begin(), made.end());
  if (a == now.end()) return Object_ListEntryKey(*b);
  if (b == made.end()) return Object_ListEntryKey(*a);
  return std::min(Object_ListEntryKey(*a), Object_ListEntryKey(*b));
}

void CheckLists(const char* after) {
  static SObjectLists now, made;
  Object_ListsNow(now);
  if (!now.built) return;
  Object_ListsRebuilt(made);
  if (!now.left) {
    // Each list as kept, in its order, is the one made.
    if (now.lists != made.lists) Differs(after, ListName(FirstDifferentList(now.lists, made.lists)));
    if (now.pairs != made.pairs) Differs(after, "the collision pairs");
  } else {
    // Left as they were by a cleared parent: what a rebuild holds and
    // perhaps more, but never a type the table does not hold. Within one
    // list the entries order as their indices do.
    for (auto run = made.lists.cbegin(); run != made.lists.cend();) {
      const uint32_t key = Object_ListEntryKey(*run);
      const auto end = ListOf(made.lists, key).second;
      const auto kept = ListOf(now.lists, key);
      if (!std::includes(kept.first, kept.second, run, end)) Differs(after, ListName(key));
      run = end;
    }
    for (uint64_t entry : now.lists)
      if (!Object_Get(Object_ListEntryIndex(entry))) Differs(after, ListName(Object_ListEntryKey(entry)) + " (a missing type)");
    if (!std::includes(now.pairs.begin(), now.pairs.end(), made.pairs.begin(), made.pairs.end()))
      Differs(after, "the collision pairs");
    for (uint64_t pair : now.pairs)
      if (!Object_Get(int32_t(pair >> 32)) || !Object_Get(int32_t(uint32_t(pair))))
        Differs(after, "the collision pairs (a missing type)");
  }
  if (now.pairMode != made.pairMode) Differs(after, "the collision pairs' mode");
  if (now.arrayPairs != now.pairs && now.pairMode) Differs(after, "the collision pair array");
}

}  // namespace

bool Object_TypesCheckOn() { return g_check; }
void Object_SetTypesCheck(bool on) { g_check = on; }

void Object_TypesCheck(const char* after) {
  if (!g_check || g_checking) return;
  g_checking = true;
  CheckLinks(after);
  CheckInstances(after);
  CheckLists(after);
  g_checking = false;
}

void Object_TypesCheckSettled(const char* after) {
  if (!g_check || g_checking) return;
  Object_TypesCheck(after);
  g_checking = true;
  CheckRunningRoom(after);
  g_checking = false;
}

int32_t Object_PositionOf(const std::vector<int32_t>& indices, int32_t index) {
  const auto at = std::lower_bound(indices.begin(), indices.end(), index);
  return at != indices.end() && *at == index ? int32_t(at - indices.begin()) : -1;
}
