// The per-event object lists the runner's dispatch walks and the pairs of
// object types with collision events: made whole when a game starts, then
// kept by change. Each type keeps what its chain has (the events it finds,
// the targeted types it descends from, shared with its parent while it adds
// nothing); a change of a parent or a deleted type changes the lists and
// pairs of the family below it only, and only when what lies above changed.
//
// A pair {h, j} is there when h's chain has a collision event against j or
// one of j's ancestors (the lookup's retry): when the collision subtypes of
// h's chain meet the targeted types of j's chain. Its count is the number
// of its two types that find an event against the other; it goes at 0.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "world/events.h"
#include "world/object_types.h"
#include "foundation/test_settings.h"
#include "world/object_types_check.h"

SEventObjectList Object_EventLists[EVENT_TYPE_COUNT][256];
int32_t Object_EventCounts[EVENT_TYPE_COUNT][256];
SCollisionPair* Object_CollisionPairs = nullptr;
int32_t Object_CollisionPairCount = 0;

namespace {

using SKeys = std::vector<uint32_t>;
using STargets = std::vector<int32_t>;

const std::shared_ptr<const SKeys>& NoKeys() {
  static const auto none = std::make_shared<const SKeys>();
  return none;
}
const std::shared_ptr<const STargets>& NoTargets() {
  static const auto none = std::make_shared<const STargets>();
  return none;
}

// The event types given lists, each with its highest subtype listed.
struct SListedType {
  int32_t type;
  int32_t highestSubtype;
};
constexpr SListedType kListedTypes[] = {
    {EVENT_CREATE, 0},       {EVENT_DESTROY, 0},    {EVENT_ALARM, 12},       {EVENT_STEP, 16},
    {EVENT_KEYBOARD, 128},   {EVENT_MOUSE, 128},    {EVENT_OTHER, 128},      {EVENT_DRAW, 0},
    {EVENT_KEYPRESS, 128},   {EVENT_KEYRELEASE, 128}, {EVENT_GESTURE, 128},  {EVENT_PRECREATE, 0},
    {EVENT_CLEANUP, 0},  // no pass: it tells whether a room's end has any to run
};

// The highest subtype a type keeps in m_pFound: the listed ones, and every
// collision subtype (for the pairs); -1 for a type kept not at all.
int32_t HighestKept(int32_t type) {
  if (type == EVENT_COLLISION) return INT32_MAX;
  for (const SListedType& row : kListedTypes)
    if (row.type == type) return row.highestSubtype;
  return -1;
}
int32_t KeyType(uint32_t key) { return int32_t(key >> 24); }
int32_t KeySubtype(uint32_t key) { return int32_t(key & 0xFFFFFF); }
bool Listed(uint32_t key) { return KeyType(key) != EVENT_COLLISION; }

// Per event type, one past the highest subtype given a list since the lists
// were last freed: freeing visits only those rows, so the pages of the table
// (one a type) that no list reached are never touched.
int32_t g_listedEnd[EVENT_TYPE_COUNT] = {};
// Whether the lists were made since they were last freed (each type's
// m_pFound and m_pTargeted with them).
bool g_built = false;
// Set when a parent was cleared and the lists were left as they were.
bool g_listsLeft = false;

void ClearListedCounts(int32_t type) { std::fill_n(Object_EventCounts[type], g_listedEnd[type], 0); }

void AppendIndex(SEventObjectList& list, int32_t& count, int32_t index) {
  if (count >= list.capacity) {
    // Grows by half (at least five slots) so filling a long list stays linear.
    int32_t capacity = list.capacity + std::max(5, list.capacity / 2);
    list.items = static_cast<int32_t*>(
        MemoryManager::ReAlloc(list.items, uint64_t(capacity) * sizeof(int32_t), __FILE__, __LINE__));
    list.capacity = capacity;
  }
  list.items[count++] = index;
}

// Takes the index out of one list (kept in ascending order).
void Unlist(int32_t type, int32_t subtype, int32_t index) {
  SEventObjectList& list = Object_EventLists[type][subtype];
  int32_t& count = Object_EventCounts[type][subtype];
  if (list.items == nullptr) return;
  int32_t* end = list.items + count;
  int32_t* at = std::lower_bound(list.items, end, index);
  if (at == end || *at != index) return;
  std::memmove(at, at + 1, size_t(end - at - 1) * sizeof(int32_t));
  --count;
}

// Puts the index into one list (kept in ascending order) unless it is there.
void List(int32_t type, int32_t subtype, int32_t index) {
  SEventObjectList& list = Object_EventLists[type][subtype];
  int32_t& count = Object_EventCounts[type][subtype];
  const int32_t at = count > 0 ? int32_t(std::lower_bound(list.items, list.items + count, index) - list.items) : 0;
  if (at < count && list.items[at] == index) return;
  AppendIndex(list, count, index);
  std::memmove(list.items + at + 1, list.items + at, size_t(count - 1 - at) * sizeof(int32_t));
  list.items[at] = index;
  g_listedEnd[type] = std::max(g_listedEnd[type], subtype + 1);
}

// Changes of the lists gathered over a family and made list by list: a
// family of any size changes one list in one pass.
class CListEdits {
 public:
  void Add(uint32_t key, int32_t index) { m_add[key].push_back(index); }
  void Remove(uint32_t key, int32_t index) { m_remove[key].push_back(index); }
  void Apply() {
    for (auto& [key, indices] : m_remove) Edit(key, indices, false);
    for (auto& [key, indices] : m_add) Edit(key, indices, true);
    m_add.clear();
    m_remove.clear();
  }

 private:
  static void Edit(uint32_t key, std::vector<int32_t>& indices, bool add) {
    const int32_t type = KeyType(key), subtype = KeySubtype(key);
    if (indices.size() < 16) {
      for (int32_t index : indices) add ? List(type, subtype, index) : Unlist(type, subtype, index);
      return;
    }
    std::sort(indices.begin(), indices.end());
    SEventObjectList& list = Object_EventLists[type][subtype];
    int32_t& count = Object_EventCounts[type][subtype];
    std::vector<int32_t> now(list.items, list.items + count), merged;
    if (add) std::set_union(now.begin(), now.end(), indices.begin(), indices.end(), std::back_inserter(merged));
    else std::set_difference(now.begin(), now.end(), indices.begin(), indices.end(), std::back_inserter(merged));
    count = 0;
    for (int32_t index : merged) AppendIndex(list, count, index);
    if (add) g_listedEnd[type] = std::max(g_listedEnd[type], subtype + 1);
  }
  std::map<uint32_t, std::vector<int32_t>> m_add, m_remove;
};

// The types with an own collision event against each subtype.
std::unordered_map<int32_t, std::vector<int32_t>> g_collisionOwners;

bool Targeted(int32_t index) {
  auto at = g_collisionOwners.find(index);
  return at != g_collisionOwners.end() && !at->second.empty();
}

// The keys of the type's own loaded events that are kept, ascending.
void OwnKeys(const CGameObject* object, SKeys& keys) {
  keys.clear();
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    const int32_t highest = HighestKept(type);
    const auto& table = object->m_events[type];
    for (int32_t subtype = 0; subtype < table.count && subtype <= highest; ++subtype)
      if (table.entries[subtype] && table.entries[subtype]->IsLoaded()) keys.push_back(Object_EventKey(type, subtype));
  }
}

const std::shared_ptr<const SKeys>& FoundOf(const CGameObject* object) {
  return object && object->m_pFound ? object->m_pFound : NoKeys();
}
const std::shared_ptr<const STargets>& TargetedOf(const CGameObject* object) {
  return object && object->m_pTargeted ? object->m_pTargeted : NoTargets();
}

// What the type's chain has, were its parent `parent` (whose sets are made).
void SetsUnder(const CGameObject* object, const CGameObject* parent, std::shared_ptr<const SKeys>& found,
               std::shared_ptr<const STargets>& targeted) {
  SKeys own;
  OwnKeys(object, own);
  found = FoundOf(parent);
  if (!own.empty()) {
    auto both = std::make_shared<SKeys>();
    std::set_union(own.begin(), own.end(), found->begin(), found->end(), std::back_inserter(*both));
    found = std::move(both);
  }
  targeted = TargetedOf(parent);
  if (Targeted(object->m_index)) {
    auto both = std::make_shared<STargets>(*targeted);
    both->insert(std::lower_bound(both->begin(), both->end(), object->m_index), object->m_index);
    targeted = std::move(both);
  }
}

void MakeSets(CGameObject* object) { SetsUnder(object, object->m_pParent, object->m_pFound, object->m_pTargeted); }

// ---- Collision pairs ----

struct SPairCount {
  int32_t count = 0;
  int32_t first = 0;  // the type that found the event first
  int32_t slot = -1;  // in Object_CollisionPairs, -1 outside the pair mode
};
std::unordered_map<uint64_t, SPairCount> g_pairs;
std::unordered_map<int32_t, std::unordered_set<int32_t>> g_partners;
int32_t g_pairCapacity = 0;
bool g_pairMode = false;
// Types without physics: the pair list is made when there is none of them.
int32_t g_nonPhysics = 0;

// The collision pass's hold (Object_HoldCollisionPairs): the array as it
// was when the outermost hold began, copied at its first change.
int32_t g_pairHolds = 0;
bool g_pairsCopied = false;
std::vector<SCollisionPair> g_heldPairs;

// Called before every change of the array.
void BeforePairChange() {
  if (g_pairHolds == 0 || g_pairsCopied) return;
  g_heldPairs.assign(Object_CollisionPairs, Object_CollisionPairs + Object_CollisionPairCount);
  g_pairsCopied = true;
}

uint64_t PairKey(int32_t a, int32_t b) {
  const int32_t lo = std::min(a, b), hi = std::max(a, b);
  return (uint64_t(uint32_t(lo)) << 32) | uint32_t(hi);
}

void AppendPair(uint64_t key, SPairCount& pair) {
  BeforePairChange();
  if (Object_CollisionPairCount >= g_pairCapacity) {
    g_pairCapacity += std::max(5, g_pairCapacity / 2);
    Object_CollisionPairs = static_cast<SCollisionPair*>(MemoryManager::ReAlloc(
        Object_CollisionPairs, uint64_t(g_pairCapacity) * sizeof(SCollisionPair), __FILE__, __LINE__));
  }
  const int32_t lo = int32_t(key >> 32), hi = int32_t(uint32_t(key));
  const int32_t second = pair.first == lo ? hi : lo;
  pair.slot = Object_CollisionPairCount;
  Object_CollisionPairs[Object_CollisionPairCount++] =
      SCollisionPair{pair.first, second, Object_Get(pair.first), Object_Get(second), 1};
}

void DropSlot(int32_t slot) {
  BeforePairChange();
  const int32_t last = --Object_CollisionPairCount;
  if (slot != last) {
    Object_CollisionPairs[slot] = Object_CollisionPairs[last];
    const SCollisionPair& moved = Object_CollisionPairs[slot];
    g_pairs[PairKey(moved.first, moved.second)].slot = slot;
  }
}

// The type h finds a collision event against j.
void CountPair(int32_t h, int32_t j) {
  const uint64_t key = PairKey(h, j);
  SPairCount& pair = g_pairs[key];
  if (pair.count++ > 0) return;
  pair.first = h;
  g_partners[h].insert(j);
  g_partners[j].insert(h);
  if (CGameObject* a = Object_Get(h)) a->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
  if (CGameObject* b = Object_Get(j)) b->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
  if (g_pairMode) AppendPair(key, pair);
}

// Every pair the type is in goes.
void DropPairsOf(int32_t index) {
  auto partners = g_partners.find(index);
  if (partners == g_partners.end()) return;
  for (int32_t other : partners->second) {
    auto pair = g_pairs.find(PairKey(index, other));
    if (pair != g_pairs.end()) {
      if (pair->second.slot >= 0) DropSlot(pair->second.slot);
      g_pairs.erase(pair);
    }
    if (other != index) {
      auto back = g_partners.find(other);
      if (back != g_partners.end()) {
        back->second.erase(index);
        if (back->second.empty()) g_partners.erase(back);
      }
    }
  }
  g_partners.erase(index);
}

// The type and its descendants (the types whose chain passes it).
void FamilyOf(int32_t index, std::vector<int32_t>& family) { Object_Family(index, family); }

// The types h counts against: each collision subtype of its chain that
// names a type, and that type's descendants; each once.
void TargetsOf(const CGameObject* h, std::vector<int32_t>& targets, std::vector<int32_t>& family) {
  targets.clear();
  for (uint32_t key : *FoundOf(h)) {
    if (KeyType(key) != EVENT_COLLISION) continue;
    const int32_t s = KeySubtype(key);
    if (!Object_Get(s)) continue;
    FamilyOf(s, family);
    targets.insert(targets.end(), family.begin(), family.end());
  }
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
}

// The types that count against j: the families of the owners of a
// collision event against a targeted type of j's chain; each once.
void HoldersOf(const CGameObject* j, std::vector<int32_t>& holders, std::vector<int32_t>& family) {
  holders.clear();
  for (int32_t s : *TargetedOf(j)) {
    auto owners = g_collisionOwners.find(s);
    if (owners == g_collisionOwners.end()) continue;
    for (int32_t owner : owners->second) {
      FamilyOf(owner, family);
      holders.insert(holders.end(), family.begin(), family.end());
    }
  }
  std::sort(holders.begin(), holders.end());
  holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
}

// Counts the pairs of the family's types again (their old ones dropped):
// each against its targets, and each holder outside the family against it
// (a holder inside counts as a first already).
void CountFamilyPairs(const std::vector<int32_t>& family) {
  std::unordered_set<int32_t> inside;  // made at the first holder met
  std::vector<int32_t> found, scratch;
  for (int32_t f : family) {
    const CGameObject* object = Object_Get(f);
    if (!object) continue;
    TargetsOf(object, found, scratch);
    for (int32_t j : found) CountPair(f, j);
    HoldersOf(object, found, scratch);
    if (!found.empty() && inside.empty()) inside.insert(family.begin(), family.end());
    for (int32_t h : found)
      if (!inside.count(h)) CountPair(h, f);
  }
}

bool PairModeNow() { return g_nonPhysics == 0 || !Game_Options.collisionTree; }

// The array made again from the counts (the mode changed).
void FillPairArray() {
  BeforePairChange();
  Object_CollisionPairCount = 0;
  for (auto& [key, pair] : g_pairs) pair.slot = -1;
  if (!g_pairMode) return;
  std::vector<uint64_t> keys;
  for (const auto& entry : g_pairs) keys.push_back(entry.first);
  std::sort(keys.begin(), keys.end());
  for (uint64_t key : keys) AppendPair(key, g_pairs[key]);
}

void FollowPairMode() {
  if (PairModeNow() != g_pairMode) {
    g_pairMode = !g_pairMode;
    FillPairArray();
  }
}

// ---- Families ----

// The family of `index` takes what its chain has again (its link changed):
// the lists change where a type's events changed, the pairs of the family
// are counted again. With keepLeft (the lists left as they were by a
// cleared parent) nothing is taken out: what the family finds now is added.
void Remake(int32_t index, CListEdits& edits, bool keepLeft = false) {
  std::vector<int32_t> family;
  Object_Family(index, family);
  std::shared_ptr<const SKeys> before;
  std::vector<uint32_t> gone, came;
  if (!keepLeft)
    for (int32_t f : family) DropPairsOf(f);
  for (int32_t f : family) {
    CGameObject* object = Object_Get(f);
    if (!object) continue;
    before = FoundOf(object);
    MakeSets(object);
    const SKeys& after = *FoundOf(object);
    if (before.get() == &after) continue;
    gone.clear();
    came.clear();
    std::set_difference(before->begin(), before->end(), after.begin(), after.end(), std::back_inserter(gone));
    std::set_difference(after.begin(), after.end(), before->begin(), before->end(), std::back_inserter(came));
    if (!keepLeft)
      for (uint32_t key : gone)
        if (Listed(key)) edits.Remove(key, f);
    for (uint32_t key : came)
      if (Listed(key)) edits.Add(key, f);
  }
  CountFamilyPairs(family);
}

// Whether the type's chain would have what it has now under that parent.
bool SameUnder(const CGameObject* object, const CGameObject* parent) {
  std::shared_ptr<const SKeys> found;
  std::shared_ptr<const STargets> targeted;
  SetsUnder(object, parent, found, targeted);
  return *found == *FoundOf(object) && *targeted == *TargetedOf(object);
}

void AddOwner(const CGameObject* object, bool add) {
  const auto& table = object->m_events[EVENT_COLLISION];
  for (int32_t s = 0; s < table.count; ++s) {
    if (!table.entries[s] || !table.entries[s]->IsLoaded()) continue;
    auto& owners = g_collisionOwners[s];
    if (add) owners.push_back(object->m_index);
    else std::erase(owners, object->m_index);
    if (owners.empty()) g_collisionOwners.erase(s);
  }
}

}  // namespace

void Object_BuildEventLists() {
  g_listsLeft = false;
  g_built = true;
  // What each chain has, parents before children.
  g_collisionOwners.clear();
  g_nonPhysics = 0;
  Object_ForEach([](CGameObject* o) {
    AddOwner(o, true);
    if (!o->m_usesPhysics) ++g_nonPhysics;
    o->m_pFound = nullptr;
    o->m_pTargeted = nullptr;
  });
  std::vector<CGameObject*> path;
  for (int32_t index : Object_Indices()) {
    path.clear();
    for (CGameObject* o = Object_Get(index); o && !o->m_pFound && path.size() <= Object_Indices().size();
         o = o->m_pParent)
      path.push_back(o);
    for (auto at = path.rbegin(); at != path.rend(); ++at) MakeSets(*at);
  }
  for (const SListedType& row : kListedTypes) ClearListedCounts(row.type);
  ClearListedCounts(EVENT_COLLISION);
  for (int32_t index : Object_Indices())
    for (uint32_t key : *FoundOf(Object_Get(index)))
      if (Listed(key)) {
        const int32_t type = KeyType(key), subtype = KeySubtype(key);
        AppendIndex(Object_EventLists[type][subtype], Object_EventCounts[type][subtype], index);
        g_listedEnd[type] = std::max(g_listedEnd[type], subtype + 1);
      }
  Object_BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
  BeforePairChange();
  g_pairs.clear();
  g_partners.clear();
  Object_CollisionPairCount = 0;
  g_pairMode = PairModeNow();
  std::vector<int32_t> targets, scratch;
  for (int32_t i : Object_Indices()) {
    const CGameObject* first = Object_Get(i);
    if (!first) continue;
    TargetsOf(first, targets, scratch);
    for (int32_t j : targets) CountPair(i, j);
  }
}

bool Object_ListsLeft() { return g_listsLeft; }

void Object_ClearParentListsLeft(int32_t index) {
  CGameObject* object = Object_Get(index);
  if (!object) return;
  if (object->m_parentIndex != -1) g_listsLeft = true;
  Object_SetParent(object, -1);
  if constexpr (kTestSettings) Object_TypesCheck("object_set_parent to -1");
}

void Object_ReparentListed(int32_t index, int32_t parent) {
  CGameObject* object = Object_Get(index);
  if (!object) return;
  if (g_listsLeft || !g_built) {
    Object_SetParent(object, parent);
    Object_BuildEventLists();
  } else {
    // Nothing above the type changed that the lists or pairs hold: the
    // family is not walked (a link made at the top of a long chain costs a link).
    const bool same = SameUnder(object, Object_Get(parent));
    Object_SetParent(object, parent);
    if (!same) {
      CListEdits edits;
      Remake(index, edits);
      edits.Apply();
    }
  }
  if constexpr (kTestSettings) Object_TypesCheck("object_set_parent");
}

int32_t Object_AddListed(CGameObject* made) {
  const int32_t index = made ? Object_AddMade(made) : Object_Add();
  if (index < 0) {
    char text[128];
    std::snprintf(text, sizeof text, "object_add :: every object index below the runner's limit of %u is taken",
                  OBJECT_LOAD_LIMIT);
    Error_ShowRuntime(text, false);
    return -1;
  }
  if (g_built) {
    CGameObject* object = Object_Get(index);
    if (!object->m_usesPhysics) ++g_nonPhysics;
    // The types its own collision events make targeted for the first time:
    // their families' chains now have a targeted type.
    std::vector<int32_t> targeted;
    const auto& collisions = object->m_events[EVENT_COLLISION];
    for (int32_t s = 0; s < collisions.count; ++s)
      if (collisions.entries[s] && collisions.entries[s]->IsLoaded() && s != index && Object_Get(s) && !Targeted(s))
        targeted.push_back(s);
    AddOwner(object, true);
    bool ownEvents = false;
    for (const auto& table : object->m_events) ownEvents = ownEvents || table.count > 0;
    // object_add's plain type changes nothing: its chain has nothing (it
    // keeps no sets: FoundOf and TargetedOf answer none).
    if (!targeted.empty() || ownEvents || object->m_pParent || !object->m_Children.empty() || Targeted(index)) {
      CListEdits edits;
      for (int32_t s : targeted) Remake(s, edits, g_listsLeft);
      // The new type, and the families of the types that name its index.
      Remake(index, edits, g_listsLeft);
      edits.Apply();
    }
    FollowPairMode();
  }
  if constexpr (kTestSettings) Object_TypesCheck("object_add");
  return index;
}

void Object_HoldCollisionPairs() { ++g_pairHolds; }

void Object_ReleaseCollisionPairs() {
  if (--g_pairHolds > 0) return;
  g_pairsCopied = false;
  g_heldPairs.clear();
}

const SCollisionPair* Object_HeldCollisionPairs(int32_t& count) {
  if (g_pairsCopied) {
    count = int32_t(g_heldPairs.size());
    return g_heldPairs.data();
  }
  count = Object_CollisionPairCount;
  return Object_CollisionPairs;
}

void Object_DeleteListed(int32_t index) {
  CGameObject* object = Object_Get(index);
  if (!object) return;
  if (!g_built) {
    Object_Delete(index);
    if constexpr (kTestSettings) Object_TypesCheck("object_delete");
    return;
  }
  CListEdits edits;
  if (g_listsLeft) {
    // The lists are not what the chains say: every list that holds the type.
    for (const SListedType& row : kListedTypes)
      for (int32_t subtype = 0; subtype < g_listedEnd[row.type] && subtype <= row.highestSubtype; ++subtype)
        Unlist(row.type, subtype, index);
  } else {
    for (uint32_t key : *FoundOf(object))
      if (Listed(key)) edits.Remove(key, index);
  }
  DropPairsOf(index);
  AddOwner(object, false);
  if (!object->m_usesPhysics) --g_nonPhysics;
  std::vector<int32_t> children;
  for (const CGameObject* child : object->m_Children) children.push_back(child->m_index);
  Object_Delete(index);
  // Each child's chain ends at the missing index now.
  if (!g_listsLeft)
    for (int32_t c : children) {
      CGameObject* child = Object_Get(c);
      if (child && !SameUnder(child, nullptr)) Remake(c, edits);
    }
  edits.Apply();
  FollowPairMode();
  if constexpr (kTestSettings) Object_TypesCheck("object_delete");
}

void Object_EventClearListed(const CGameObject* object, int32_t type, int32_t subtype) {
  // The event stays with the type (clearing it does nothing here), so the
  // lists change only when they were left as they were.
  if (!object->GetEvent(type, subtype)) return;
  if (g_listsLeft || !g_built) Object_BuildEventLists();
  if constexpr (kTestSettings) Object_TypesCheck("object_event_clear");
}

void Object_FreeEventLists() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    for (int32_t subtype = 0; subtype < g_listedEnd[type]; ++subtype) {
      SEventObjectList& list = Object_EventLists[type][subtype];
      MemoryManager::Free(list.items);
      list = SEventObjectList{};
    }
    ClearListedCounts(type);
    g_listedEnd[type] = 0;
  }
  BeforePairChange();
  MemoryManager::Free(Object_CollisionPairs);
  Object_CollisionPairs = nullptr;
  Object_CollisionPairCount = 0;
  g_pairCapacity = 0;
  g_pairs.clear();
  g_partners.clear();
  g_collisionOwners.clear();
  g_built = false;
  g_listsLeft = false;
}

// ---- What the check compares ----
// Test tooling, called after every change while the check is on: the
// buffers are kept from call to call and nothing is looked up by hash.

void Object_ListsNow(SObjectLists& now) {
  now.left = g_listsLeft;
  now.built = g_built;
  now.pairMode = g_pairMode;
  now.lists.clear();
  now.pairs.clear();
  now.arrayPairs.clear();
  // The listed event types in ascending order, so the keys come ascending.
  static const auto rows = [] {
    std::array<SListedType, std::size(kListedTypes)> sorted;
    std::copy(std::begin(kListedTypes), std::end(kListedTypes), sorted.begin());
    std::sort(sorted.begin(), sorted.end(), [](const SListedType& a, const SListedType& b) { return a.type < b.type; });
    return sorted;
  }();
  for (const SListedType& row : rows)
    for (int32_t subtype = 0; subtype < g_listedEnd[row.type] && subtype <= row.highestSubtype; ++subtype) {
      const uint32_t key = Object_EventKey(row.type, subtype);
      const int32_t* items = Object_EventLists[row.type][subtype].items;
      for (int32_t k = 0; k < Object_EventCounts[row.type][subtype]; ++k) now.lists.push_back(Object_ListEntry(key, items[k]));
    }
  for (const auto& entry : g_pairs) now.pairs.push_back(entry.first);
  std::sort(now.pairs.begin(), now.pairs.end());
  if (g_pairMode)
    for (int32_t k = 0; k < Object_CollisionPairCount; ++k)
      now.arrayPairs.push_back(PairKey(Object_CollisionPairs[k].first, Object_CollisionPairs[k].second));
  std::sort(now.arrayPairs.begin(), now.arrayPairs.end());
}

void Object_ListsRebuilt(SObjectLists& made) {
  made.built = true;
  made.left = false;
  made.lists.clear();
  made.pairs.clear();
  made.arrayPairs.clear();
  bool allPhysics = true;
  Object_ForEach([&](CGameObject* o) { allPhysics = allPhysics && o->m_usesPhysics; });
  made.pairMode = allPhysics || !Game_Options.collisionTree;
  const auto& indices = Object_Indices();
  // From scratch, by index: the children of each type ({parent, child},
  // sorted), and the events each chain finds (a chain ends at a missing
  // index), each made once from the parent's: chain k is keys[k] of pool.
  static std::vector<std::pair<int32_t, int32_t>> children;
  static std::vector<uint32_t> pool;
  static std::vector<std::pair<uint32_t, uint32_t>> keys;  // {begin, end} in pool
  static std::vector<int32_t> path, stack;
  static SKeys own, both;
  constexpr uint32_t kNotMade = UINT32_MAX;
  children.clear();
  pool.clear();
  keys.assign(indices.size(), {kNotMade, kNotMade});
  for (int32_t index : indices) {
    const int32_t parent = Object_Get(index)->m_parentIndex;
    if (parent >= 0 && Object_Get(parent)) children.emplace_back(parent, index);
  }
  std::sort(children.begin(), children.end());
  for (int32_t index : indices) {
    path.clear();
    int32_t above = -1;
    for (int32_t at = index; at >= 0 && Object_Get(at) && path.size() <= indices.size();
         at = Object_Get(at)->m_parentIndex) {
      const int32_t position = Object_PositionOf(indices, at);
      if (position < 0) break;
      if (keys[size_t(position)].first != kNotMade) {
        above = position;
        break;
      }
      path.push_back(position);
    }
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      OwnKeys(Object_Get(indices[size_t(*at)]), own);
      both.clear();
      if (above >= 0) {
        const auto [begin, end] = keys[size_t(above)];
        std::set_union(own.begin(), own.end(), pool.begin() + begin, pool.begin() + end, std::back_inserter(both));
      } else {
        both = own;
      }
      keys[size_t(*at)] = {uint32_t(pool.size()), uint32_t(pool.size() + both.size())};
      pool.insert(pool.end(), both.begin(), both.end());
      above = *at;
    }
  }
  for (size_t h = 0; h < indices.size(); ++h) {
    const auto [begin, end] = keys[h];
    if (begin == kNotMade) continue;
    for (uint32_t k = begin; k < end; ++k) {
      const uint32_t key = pool[k];
      if (Listed(key)) {
        made.lists.push_back(Object_ListEntry(key, indices[h]));
        continue;
      }
      if (!Object_Get(KeySubtype(key))) continue;
      stack.assign(1, KeySubtype(key));
      for (size_t steps = 0; !stack.empty() && steps <= indices.size(); ++steps) {
        const int32_t j = stack.back();
        stack.pop_back();
        made.pairs.push_back(PairKey(indices[h], j));
        auto below = std::lower_bound(children.begin(), children.end(), std::pair(j, INT32_MIN));
        for (; below != children.end() && below->first == j; ++below) stack.push_back(below->second);
      }
    }
  }
  std::sort(made.lists.begin(), made.lists.end());
  std::sort(made.pairs.begin(), made.pairs.end());
  made.pairs.erase(std::unique(made.pairs.begin(), made.pairs.end()), made.pairs.end());
  if (made.pairMode) made.arrayPairs = made.pairs;
}
