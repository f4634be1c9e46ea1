// The OBJT chunk at every format level, the per-event object lists and the
// collision pairs. Every count and offset of the chunk is checked against
// the file before it is used.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/game_file.h"
#include "world/events.h"
#include "world/object_types.h"

SEventObjectList Object_EventLists[EVENT_TYPE_COUNT][256];
int32_t Object_EventCounts[EVENT_TYPE_COUNT][256];
SCollisionPair* Object_CollisionPairs = nullptr;
int32_t Object_CollisionPairCount = 0;

namespace {
int32_t g_pairCapacity = 0;
// Highest subtype an event entry of a type other than collision may name.
constexpr int32_t kMaxEventSubtype = 0xFFFF;

int32_t I32(const SWadView& view, uint32_t offset) { return static_cast<int32_t>(view.U32(offset)); }
float F32(const SWadView& view, uint32_t offset) {
  uint32_t bits = view.U32(offset);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

// A list {u32 count; count u32 offsets} at offset, wholly inside the file.
bool ListFits(const SWadView& view, uint32_t offset, uint32_t& count) {
  return view.ReadU32(offset, count) && view.Contains(uint64_t(offset) + 4, uint64_t(count) * 4);
}

bool LoadEvents(CGameObject* object, const SWadView& view, uint32_t block, int32_t slotCount) {
  uint32_t typeCount;
  if (!ListFits(view, block, typeCount) || typeCount > uint32_t(EVENT_TYPE_COUNT)) {
    GameFile_Damaged("The event types of object %d do not fit the file", object->m_index);
    return false;
  }
  for (uint32_t type = 0; type < typeCount; ++type) {
    uint32_t list = view.U32(block + 4 + 4 * type), count;
    if (!ListFits(view, list, count)) {
      GameFile_Damaged("The events of object %d do not fit the file", object->m_index);
      return false;
    }
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t entry = view.U32(list + 4 + 4 * k);
      if (!view.Contains(entry, 8)) {
        GameFile_Damaged("An event of object %d lies outside the file", object->m_index);
        return false;
      }
      int32_t subtype = I32(view, entry);
      int32_t limit = type == uint32_t(EVENT_COLLISION) ? slotCount - 1 : kMaxEventSubtype;
      if (subtype < 0 || subtype > limit) {
        GameFile_Damaged("Object %d has an event of type %u with subtype %d", object->m_index, type, subtype);
        return false;
      }
      CObjectEvent*& slot = object->EventSlot(int32_t(type), subtype);
      if (!slot) slot = new CObjectEvent();
      if (!slot->Load(entry + 4)) return false;
    }
  }
  return true;
}

bool LoadRecord(CGameObject* object, const SWadView& view, uint32_t record, int32_t slotCount) {
  const int32_t level = Game_FormatLevel;
  if (!view.Contains(record, 32)) {
    GameFile_Damaged("Object %d lies outside the file", object->m_index);
    return false;
  }
  uint32_t sprite = view.U32(record + 4);
  if ((sprite & 0x70000000u) == 0) {
    if (sprite & 0x80000000u) Object_MarkedSprites = true;
    sprite &= 0x7FFFFFFFu;
  }
  object->m_spriteIndex = static_cast<int32_t>(sprite);
  auto setFlag = [&](uint32_t bit, int32_t value) {
    if (value != 0) object->m_flags |= bit;
    else object->m_flags &= ~bit;
  };
  setFlag(OBJECT_FLAG_VISIBLE, I32(view, record + 8));
  setFlag(OBJECT_FLAG_SOLID, I32(view, record + 12));
  object->m_depth = I32(view, record + 16);
  setFlag(OBJECT_FLAG_PERSISTENT, I32(view, record + 20));
  object->m_parentIndex = I32(view, record + 24);
  Object_EventsChanged();
  object->m_maskIndex = I32(view, record + 28);

  uint64_t events = uint64_t(record) + 32;
  object->m_usesPhysics = false;
  object->m_shapePointCount = 0;
  std::free(object->m_pShapePoints);
  object->m_pShapePoints = nullptr;
  if (level >= 6) {
    uint32_t fixed = level >= 9 ? 80 : 68;
    if (!view.Contains(record, fixed)) {
      GameFile_Damaged("Object %d lies outside the file", object->m_index);
      return false;
    }
    object->m_usesPhysics = I32(view, record + 32) != 0;
    object->m_sensor = I32(view, record + 36) != 0;
    object->m_shape = I32(view, record + 40);
    object->m_density = F32(view, record + 44);
    object->m_restitution = F32(view, record + 48);
    object->m_collisionGroup = I32(view, record + 52);
    object->m_linearDamping = F32(view, record + 56);
    object->m_angularDamping = F32(view, record + 60);
    int32_t points = I32(view, record + 64);
    if (level >= 9) {
      object->m_friction = F32(view, record + 68);
      object->m_awake = I32(view, record + 72) != 0;
      object->m_kinematic = I32(view, record + 76) != 0;
    } else {
      object->m_friction = 0.2f;
      object->m_awake = true;
      object->m_kinematic = false;
    }
    if (points < 0 || !view.Contains(uint64_t(record) + fixed, uint64_t(points) * 8)) {
      GameFile_Damaged("The shape of object %d does not fit the file", object->m_index);
      return false;
    }
    if (points > 0) {
      object->m_pShapePoints = static_cast<SObjectShapePoint*>(std::malloc(size_t(points) * sizeof(SObjectShapePoint)));
      std::memcpy(object->m_pShapePoints, view.base + record + fixed, size_t(points) * 8);
    }
    object->m_shapePointCount = points;
    events = uint64_t(record) + fixed + uint64_t(points) * 8;
  }
  if (events > view.size) {
    GameFile_Damaged("Object %d lies outside the file", object->m_index);
    return false;
  }
  return LoadEvents(object, view, uint32_t(events), slotCount);
}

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

// Calls visit(subtype) for every subtype of the type that the object or one of
// its parents defines, each once and in ascending order: the subtypes for
// which FindEvent succeeds without the collision retry.
template <typename Visit>
void ForEachChainSubtype(const CGameObject* object, int32_t type, std::vector<int32_t>& scratch, Visit visit) {
  scratch.clear();
  for (int32_t steps = 0; object && steps <= Object_Count; ++steps) {
    const auto& table = object->m_events[type];
    for (int32_t subtype = 0; subtype < table.count; ++subtype)
      if (table.entries[subtype] && table.entries[subtype]->IsLoaded()) scratch.push_back(subtype);
    if (object->m_parentIndex < 0) break;
    object = Object_Get(object->m_parentIndex);
  }
  std::sort(scratch.begin(), scratch.end());
  scratch.erase(std::unique(scratch.begin(), scratch.end()), scratch.end());
  for (int32_t subtype : scratch) visit(subtype);
}

// Each list holds, in ascending order, the objects that have the event
// themselves or through a parent. Objects are visited once each, so the
// lists fill in ascending order.
// Per event type, one past the highest subtype given a list since the lists
// were last freed: freeing visits only those rows, so the pages of the table
// (one a type) that no list reached are never touched.
int32_t g_listedEnd[EVENT_TYPE_COUNT] = {};

// Counts past a type's listed end are zero: only the rows a list reached are
// cleared, so a start-up whose game has few events writes few of the table's
// pages (it is zeroed data, each page written costs a fault).
void ClearListedCounts(int32_t type) {
  std::fill_n(Object_EventCounts[type], g_listedEnd[type], 0);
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

// The lists (event type, subtype) that hold the object, in list order.
void ListedEvents(const CGameObject* object, std::vector<int32_t>& scratch,
                  std::vector<std::pair<int32_t, int32_t>>& listed) {
  listed.clear();
  for (const SListedType& row : kListedTypes)
    ForEachChainSubtype(object, row.type, scratch, [&](int32_t subtype) {
      if (subtype <= row.highestSubtype) listed.emplace_back(row.type, subtype);
    });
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

// The lists (event type, subtype) of the object's own events, ascending.
void OwnListed(const CGameObject* object, std::vector<std::pair<int32_t, int32_t>>& listed) {
  listed.clear();
  for (const SListedType& row : kListedTypes) {
    const auto& table = object->m_events[row.type];
    for (int32_t subtype = 0; subtype < table.count && subtype <= row.highestSubtype; ++subtype)
      if (table.entries[subtype] && table.entries[subtype]->IsLoaded()) listed.emplace_back(row.type, subtype);
  }
  std::sort(listed.begin(), listed.end());
}

// The lists that hold the index, ascending: those of the events its chain
// has, while the lists follow the chains.
void ListsHolding(int32_t index, std::vector<std::pair<int32_t, int32_t>>& listed) {
  listed.clear();
  if (!Object_Get(index)) return;
  for (const SListedType& row : kListedTypes)
    for (int32_t subtype = 0; subtype < g_listedEnd[row.type] && subtype <= row.highestSubtype; ++subtype) {
      const int32_t count = Object_EventCounts[row.type][subtype];
      const int32_t* items = Object_EventLists[row.type][subtype].items;
      if (count > 0 && std::binary_search(items, items + count, index)) listed.emplace_back(row.type, subtype);
    }
  std::sort(listed.begin(), listed.end());
}

// Set when a parent changed and the lists were left as they were.
bool g_listsLeft = false;
// Set once some type was marked as taking part in a collision pair (the
// marks stay).
bool g_anyPaired = false;

// The subtypes of one event type each type's chain defines (those
// ForEachChainSubtype visits, ascending), each type's made once from its
// parent's: a walk over every type costs what the types hold, not the sum of
// their chains' lengths. A type with none of its own shares its parent's.
class CChainSubtypes {
 public:
  explicit CChainSubtypes(int32_t type) : m_type(type) {}
  const std::vector<int32_t>& Of(const CGameObject* object) {
    std::vector<const CGameObject*> path;
    const std::vector<int32_t>* above = &m_none;
    for (int32_t steps = 0; object && steps <= Object_Count; ++steps) {
      auto known = m_of.find(object->m_index);
      if (known != m_of.end()) {
        above = known->second;
        break;
      }
      path.push_back(object);
      if (object->m_parentIndex < 0) break;
      object = Object_Get(object->m_parentIndex);
    }
    std::vector<int32_t> own;
    for (auto at = path.rbegin(); at != path.rend(); ++at) {
      const auto& table = (*at)->m_events[m_type];
      own.clear();
      for (int32_t subtype = 0; subtype < table.count; ++subtype)
        if (table.entries[subtype] && table.entries[subtype]->IsLoaded()) own.push_back(subtype);
      if (!own.empty()) {
        std::vector<int32_t>& both = m_store.emplace_back();
        std::set_union(own.begin(), own.end(), above->begin(), above->end(), std::back_inserter(both));
        above = &both;
      }
      m_of[(*at)->m_index] = above;
    }
    return *above;
  }

 private:
  const int32_t m_type;
  const std::vector<int32_t> m_none;
  std::unordered_map<int32_t, const std::vector<int32_t>*> m_of;
  std::deque<std::vector<int32_t>> m_store;
};

void BuildEventList(int32_t type, int32_t highestSubtype) {
  ClearListedCounts(type);
  CChainSubtypes chains(type);
  for (int32_t index : Object_Indices()) {
    CGameObject* object = Object_Get(index);
    if (!object) continue;
    for (int32_t subtype : chains.Of(object)) {
      if (subtype > highestSubtype) break;
      AppendIndex(Object_EventLists[type][subtype], Object_EventCounts[type][subtype], index);
      g_listedEnd[type] = std::max(g_listedEnd[type], subtype + 1);
    }
  }
}

void AddPair(int32_t i, int32_t j, std::unordered_set<uint64_t>& seen) {
  int32_t lo = i < j ? i : j, hi = i < j ? j : i;
  if (!seen.insert((uint64_t(uint32_t(lo)) << 32) | uint32_t(hi)).second) return;
  if (Object_CollisionPairCount >= g_pairCapacity) {
    g_pairCapacity += std::max(5, g_pairCapacity / 2);
    Object_CollisionPairs = static_cast<SCollisionPair*>(MemoryManager::ReAlloc(
        Object_CollisionPairs, uint64_t(g_pairCapacity) * sizeof(SCollisionPair), __FILE__, __LINE__));
  }
  Object_CollisionPairs[Object_CollisionPairCount++] = SCollisionPair{i, j, Object_Get(i), Object_Get(j), 1};
}

}  // namespace

bool CGameObject::LoadFromChunk(uint32_t recordOffset) {
  Clear();
  return LoadRecord(this, Wad_View(), recordOffset, Object_Count);
}

int32_t Object_Load(uint8_t* chunk, uint32_t size, uint8_t* file) {
  SWadView view = Wad_View();
  uint32_t offset = uint32_t(chunk - file), count;
  if (!Wad_ReadPointerList(view, offset, size, "object", count)) return 1;
  if (count > 100000) {
    GameFile_Damaged("The object list does not fit its chunk");
    return 1;
  }
  Object_Count = static_cast<int32_t>(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t record = view.U32(offset + 4 + 4 * i);
    if (record == 0) continue;
    auto* object = new CGameObject(static_cast<int32_t>(i));
    if (!object->LoadFromChunk(record)) {
      delete object;
      return 1;
    }
    const char* name = nullptr;
    if (!view.ReadString(view.U32(record), name)) {
      delete object;
      GameFile_Damaged("The name of object %u lies outside the file", i);
      return 1;
    }
    object->SetName(name);
    Object_Enter(static_cast<int32_t>(i), object);
  }
  if (!Object_LinkParents()) GameFile_Damaged("The parents of the object types form a cycle");
  return 1;
}

void Object_BuildEventLists() {
  g_listsLeft = false;
  for (const SListedType& row : kListedTypes) BuildEventList(row.type, row.highestSubtype);
  ClearListedCounts(EVENT_COLLISION);
  Object_BuildCollisionPairs();
}

void Object_ListsLeftAsTheyAre() { g_listsLeft = true; }

// Each type of the family keeps the events found below or at the type (its
// own and those of the family between it and the type); the events found
// above change from the old parent's chain's to the new one's, which are
// the lists holding each parent. The collision pairs change only when the
// new parent or one of the family took part in one: a chain with a
// collision event marks its types, and a target marks it and its
// descendants.
void Object_ReparentListed(int32_t index, int32_t oldParent) {
  const CGameObject* object = Object_Get(index);
  if (!object) return;
  if (g_listsLeft) {
    Object_BuildEventLists();
    return;
  }
  using SListed = std::vector<std::pair<int32_t, int32_t>>;
  SListed before, after, gone, came;
  ListsHolding(oldParent, before);
  ListsHolding(object->m_parentIndex, after);
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(gone));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(came));
  const CGameObject* parent = Object_Get(object->m_parentIndex);
  bool paired = parent && (parent->m_flags & OBJECT_FLAG_COLLISION_PAIR) != 0;
  // Nothing above the type changed that the lists or pairs hold: the family
  // is not walked (a link made at the top of a long chain costs a link).
  if (gone.empty() && came.empty() && !paired && !g_anyPaired) return;
  std::vector<int32_t> family, parentAt;
  Object_Family(index, family, &parentAt);
  std::vector<SListed> below(family.size());
  SListed own;
  for (size_t k = 0; k < family.size(); ++k) {
    const CGameObject* member = Object_Get(family[k]);
    if (!member) continue;
    paired = paired || (member->m_flags & OBJECT_FLAG_COLLISION_PAIR) != 0;
    OwnListed(member, own);
    if (parentAt[k] < 0) below[k] = own;
    else std::set_union(own.begin(), own.end(), below[size_t(parentAt[k])].begin(), below[size_t(parentAt[k])].end(),
                        std::back_inserter(below[k]));
    for (const auto& [type, subtype] : gone)
      if (!std::binary_search(below[k].begin(), below[k].end(), std::make_pair(type, subtype)))
        Unlist(type, subtype, family[k]);
    for (const auto& [type, subtype] : came)
      if (!std::binary_search(below[k].begin(), below[k].end(), std::make_pair(type, subtype)))
        List(type, subtype, family[k]);
  }
  if (paired) Object_BuildCollisionPairs();
}

// The lists change only for the type and its descendants: the type leaves
// every list, a descendant those of the events it found only through the
// type or above it (its chain now ends at the type). The collision pairs can
// change only when the type took part in one (a chain with a collision event
// marks its first, and every target is the type or below it).
void Object_DeleteListed(int32_t index) {
  if (!Object_Get(index)) return;
  // The family by parent index, as the lists were made.
  std::vector<int32_t> indices;
  Object_Family(index, indices);
  std::vector<CGameObject*> family;
  for (int32_t member : indices) family.push_back(Object_Get(member));
  std::vector<int32_t> scratch;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> before(family.size());
  bool paired = false;
  for (size_t k = 0; k < family.size(); ++k) {
    ListedEvents(family[k], scratch, before[k]);
    paired = paired || (family[k]->m_flags & OBJECT_FLAG_COLLISION_PAIR) != 0;
  }
  Object_Delete(index);
  for (const auto& [type, subtype] : before[0]) Unlist(type, subtype, index);
  std::vector<std::pair<int32_t, int32_t>> after;
  for (size_t k = 1; k < family.size(); ++k) {
    ListedEvents(family[k], scratch, after);
    for (const auto& row : before[k])
      if (std::find(after.begin(), after.end(), row) == after.end()) Unlist(row.first, row.second, family[k]->m_index);
  }
  if (paired) Object_BuildCollisionPairs();
}

void Object_BuildCollisionPairs() {
  MemoryManager::Free(Object_CollisionPairs);
  Object_CollisionPairs = nullptr;
  Object_CollisionPairCount = 0;
  g_pairCapacity = 0;
  bool allPhysics = true;
  Object_ForEach([&](CGameObject* o) { allPhysics = allPhysics && o->m_usesPhysics; });
  bool pairMode = allPhysics || !Game_Options.collisionTree;
  // An object collides with j when its chain has a collision event for j or,
  // through the retry, for an ancestor of j: for each subtype s the chain
  // defines, s itself and every descendant of s. Children lists make that a
  // walk over what qualifies instead of a lookup for every pair of objects.
  // Keyed by the types there are: the range of indices grows with every object_add.
  std::unordered_map<int32_t, std::vector<int32_t>> children;
  Object_ForEach([&](CGameObject* o) {
    int32_t p = o->m_parentIndex;
    if (p >= 0 && p < Object_Count && Object_Get(p) && o->m_index < Object_Count) children[p].push_back(o->m_index);
  });
  auto childrenOf = [&](int32_t index) -> const std::vector<int32_t>* {
    auto at = children.find(index);
    return at == children.end() ? nullptr : &at->second;
  };
  std::unordered_set<uint64_t> seen;
  std::vector<int32_t> targets, stack;
  CChainSubtypes chains(EVENT_COLLISION);
  for (int32_t i : Object_Indices()) {
    CGameObject* first = Object_Get(i);
    if (!first) continue;
    targets.clear();
    for (int32_t s : chains.Of(first)) {
      if (s >= Object_Count) continue;
      targets.push_back(s);
      if (!Object_Get(s)) continue;
      stack.clear();
      if (const auto* below = childrenOf(s)) stack.assign(below->begin(), below->end());
      for (size_t steps = 0; !stack.empty() && steps <= size_t(Object_Count); ++steps) {
        int32_t d = stack.back();
        stack.pop_back();
        targets.push_back(d);
        if (const auto* below = childrenOf(d)) stack.insert(stack.end(), below->begin(), below->end());
      }
    }
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    for (int32_t j : targets) {
      g_anyPaired = true;
      first->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
      if (CGameObject* second = Object_Get(j)) second->m_flags |= OBJECT_FLAG_COLLISION_PAIR;
      if (pairMode) AddPair(i, j, seen);
    }
  }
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
  MemoryManager::Free(Object_CollisionPairs);
  Object_CollisionPairs = nullptr;
  Object_CollisionPairCount = 0;
  g_pairCapacity = 0;
}
