// Object types: the templates of instances, their event tables, parents and
// instance lists; the object table, the per-event object lists the runner's
// dispatch walks, and the pairs of objects with collision events.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "world/linked_list.h"

class CGameInstance;
class CObjectEvent;

constexpr int32_t EVENT_TYPE_COUNT = 15;

// Object flag bits.
constexpr uint32_t OBJECT_FLAG_SOLID = 1u << 0;
constexpr uint32_t OBJECT_FLAG_VISIBLE = 1u << 1;
constexpr uint32_t OBJECT_FLAG_PERSISTENT = 1u << 2;
constexpr uint32_t OBJECT_FLAG_COLLISION_PAIR = 1u << 3;
constexpr uint32_t OBJECT_FLAG_COLLISIONS = 1u << 4;

struct SObjectShapePoint {
  float x, y;
};

class CGameObject {
 public:
  explicit CGameObject(int32_t index);
  ~CGameObject();
  CGameObject(const CGameObject&) = delete;
  CGameObject& operator=(const CGameObject&) = delete;

  // Back to the defaults: flags, sprite, depth, parent, mask, name, events and
  // instance lists (the instances themselves stay). Index and physics stay.
  void Clear();
  // An owned copy of the text; null or empty leaves no name.
  void SetName(const char* text);
  // Takes a text allocated by the memory manager as the name.
  void TakeName(char* text);
  // Reads an OBJT record at a file offset (checked against the file). False
  // after reporting a damaged file.
  bool LoadFromChunk(uint32_t recordOffset);
  // Prepares every event in table order; false on the first failure.
  bool Compile();

  // The object's own loaded event, or null. A type outside 0..14 or a negative
  // subtype is a fatal runtime error ("Invalid event argument").
  CObjectEvent* GetEvent(int32_t type, int32_t subtype) const;
  // The event found through the parent chain (with the collision retry).
  CObjectEvent* FindEvent(int32_t type, int32_t subtype) const;
  // Whether this object or an ancestor holds the event (no collision retry).
  bool HasEvent(int32_t type, int32_t subtype) const;
  // Grows the table of a type to hold subtype and answers its slot.
  CObjectEvent*& EventSlot(int32_t type, int32_t subtype);

  // Appends to the own list, then to the descendants list of this object and
  // of every ancestor.
  void AddInstance(CGameInstance* instance);
  void RemoveInstance(CGameInstance* instance);
  void ClearInstanceLists();
  // Whether the parent chain (the object itself not included) reaches index.
  bool IsDescendantOf(int32_t index) const;
  // Links the parent pointer, keeping the parents' lists of children and the
  // lists of instances with descendants: the instances of the type and its
  // descendants leave the old ancestors' lists and join the new ones'.
  void SetParentPointer(CGameObject* parent);
  // Nothing points at the type any more: its children's parent pointers and
  // its instances' type pointers (m_Pointing) become null.
  void LetGo();

  uint32_t m_flags = 0x12;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  char* m_pName = nullptr;
  int32_t m_index = 0;
  bool m_usesPhysics = false;
  bool m_sensor = false;
  int32_t m_shape = 0;
  int32_t m_collisionGroup = 0;
  float m_density = 0;
  float m_restitution = 0;
  float m_linearDamping = 0;
  float m_angularDamping = 0;
  float m_friction = 0;
  bool m_awake = false;
  bool m_kinematic = false;
  int32_t m_shapePointCount = 0;
  SObjectShapePoint* m_pShapePoints = nullptr;
  CGameObject* m_pParent = nullptr;
  struct SEventTable {
    int32_t count = 0;
    CObjectEvent** entries = nullptr;
  } m_events[EVENT_TYPE_COUNT];
  SLinkedList<CGameInstance> m_Instances;           // own instances
  SLinkedList<CGameInstance> m_InstancesRecursive;  // own and descendants'
  // Every instance that points at the type, wherever it is (active,
  // deactivated, in a kept room, on the way out), once for each of its two
  // pointers (its type, the type a pending instance_change takes it out of)
  // that does: deleting the type reaches them without a walk over all
  // instances. Kept by CGameInstance::PointAt; never cleared with the lists.
  SLinkedList<CGameInstance> m_Pointing;
  // The types whose parent pointer is this one (each once).
  std::vector<CGameObject*> m_Children;
  // What the chain (this type and its ancestors) has, kept with the lists
  // (object_lists.cpp): the listed events and collision events found, as
  // sorted keys (Object_EventKey), and the types of the chain that are
  // the subtype of some type's own collision event. A type that adds
  // nothing to its parent's shares the parent's.
  std::shared_ptr<const std::vector<uint32_t>> m_pFound;
  std::shared_ptr<const std::vector<int32_t>> m_pTargeted;
};

// One pair of objects of which at least one has a collision event with the other.
struct SCollisionPair {
  int32_t first;
  int32_t second;
  CGameObject* pFirst;
  CGameObject* pSecond;
  uint8_t enabled;
};

// Per-(event type, subtype) lists of object indices, ascending.
struct SEventObjectList {
  int32_t capacity = 0;
  int32_t* items = nullptr;
};
extern SEventObjectList Object_EventLists[EVENT_TYPE_COUNT][256];
extern int32_t Object_EventCounts[EVENT_TYPE_COUNT][256];
extern SCollisionPair* Object_CollisionPairs;
extern int32_t Object_CollisionPairCount;

// Object slots: the OBJT list's count plus the objects added at run time.
extern int32_t Object_Count;
// The most object types a game file may hold: code tells a type's index
// from an instance id (100000 and above) by its value.
constexpr uint32_t OBJECT_LOAD_LIMIT = 100000;
// Set for good once an object record of a loaded game marked its sprite
// field with the top bit (the debug overlay's panel shows it).
extern bool Object_MarkedSprites;
// Grows whenever an answer of the inherited event lookup may change: an
// object enters or leaves the table, an event table or a parent link changes
// (see Object_EventsChanged). Lookups cached under an older value are stale.
extern uint32_t Object_EventGeneration;
// Called by every place that changes what Object_FindEvent answers.
inline void Object_EventsChanged() { ++Object_EventGeneration; }

void Object_Init();
// The object under an index, or null.
CGameObject* Object_Get(int32_t index);
// Whether some object of the table has the event, its own or a parent's (so
// an instance of it would find the event). True for collision events (found
// through the other object's parents too) and for arguments out of range
// (the lookup reports them).
bool Object_AnyHasEvent(int32_t type, int32_t subtype);
bool Object_Exists(int32_t index);
const char* Object_GetName(int32_t index);
int32_t Object_Find(const char* name);
// Whether every index a type may take is given: the next, Object_Count,
// would be OBJECT_LOAD_LIMIT or more, which code reads as an instance id.
// Indices are never given twice (a deleted type's stays unused).
inline bool Object_TableFull() { return Object_Count >= int32_t(OBJECT_LOAD_LIMIT); }
// A new empty object with index Object_Count; answers the index, or -1 when
// the table is full (Object_TableFull).
int32_t Object_Add();
// Enters a type made by the caller (its events loaded and prepared, its
// parent index set) under index Object_Count, as Object_Add enters a new
// one; answers the index. It is linked as a loaded game's types are: to
// its parent (a parent whose chain by index comes back to the new index is
// not taken: -1), and each type that already names the index, in the table
// now or not, to it. The type is the table's from the call on: when the
// table is full it is freed at once and the answer is -1.
int32_t Object_AddMade(CGameObject* object);
// Takes the object out of the table. Its instances stay, with their object
// index but no type; its children keep the parent index but not the pointer.
// While code runs it is destroyed only later, by Object_FreeRetired: its own
// event code may be running. Costs what the type holds (its instances, its
// descendants and theirs), not the size of the table or of the world.
void Object_Delete(int32_t index);
// Object_Delete with the event lists and collision pairs brought up to date
// (object_delete): the type leaves every list and pair, and each child's
// family the lists and pairs of what it had only through the type (its
// chain now ends at the missing index). Costs what the type and its
// children's families hold.
void Object_DeleteListed(int32_t index);
// Destroys the objects deleted while code ran, once no code runs.
void Object_FreeRetired();
// Enters an object in the table under an index (replacing one held there).
void Object_Enter(int32_t index, CGameObject* object);
// Links parent pointers. A cycle of parents is not linked at all: the answer
// is false and the callers report it.
bool Object_LinkParents();
int32_t Object_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
bool Object_Prepare();
void Object_FreeAll();
void Object_ClearAllInstanceLists();
void Object_BuildEventLists();
// Sets a type's parent: its index and its pointer (the type under that index,
// null when there is none) together, with the table's children by index
// and the instance lists (SetParentPointer). The only way a parent changes
// once the game runs, so the walks by index and by pointer meet the same
// types.
void Object_SetParent(CGameObject* object, int32_t parent);
// The number of types the table holds: every chain is at most this long.
int32_t Object_TypeCount();
// Whether the chain by index up from `from` (itself not included) reaches
// index, as the event lookup walks it. Costs the shorter of the chain above
// `from` and the family below index.
bool Object_ChainReaches(int32_t from, int32_t index);
// The types whose parent index is index (whether a type is under it or not).
void Object_ChildrenOf(int32_t index, std::vector<int32_t>& children);
// Index and the types whose chain by index passes through it, parents before
// children; with parentAt, each one's parent's position in the family (-1
// for index).
void Object_Family(int32_t index, std::vector<int32_t>& family, std::vector<int32_t>* parentAt = nullptr);
// object_set_parent of an existing type to an existing parent (the cycle
// refused before): the link, then the event lists, the collision pairs and
// what each type's chain has, changed for the type's family only, and only
// when what lies above the type changed. While the lists were left as they
// were, they are all made again (the lists made again at every link).
void Object_ReparentListed(int32_t index, int32_t parent);
// object_set_parent(index, -1): the link is cleared (index and pointer); the
// event lists and pairs are left as they are, so they may still hold the
// type's family under events it no longer finds (a pass finds no event
// for them). The next object_set_parent or object_event_clear makes them
// again; object_delete still takes the type out of every list and pair.
void Object_ClearParentListsLeft(int32_t index);
// Whether the lists were left as they are by a cleared parent.
bool Object_ListsLeft();
// object_add: Object_Add (or Object_AddMade of `made`) with the event lists,
// collision pairs and what each chain has brought up to date: the new
// type's, and those of the family of every type that names its index (its
// chain now passes the new type), as a rebuild would make them. While the
// lists are left as they were (a cleared parent), only what the new type
// brings is added. When the table is full: a runtime error that is not
// fatal, naming the limit, and -1 (`made` freed).
int32_t Object_AddListed(CGameObject* made = nullptr);
// The collision pass walks the pairs the array held when it began: while a
// hold lasts, the first change of the array keeps a copy of it as it was,
// which the holder walks on (a pass that changes nothing copies nothing).
void Object_HoldCollisionPairs();
void Object_ReleaseCollisionPairs();
// The pairs as they were when the outermost hold began (the array itself
// until it changes).
const SCollisionPair* Object_HeldCollisionPairs(int32_t& count);
// object_event_clear of an event the type has of its own: the event stays
// (clearing does nothing here), so the lists are made again only when they
// were left as they were.
void Object_EventClearListed(const CGameObject* object, int32_t type, int32_t subtype);
// Whether the parent chain by index from `object` (itself not included)
// reaches par, -1 (the end of every chain) included; bounded by the types
// there are (object_is_ancestor).
bool Object_IsAncestor(const CGameObject* object, int32_t par);
void Object_BuildCollisionPairs();
void Object_FreeEventLists();
// The key of (event type, subtype) in m_pFound.
constexpr uint32_t Object_EventKey(int32_t type, int32_t subtype) { return (uint32_t(type) << 24) | uint32_t(subtype); }
// Visits every object in table order.
template <typename F>
void Object_ForEach(F&& visit);
// The indices the table holds, ascending. Walks over every type go through
// it (or Object_ForEach), never over 0..Object_Count: the indices of deleted
// types are not used again, so that range grows with every object_add.
const std::vector<int32_t>& Object_Indices();

namespace object_table_detail {
struct SNode {
  SNode* prev;
  SNode* next;
  int32_t key;
  CGameObject* value;
};
struct SBucket {
  SNode* head;
  SNode* tail;
};
extern SBucket buckets[512];
}  // namespace object_table_detail

template <typename F>
void Object_ForEach(F&& visit) {
  for (auto& bucket : object_table_detail::buckets)
    for (auto* n = bucket.head; n; n = n->next)
      if (n->value) visit(n->value);
}
