// The check of the object types' kept structures against a rebuild (test
// tooling; see object_types_check.h).
#include "world/object_types_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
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

std::string Named(const char* what, int32_t index) { return std::string(what) + " of type " + std::to_string(index); }

void CheckLinks(const char* after) {
  const auto& indices = Object_Indices();
  std::unordered_map<const CGameObject*, std::vector<const CGameObject*>> children;
  std::unordered_map<int32_t, std::vector<int32_t>> childrenByIndex;
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    const CGameObject* parent = o->m_parentIndex >= 0 ? Object_Get(o->m_parentIndex) : nullptr;
    if (o->m_pParent != parent) Differs(after, Named("the parent pointer", index));
    if (parent) children[parent].push_back(o);
    if (o->m_parentIndex >= 0) childrenByIndex[o->m_parentIndex].push_back(index);
  }
  // No chain comes back to a type: each chain is followed up to a type
  // known to end well (2) or one on the chain being followed (1, a cycle).
  std::unordered_map<const CGameObject*, uint8_t> state;
  std::vector<const CGameObject*> chain;
  for (int32_t index : indices) {
    chain.clear();
    for (const CGameObject* a = Object_Get(index); a; a = a->m_pParent) {
      uint8_t& at = state[a];
      if (at == 2) break;
      if (at == 1) Differs(after, Named("the chain (a cycle)", index));
      at = 1;
      chain.push_back(a);
    }
    for (const CGameObject* a : chain) state[a] = 2;
  }
  std::vector<int32_t> kept;
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    // Types deleted while code ran leave their parent's list once destroyed.
    std::vector<const CGameObject*> byPointer, made = children[o];
    for (const CGameObject* child : o->m_Children)
      if (Object_Get(child->m_index) == child) byPointer.push_back(child);
    std::sort(byPointer.begin(), byPointer.end());
    std::sort(made.begin(), made.end());
    if (byPointer != made) Differs(after, Named("the children by pointer", index));
  }
  // Children by index, of the types there are and of the indices named.
  for (auto& [index, made] : childrenByIndex) {
    Object_ChildrenOf(index, kept);
    std::sort(kept.begin(), kept.end());
    std::sort(made.begin(), made.end());
    if (kept != made) Differs(after, Named("the children by index", index));
  }
  for (int32_t index : indices) {
    Object_ChildrenOf(index, kept);
    if (!childrenByIndex.count(index) && !kept.empty()) Differs(after, Named("the children by index", index));
  }
}

// Every instance a type's list holds, and every instance of the running room.
std::vector<const CGameInstance*> KnownInstances() {
  std::unordered_set<const CGameInstance*> seen;
  std::vector<const CGameInstance*> instances;
  const auto know = [&](const CGameInstance* i) {
    if (seen.insert(i).second) instances.push_back(i);
  };
  for (int32_t index : Object_Indices()) {
    const CGameObject* o = Object_Get(index);
    for (auto* n = o->m_Instances.head; n; n = n->next) know(n->item);
    for (auto* n = o->m_InstancesRecursive.head; n; n = n->next) know(n->item);
  }
  if (Run_Room)
    for (const CGameInstance* list : {Run_Room->m_pFirstActive, Run_Room->m_pFirstDeactivated})
      for (const CGameInstance* i = list; i; i = i->m_pNext) know(i);
  return instances;
}

// The instance lists made again from the instances themselves: one listed
// in a type (m_pListedIn, the type it is listed under, ListedType) is once
// in that type's own list and once in the list with descendants of the type
// and of each of its ancestors; any other instance is in none.
void CheckInstances(const char* after) {
  const auto& indices = Object_Indices();
  std::unordered_map<const CGameObject*, std::vector<const CGameInstance*>> own, all;
  for (const CGameInstance* i : KnownInstances()) {
    const CGameObject* t = i->m_pListedIn;
    if (!t) continue;
    if (Object_Get(t->m_index) != t) Differs(after, "the type an instance is listed in (one the table does not hold)");
    if (t != i->ListedType())
      Differs(after, "the type instance " + std::to_string(i->m_id) + " is listed in (" + std::to_string(t->m_index) + ")");
    own[t].push_back(i);
    size_t steps = 0;
    for (const CGameObject* a = t; a && steps <= indices.size(); a = a->m_pParent, ++steps) all[a].push_back(i);
  }
  const auto compare = [&](const SLinkedList<CGameInstance>& list, std::vector<const CGameInstance*>& expected,
                           const char* what, int32_t index) {
    std::vector<const CGameInstance*> kept;
    for (auto* n = list.head; n; n = n->next) kept.push_back(n->item);
    std::sort(kept.begin(), kept.end());
    std::sort(expected.begin(), expected.end());
    if (kept != expected) Differs(after, Named(what, index));
  };
  for (int32_t index : indices) {
    const CGameObject* o = Object_Get(index);
    compare(o->m_Instances, own[o], "the own instances", index);
    compare(o->m_InstancesRecursive, all[o], "the instances with descendants", index);
  }
}

// Between event passes the lists hold the running room's active instances
// and nothing else: each under the type it is listed under, those of its
// deactivated list and of every other room in none.
void CheckRunningRoom(const char* after) {
  for (const CGameInstance* i : KnownInstances()) {
    const bool active = Run_Room && i->m_pActiveRoom == Run_Room && !i->m_retired;
    const CGameObject* expected = active ? i->ListedType() : nullptr;
    if (i->m_pListedIn != expected)
      Differs(after, std::string("the type lists of ") + (active ? "active" : "inactive") + " instance " +
                         std::to_string(i->m_id));
  }
}

std::string ListName(uint32_t key) {
  return "the list of event " + std::to_string(key >> 24) + " " + std::to_string(key & 0xFFFFFF);
}

bool Includes(const std::vector<int32_t>& big, const std::vector<int32_t>& small) {
  return std::includes(big.begin(), big.end(), small.begin(), small.end());
}

void CheckLists(const char* after) {
  SObjectLists now, made;
  Object_ListsNow(now);
  if (!now.built) return;
  Object_ListsRebuilt(made);
  if (!now.left) {
    for (const auto& [key, list] : made.lists)
      if (now.lists[key] != list) Differs(after, ListName(key));
    for (const auto& [key, list] : now.lists)
      if (!made.lists.count(key) && !list.empty()) Differs(after, ListName(key));
    if (now.pairs != made.pairs) Differs(after, "the collision pairs");
  } else {
    // Left as they were by a cleared parent: what a rebuild holds and
    // perhaps more, but never a type the table does not hold.
    for (const auto& [key, list] : made.lists)
      if (!Includes(now.lists[key], list)) Differs(after, ListName(key));
    for (const auto& [key, list] : now.lists)
      for (int32_t index : list)
        if (!Object_Get(index)) Differs(after, ListName(key) + " (a missing type)");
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
