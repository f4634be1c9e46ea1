// The object record, the object table (512 chained buckets keyed by index)
// and the per-object instance lists.
#include "world/object_types.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "interpreter/vm_frame.h"
#include "world/events.h"
#include "world/instance.h"
#include "foundation/test_settings.h"
#include "world/object_types_check.h"

int32_t Object_Count = 0;
bool Object_MarkedSprites = false;
uint32_t Object_EventGeneration = 1;

namespace object_table_detail {
SBucket buckets[512];
}

namespace {
int32_t g_entryCount = 0;
// The keys of the table, ascending (see Object_Indices), and beside each
// its node: a lookup is a search of this array, not a walk of a bucket's
// chain (a bucket holds one in 512 of the types there are).
std::vector<int32_t> g_indices;
std::vector<object_table_detail::SNode*> g_nodes;
// Deleted types leave a hole (a null node) under their key, taken out the
// next time the keys are walked (Object_Indices): a delete costs no move of
// the keys above it.
size_t g_holes = 0;
// The types of the table by the parent index they name: the children of an
// index as the event lookup finds them (by index, whether the parent is in
// the table now or not, whatever its pointer). A deleted type's children stay
// under its index: they still name it.
std::unordered_map<int32_t, std::vector<int32_t>> g_childrenOf;

void NameParent(int32_t parent, int32_t child) {
  if (parent >= 0) g_childrenOf[parent].push_back(child);
}

void UnnameParent(int32_t parent, int32_t child) {
  if (parent < 0) return;
  auto list = g_childrenOf.find(parent);
  if (list == g_childrenOf.end()) return;
  auto at = std::find(list->second.begin(), list->second.end(), child);
  if (at != list->second.end()) {
    *at = list->second.back();
    list->second.pop_back();
  }
  if (list->second.empty()) g_childrenOf.erase(list);
}
// Types taken out of the table while code ran: their event code may be the
// code running (their own event, a child's inherited one, a level further
// up the call chain), so they are destroyed once no code runs.
std::vector<CGameObject*> g_retired;

// Once a type leaves the table nothing may reach it through a pointer: its
// instances (wherever they are: active, deactivated, in a kept room, on the
// way out) stay, with their object index, but with no type, so no events and
// no type lists; an instance_change still to take one out of its lists drops
// that step; children keep their parent index but not the pointer. The
// ancestors' lists give up the instances they held through the type, as the
// chain no longer passes it. The type's own lists go with the type.
// The ancestors of a type through its parent pointer, nearest first; the
// pointers follow the indices (Object_SetParent), which form no cycle, and
// the walk is bounded by the types there are all the same.
template <typename F>
void ForEachAncestor(CGameObject* object, F&& visit) {
  const size_t types = g_indices.size();
  CGameObject* a = object ? object->m_pParent : nullptr;
  for (size_t steps = 0; a && steps < types; ++steps, a = a->m_pParent) visit(a);
}

// The instances of the type and its descendants leave the lists of the
// ancestors above `from` (the type's parent as it was). An instance of the
// type or of a child leaves each list in a step or two (its nodes in them
// come right after its few first ones); one further down leaves them all in
// one walk of its nodes, not a walk past its nodes below the type a list.
// A family with no instance has nothing in those lists: the chain above is
// not walked (a type moved deep in a long chain costs no walk of it).
void LeaveAncestors(CGameObject* object, CGameObject* from) {
  if (!from || !object->m_InstancesRecursive.head) return;
  std::vector<SLinkedList<CGameInstance>*> above{&from->m_InstancesRecursive};
  ForEachAncestor(from, [&](CGameObject* a) { above.push_back(&a->m_InstancesRecursive); });
  std::unordered_set<const SLinkedList<CGameInstance>*> leave;  // made at the first instance further down
  for (auto* n = object->m_InstancesRecursive.head; n; n = n->next) {
    CGameInstance* instance = n->item;
    const CGameObject* type = instance->m_pObject;
    if (type == object || (type && type->m_pParent == object)) {
      for (auto* list : above) list->Remove(instance);
      continue;
    }
    if (leave.empty()) leave.insert(above.begin(), above.end());
    SLinkedList<CGameInstance>::LeaveWhere(
        instance, [&](const SLinkedList<CGameInstance>* list) { return leave.count(list) != 0; });
  }
}

void Detach(CGameObject* object) {
  LeaveAncestors(object, object->m_pParent);
  object->LetGo();
}

// Destroys types taken out of the table. Each leaves its parent's list of
// children in one pass over each such list, not a search a type: a run of
// code may have deleted any number of children of one parent.
void DestroyRetired(const std::vector<CGameObject*>& retired) {
  std::unordered_set<CGameObject*> gone(retired.begin(), retired.end()), parents;
  for (CGameObject* object : retired)
    if (object->m_pParent) parents.insert(object->m_pParent);
  for (CGameObject* parent : parents) std::erase_if(parent->m_Children, [&](CGameObject* c) { return gone.count(c) != 0; });
  for (CGameObject* object : retired) object->m_pParent = nullptr;
  for (CGameObject* object : retired) delete object;
}

object_table_detail::SNode* FindNode(int32_t index) {
  if (index < 0) return nullptr;
  // The keys are distinct and ascending: an index sits at its own position
  // or below it, at its own in a table that lost no type.
  const size_t end = std::min(g_indices.size(), size_t(index) + 1);
  if (end == size_t(index) + 1 && g_indices[size_t(index)] == index) return g_nodes[size_t(index)];
  auto at = std::lower_bound(g_indices.begin(), g_indices.begin() + ptrdiff_t(end), index);
  return at != g_indices.begin() + ptrdiff_t(end) && *at == index ? g_nodes[size_t(at - g_indices.begin())] : nullptr;
}

void Insert(int32_t index, CGameObject* object) {
  Object_EventsChanged();
  if (object) NameParent(object->m_parentIndex, index);
  if (object_table_detail::SNode* n = FindNode(index)) {
    if (n->value) {
      UnnameParent(n->value->m_parentIndex, index);
      Detach(n->value);
    }
    delete n->value;
    n->value = object;
    return;
  }
  auto& bucket = object_table_detail::buckets[index & 511];
  auto* n = new object_table_detail::SNode{bucket.tail, nullptr, index, object};
  (bucket.tail ? bucket.tail->next : bucket.head) = n;
  bucket.tail = n;
  ++g_entryCount;
  // object_add enters the highest index yet: an append.
  if (g_indices.empty() || g_indices.back() < index) {
    g_indices.push_back(index);
    g_nodes.push_back(n);
  } else {
    auto at = std::lower_bound(g_indices.begin(), g_indices.end(), index);
    const ptrdiff_t position = at - g_indices.begin();
    if (*at == index) {  // the hole of a deleted type
      g_nodes[size_t(position)] = n;
      --g_holes;
    } else {
      g_nodes.insert(g_nodes.begin() + position, n);
      g_indices.insert(at, index);
    }
  }
}
}  // namespace

CGameObject::CGameObject(int32_t index) : m_index(index) { Clear(); }

CGameObject::~CGameObject() {
  Clear();
  // A type taken out of the table let them go then; the tables freed whole
  // (Object_FreeAll) let them go here.
  LetGo();
  std::free(m_pShapePoints);
}

void CGameObject::LetGo() {
  std::vector<CGameObject*> children;
  children.swap(m_Children);
  for (CGameObject* child : children) child->m_pParent = nullptr;
  // Its instances are listed in no type's lists; the nodes stay while code
  // that may walk them runs (the type is freed after).
  for (auto* n = m_Instances.head; n; n = n->next)
    if (n->item->m_listedIn == m_index) n->item->m_listedIn = -1;
  while (auto* n = m_Pointing.head) {
    CGameInstance* instance = n->item;
    if (instance->m_pObject == this) instance->PointAt(instance->m_pObject, nullptr);
    else if (instance->m_pExtras && instance->m_pExtras->previousObject == this)
      instance->PointAt(instance->m_pExtras->previousObject, nullptr);
    else m_Pointing.Remove(instance);  // not reached: each node stands for a pointer
  }
}

void CGameObject::SetParentPointer(CGameObject* parent) {
  if (parent == m_pParent) return;
  LeaveAncestors(this, m_pParent);
  if (parent)
    for (auto* n = m_InstancesRecursive.head; n; n = n->next) {
      parent->m_InstancesRecursive.Append(n->item);
      ForEachAncestor(parent, [&](CGameObject* a) { a->m_InstancesRecursive.Append(n->item); });
    }
  if (m_pParent) {
    auto& siblings = m_pParent->m_Children;
    auto at = std::find(siblings.begin(), siblings.end(), this);
    if (at != siblings.end()) {
      *at = siblings.back();
      siblings.pop_back();
    }
  }
  m_pParent = parent;
  if (parent) parent->m_Children.push_back(this);
}

void CGameObject::Clear() {
  Object_EventsChanged();
  m_flags = 0x12;
  m_spriteIndex = -1;
  m_depth = 0;
  m_parentIndex = -1;
  m_maskIndex = -1;
  SetParentPointer(nullptr);
  MemoryManager::Free(m_pName);
  m_pName = nullptr;
  for (SEventTable& table : m_events) {
    for (int32_t i = 0; i < table.count; ++i) delete table.entries[i];
    MemoryManager::Free(table.entries);
    table.entries = nullptr;
    table.count = 0;
  }
  ClearInstanceLists();
}

void CGameObject::SetName(const char* text) {
  MemoryManager::Free(m_pName);
  m_pName = nullptr;
  if (!text || !*text) return;
  size_t n = std::strlen(text) + 1;
  m_pName = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
  std::memcpy(m_pName, text, n);
}

void CGameObject::TakeName(char* text) {
  MemoryManager::Free(m_pName);
  m_pName = text;
}

CObjectEvent*& CGameObject::EventSlot(int32_t type, int32_t subtype) {
  Object_EventsChanged();
  SEventTable& table = m_events[type];
  if (subtype >= table.count) {
    auto* entries = static_cast<CObjectEvent**>(
        MemoryManager::Alloc(uint64_t(subtype + 1) * sizeof(CObjectEvent*), __FILE__, __LINE__, true));
    if (table.count) std::memcpy(entries, table.entries, size_t(table.count) * sizeof(CObjectEvent*));
    MemoryManager::Free(table.entries);
    table.entries = entries;
    table.count = subtype + 1;
  }
  return table.entries[subtype];
}

bool CGameObject::Compile() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    const SEventTable& table = m_events[type];
    for (int32_t subtype = 0; subtype < table.count; ++subtype) {
      CObjectEvent* event = table.entries[subtype];
      if (!event) continue;
      Current_Event_Type = type;
      Current_Event_Number = subtype;
      if (!event->Compile()) return false;
    }
  }
  return true;
}

void CGameObject::AddInstance(CGameInstance* instance) {
  m_Instances.Append(instance);
  m_InstancesRecursive.Append(instance);
  ForEachAncestor(this, [&](CGameObject* a) { a->m_InstancesRecursive.Append(instance); });
  if constexpr (kTestSettings) Object_TypesCheck("an instance joined its type");
}

void CGameObject::RemoveInstance(CGameInstance* instance) {
  m_Instances.Remove(instance);
  m_InstancesRecursive.Remove(instance);
  ForEachAncestor(this, [&](CGameObject* a) { a->m_InstancesRecursive.Remove(instance); });
  if constexpr (kTestSettings) Object_TypesCheck("an instance left its type");
}

void CGameObject::ClearInstanceLists() {
  for (auto* n = m_Instances.head; n; n = n->next)
    if (n->item->m_listedIn == m_index) n->item->m_listedIn = -1;
  m_Instances.Clear();
  m_InstancesRecursive.Clear();
}

bool CGameObject::IsDescendantOf(int32_t index) const {
  int32_t p = m_parentIndex;
  for (size_t steps = 0; p >= 0 && steps <= g_indices.size(); ++steps) {
    if (p == index) return true;
    CGameObject* parent = Object_Get(p);
    if (!parent) return false;
    p = parent->m_parentIndex;
  }
  return false;
}

void Object_Init() {
  Object_FreeAll();
}

CGameObject* Object_Get(int32_t index) {
  object_table_detail::SNode* n = FindNode(index);
  return n ? n->value : nullptr;
}

bool Object_Exists(int32_t index) { return Object_Get(index) != nullptr; }

bool Object_AnyHasEvent(int32_t type, int32_t subtype) {
  if (type == EVENT_COLLISION || type < 0 || type >= EVENT_TYPE_COUNT || subtype < 0) return true;
  // A type finds the event through its parents only when one of them has it
  // of its own: no chain is walked.
  for (const auto& bucket : object_table_detail::buckets)
    for (const object_table_detail::SNode* n = bucket.head; n; n = n->next)
      if (n->value && n->value->GetEvent(type, subtype)) return true;
  return false;
}

const char* Object_GetName(int32_t index) {
  CGameObject* o = Object_Get(index);
  return o && o->m_pName ? o->m_pName : "<undefined>";
}

int32_t Object_Find(const char* name) {
  if (!name) return -1;
  int32_t found = -1;
  for (auto& bucket : object_table_detail::buckets) {
    for (object_table_detail::SNode* n = bucket.head; n && found < 0; n = n->next)
      if (n->value && n->value->m_pName && std::strcmp(n->value->m_pName, name) == 0) found = n->key;
    if (found >= 0) break;
  }
  return found;
}

int32_t Object_Add() {
  if (Object_TableFull()) return -1;
  auto* o = new CGameObject(Object_Count);
  char name[32];
  std::snprintf(name, sizeof name, "__newobject%d", o->m_index);
  o->SetName(name);
  return Object_AddMade(o);
}

int32_t Object_AddMade(CGameObject* object) {
  if (Object_TableFull()) {
    delete object;
    return -1;
  }
  const int32_t index = object->m_index = Object_Count;
  const int32_t parent = object->m_parentIndex;
  if (parent == index || (parent >= 0 && Object_ChainReaches(parent, index))) object->m_parentIndex = -1;
  Insert(index, object);
  ++Object_Count;
  // Linked as the types of a loaded game are (Object_LinkParents): to its
  // parent, and every type that already names its index to it.
  object->SetParentPointer(Object_Get(object->m_parentIndex));
  auto named = g_childrenOf.find(index);
  if (named != g_childrenOf.end())
    for (int32_t child : named->second)
      if (CGameObject* c = Object_Get(child)) c->SetParentPointer(object);
  return index;
}

void Object_Enter(int32_t index, CGameObject* object) { Insert(index, object); }

void Object_Delete(int32_t index) {
  object_table_detail::SNode* n = FindNode(index);
  if (!n) return;
  Object_EventsChanged();
  if (n->value) {
    UnnameParent(n->value->m_parentIndex, index);
    Detach(n->value);
  }
  auto& bucket = object_table_detail::buckets[index & 511];
  (n->prev ? n->prev->next : bucket.head) = n->next;
  (n->next ? n->next->prev : bucket.tail) = n->prev;
  if (VMCurrentFrame) g_retired.push_back(n->value);
  else delete n->value;
  delete n;
  --g_entryCount;
  auto at = std::lower_bound(g_indices.begin(), g_indices.end(), index);
  if (at != g_indices.end() && *at == index) {
    g_nodes[size_t(at - g_indices.begin())] = nullptr;
    ++g_holes;
  }
}

const std::vector<int32_t>& Object_Indices() {
  if (g_holes > 0) {
    size_t kept = 0;
    for (size_t k = 0; k < g_indices.size(); ++k)
      if (g_nodes[k]) {
        g_indices[kept] = g_indices[k];
        g_nodes[kept++] = g_nodes[k];
      }
    g_indices.resize(kept);
    g_nodes.resize(kept);
    g_holes = 0;
  }
  return g_indices;
}

void Object_SetParent(CGameObject* object, int32_t parent) {
  if (parent < 0) parent = -1;
  if (object->m_parentIndex != parent) {
    const bool entered = Object_Get(object->m_index) == object;
    if (entered) UnnameParent(object->m_parentIndex, object->m_index);
    object->m_parentIndex = parent;
    if (entered) NameParent(parent, object->m_index);
    Object_EventsChanged();
  }
  object->SetParentPointer(Object_Get(parent));
}

int32_t Object_TypeCount() { return int32_t(g_indices.size() - g_holes); }

bool Object_IsAncestor(const CGameObject* object, int32_t par) {
  int32_t p = object->m_parentIndex;
  for (size_t steps = 0; steps <= g_indices.size(); ++steps) {
    if (p == par) return true;
    const CGameObject* parent = Object_Get(p);
    if (!parent) return false;
    p = parent->m_parentIndex;
  }
  return false;
}

void Object_ChildrenOf(int32_t index, std::vector<int32_t>& children) {
  auto found = g_childrenOf.find(index);
  if (found == g_childrenOf.end()) children.clear();
  else children = found->second;
}

void Object_Family(int32_t index, std::vector<int32_t>& family, std::vector<int32_t>* parentAt) {
  family.assign(1, index);
  if (parentAt) parentAt->assign(1, -1);
  // Bounded by the types there are: no chain by index comes back to a type
  // (cycles are refused where parents are set).
  for (size_t k = 0; k < family.size() && family.size() <= g_indices.size() + 1; ++k) {
    auto children = g_childrenOf.find(family[k]);
    if (children == g_childrenOf.end()) continue;
    for (int32_t child : children->second) {
      family.push_back(child);
      if (parentAt) parentAt->push_back(int32_t(k));
    }
  }
}

bool Object_ChainReaches(int32_t from, int32_t index) {
  // Up from `from` and down from `index` by turns: the shorter walk ends
  // first, so a link made at the end of a long chain, or at the top of a
  // large family, costs what is short. Both go by pointer past the first
  // step down (index and pointer agree for the types of the table; index
  // itself may be missing: its children are those that name it).
  const CGameObject* const start = Object_Get(from);
  if (!start) return false;
  const CGameObject* up = start;
  // Kept from call to call: a walk down a large family neither allocates
  // nor copies as it grows.
  static std::vector<const CGameObject*> below;
  below.clear();
  auto named = g_childrenOf.find(index);
  if (named != g_childrenOf.end())
    for (int32_t child : named->second) {
      if (child == from) return true;
      if (const CGameObject* c = Object_Get(child)) below.push_back(c);
    }
  size_t next = 0;
  for (size_t steps = 0; up && steps <= g_indices.size() + 1; ++steps) {
    const int32_t p = up->m_parentIndex;
    if (p == index) return true;
    if (p < 0) return false;
    up = up->m_pParent;
    if (next >= below.size()) return false;
    for (const CGameObject* child : below[next++]->m_Children) {
      if (child == start) return true;
      below.push_back(child);
    }
  }
  return false;
}

void Object_FreeRetired() {
  if (VMCurrentFrame || g_retired.empty()) return;
  std::vector<CGameObject*> retired;
  retired.swap(g_retired);
  DestroyRetired(retired);
}

// A chain that comes back to an object it passed is a cycle; it is refused
// before any pointer is linked, so no walk can go round for ever.
bool Object_LinkParents() {
  Object_EventsChanged();
  // Each chain is followed until it meets an object already known to end
  // well (state 2) or one on the chain being followed (state 1: a cycle), so
  // every object is passed once.
  std::vector<uint8_t> state(size_t(std::max(Object_Count, 0)), 0);
  std::vector<int32_t> chain;
  bool cycle = false;
  Object_ForEach([&](CGameObject* o) {
    if (cycle) return;
    chain.clear();
    int32_t at = o->m_index;
    CGameObject* object = o;
    for (int32_t steps = 0; object; ++steps) {
      if (at >= 0 && at < Object_Count) {
        if (state[size_t(at)] == 2) break;
        if (state[size_t(at)] == 1) {
          cycle = true;
          break;
        }
        state[size_t(at)] = 1;
        chain.push_back(at);
      }
      int32_t p = object->m_parentIndex;
      if (p < 0 || p > 99999) break;
      object = Object_Get(p);
      at = p;
      if (steps > Object_Count) {  // bounds chains through indexes outside the table
        cycle = true;
        break;
      }
    }
    for (int32_t index : chain) state[size_t(index)] = 2;
  });
  if (cycle) return false;
  // Index and pointer agree: a parent index that names no type leaves none.
  Object_ForEach([](CGameObject* o) { o->SetParentPointer(Object_Get(o->m_parentIndex)); });
  return true;
}

bool Object_Prepare() {
  ReleaseConsole->Output("Preparing %d objects:\n", Object_Count);
  bool ok = true;
  Object_ForEach([&](CGameObject* o) {
    if (!ok) return;
    ReleaseConsole->Output("\tObjects %d: %s\n", o->m_index, o->m_pName ? o->m_pName : "");
    Current_Event_Object = o->m_index;
    ok = o->Compile();
  });
  if (!ok) return false;
  return Object_LinkParents();
}

void Object_FreeAll() {
  Object_EventsChanged();
  std::vector<CGameObject*> retired;
  retired.swap(g_retired);
  DestroyRetired(retired);
  for (auto& bucket : object_table_detail::buckets) {
    while (object_table_detail::SNode* n = bucket.head) {
      bucket.head = n->next;
      delete n->value;
      delete n;
    }
    bucket.tail = nullptr;
  }
  g_entryCount = 0;
  g_indices.clear();
  g_nodes.clear();
  g_holes = 0;
  g_childrenOf.clear();
  Object_Count = 0;
}

void Object_ClearAllInstanceLists() {
  Object_ForEach([](CGameObject* o) { o->ClearInstanceLists(); });
}
