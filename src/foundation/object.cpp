/*
 * Gives runtime objects their storage, their index in the object table and their marking. Alloc
 * reuses a pooled object or makes one, sets up its cells and enters it in the table; Free takes it
 * out, then pools it or, for a function, destroys it. Named access turns a name into a variable id
 * and the id into a cell, in the slot array if there is one, else in the property map. Marking
 * follows references from a given object and sets one bit per table index. GC_CollectionStamp must
 * rise before each collection, or objects already stamped are skipped.
 */
#include "foundation/object.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/object_serials.h"
#include "foundation/variable_names.h"

SObjectTable ObjectTable;
CObjectBase* ObjectPool = nullptr;
bool ObjectBase_DisposeCalls = true;
void (*ObjectBase_PatternRelease)(void* pattern) = nullptr;
uint32_t GC_CollectionStamp = 0;
bool GC_ForceMark = true;
SIdMap IdMaps[4];

namespace {

constexpr uint32_t kInitialTableCapacity = 128;
// Constant-initialised, so hooks registered during static start-up stay.
constinit SObjectRuntimeHooks g_runtimeHooks = {};

// Frees what the cell owns but leaves its fields as they were, so the cell must be overwritten
// before anything reads it again.
void ReleaseCell(SValue& cell) {
  if (SValue_NeedsRelease(cell)) SValue_Free(cell);
}

// Null slots are accepted because Alloc also calls this for objects without a slot array.
void WriteDefaultKind(SValue* slots, uint32_t n, uint32_t kind) {
  if (!slots || kind == VALUE_UNDEFINED) return;
  for (uint32_t i = 0; i < n; ++i) slots[i].kind = kind;
}

SValue* AllocSlots(uint32_t n) {
  return static_cast<SValue*>(MemoryManager::Alloc(uint64_t(n) * sizeof(SValue), __FILE__, __LINE__, true));
}

}  // namespace

// ---------------------------------------------------------------- the table

namespace {
// Each table index's serial, beside the table (its entries never move).
std::vector<uint64_t> g_serials;
uint64_t g_made = 0;
}  // namespace

uint64_t ObjectTable_Made() { return g_made; }
// The serial of the last object entered at this index, kept after that object leaves; 0 means the
// index was never used, as serials start at 1.
uint64_t ObjectTable_SerialAt(uint32_t index) { return index < g_serials.size() ? g_serials[index] : 0; }

void ObjectTable_Enter(CObjectBase* object) {
  SObjectTable& t = ObjectTable;
  if (!t.entries || t.count >= t.capacity) {
    uint32_t old = t.entries ? t.capacity : 0;
    // Grows by half: 128, 192, 288 entries. The added entries must be nulled below, since null is
    // what marks an entry as free.
    uint32_t capacity = t.entries ? t.capacity * 3 / 2 : kInitialTableCapacity;
    t.entries = static_cast<CObjectBase**>(
        MemoryManager::ReAlloc(t.entries, uint64_t(capacity) * sizeof(CObjectBase*), __FILE__, __LINE__));
    for (uint32_t i = old; i < capacity; ++i) t.entries[i] = nullptr;
    t.capacity = capacity;
    if (t.hint >= capacity) t.hint = 0;
  }
  // (Grown before the object is entered: a refusal leaves it outside.)
  if (g_serials.size() < t.capacity) g_serials.resize(t.capacity);
  // No entry below the hint is free: Enter moves the hint only past occupied entries, and Leave
  // lowers it to a freed one. The lowest free index is therefore reused first. With the hint at
  // 20, freeing 9 and then 5 puts it at 5; the next two objects get 5 and 9.
  for (uint32_t n = 0, i = t.hint; n < t.capacity; ++n, i = (i + 1 == t.capacity) ? 0 : i + 1) {
    if (t.entries[i] == nullptr) {
      t.entries[i] = object;
      t.hint = i;
      ++t.count;
      object->m_tableIndex = int32_t(i);
      g_serials[i] = ++g_made;
      return;
    }
  }
}

void ObjectTable_Leave(CObjectBase* object) {
  SObjectTable& t = ObjectTable;
  int32_t index = object->m_tableIndex;
  // The entry must still be this object, so a second call, or one for an object that was never
  // entered, changes neither the table nor the count.
  if (index < 0 || uint32_t(index) >= t.capacity || t.entries[index] != object) return;
  t.entries[index] = nullptr;
  if (uint32_t(index) < t.hint) t.hint = uint32_t(index);
  --t.count;
}

// ---------------------------------------------------------------- life cycle

CObjectBase::CObjectBase(uint32_t n, uint32_t defaultKind)
    : m_slotCount(n),
      m_defaultKind(defaultKind),
      m_markStamp(GC_CollectionStamp),
      m_creationStamp(GC_CollectionStamp) {}

// Does not touch the table: an entered object has to leave it before it is deleted, or its entry
// would dangle. The prototype is only a link and is not released.
CObjectBase::~CObjectBase() {
  ReleasePropertyMap();
  ReleaseSlots();
  ReleasePattern();
  m_pPrototype = nullptr;
  m_slotCount = 0;
}

CObjectBase* CObjectBase::Alloc(uint32_t n, uint32_t defaultKind, bool withSlots) {
  CObjectBase* object = ObjectPool;
  const bool pooled = object != nullptr;
  if (pooled) {
    ObjectPool = object->m_pScopeLink;
    object->m_pScopeLink = nullptr;
  } else {
    object = new CObjectBase(n, defaultKind);
  }
  // A request refused from here on (the slots, the table's growth) leaves
  // the object as the pool keeps its objects, back in the pool.
  try {
    if (pooled) {
      // A pooled object comes back from Free with no slots and a capacity of 0, so a request for
      // one or more slots allocates here.
      if (withSlots && object->m_slotCapacity < n) {
        object->m_slots = static_cast<SValue*>(
            MemoryManager::ReAlloc(object->m_slots, uint64_t(n) * sizeof(SValue), __FILE__, __LINE__));
        object->m_slotCapacity = n;
      }
      object->m_slotCount = n;
      object->m_defaultKind = defaultKind;
      object->m_kind = OBJECT_KIND_PLAIN;
      WriteDefaultKind(object->m_slots, n, defaultKind);
    }
    if (withSlots && !object->m_slots) {
      // With n at 0 no array is made even when slots were asked for; such an object keeps its
      // cells in the property map, and Free treats it as one without slots.
      object->m_slots = n ? AllocSlots(n) : nullptr;
      object->m_slotCapacity = n;
      WriteDefaultKind(object->m_slots, n, defaultKind);
    }
    ObjectTable_Enter(object);
  } catch (...) {
    object->ReleaseSlots();
    object->m_pScopeLink = ObjectPool;
    ObjectPool = object;
    throw;
  }
  object->m_generation = 0;
  object->m_creationStamp = GC_CollectionStamp;
  return object;
}

void ObjectBase_SetRuntimeHooks(const SObjectRuntimeHooks& hooks) { g_runtimeHooks = hooks; }

const SObjectRuntimeHooks& ObjectBase_RuntimeHooks() { return g_runtimeHooks; }

// Uses the same conditions as Free, so the two must be changed together.
bool ObjectBase_WillDispose(CObjectBase* object) {
  return object->m_kind == OBJECT_KIND_PLAIN && !object->m_slots && ObjectBase_DisposeCalls &&
         g_runtimeHooks.hasDispose && g_runtimeHooks.hasDispose(object);
}

void CObjectBase::Free(CObjectBase* object) {
  ObjectTable_Leave(object);
  // The pool hands out plain objects of the base type, so the larger function objects cannot go
  // into it.
  if (object->m_kind == OBJECT_KIND_FUNCTION) {
    DeletingDtor(object);
    return;
  }
  object->m_tableIndex = -1;
  object->m_generation = 0;
  // Runs before Clear so that the method still finds the object's properties. The object is not
  // yet in the pool either, so an Alloc made during the call cannot hand it out.
  if (object->m_kind == OBJECT_KIND_PLAIN && !object->m_slots && ObjectBase_DisposeCalls) {
    if (g_runtimeHooks.dispose) g_runtimeHooks.dispose(object);
  }
  object->m_pClassName = nullptr;
  object->m_pPrototype = nullptr;
  object->m_pOperations = nullptr;
  object->m_flags = OBJECT_FLAG_EXTENSIBLE;
  object->Clear();
  // From here the scope link belongs to the pool; Clear leaves that field alone, and Alloc nulls
  // it when the object is taken out.
  object->m_pScopeLink = ObjectPool;
  ObjectPool = object;
}

void CObjectBase::FreePool() {
  while (CObjectBase* object = ObjectPool) {
    ObjectPool = object->m_pScopeLink;
    object->m_pScopeLink = nullptr;
    DeletingDtor(object);
  }
}

void CObjectBase::ReleaseSlots() {
  if (m_slots) {
    // Only the counted cells are released; those between the count and the capacity have been set
    // up but never handed out.
    for (uint32_t i = 0; i < m_slotCount; ++i) {
      ReleaseCell(m_slots[i]);
      m_slots[i] = SValue_MakeUndefined();
    }
    MemoryManager::Free(m_slots);
  }
  m_slots = nullptr;
  m_slotCapacity = 0;
  m_slotCount = 0;
}

void CObjectBase::ReleasePattern() {
  if (m_pPattern && ObjectBase_PatternRelease) ObjectBase_PatternRelease(m_pPattern);
  m_pPattern = nullptr;
}

void CObjectBase::Clear() {
  ReleaseSlots();
  ReleasePropertyMap();
  ReleasePattern();
  m_pPrototype = nullptr;
}

CFunctionObject::CFunctionObject(uint32_t n, uint32_t defaultKind) : CObjectBase(n, defaultKind) {
  m_kind = OBJECT_KIND_FUNCTION;
  m_scope = SValue{};
  m_scope.kind = VALUE_UNSET;
  m_boundThis = SValue{};
  m_boundThis.kind = VALUE_UNSET;
  // A function enters itself, unlike objects from Alloc, so its maker must not enter it again:
  // Leave would clear only the last index. It comes last, once the kind and both values are set.
  ObjectTable_Enter(this);
}

// ---------------------------------------------------------------- named access

SValue* CObjectBase::CellFor(int32_t id) {
  // With a slot array the id must not be negative. Id 9 in an array of 8 cells needs 10, so the
  // array grows and the count becomes 10. Growth may move the array, so a returned cell pointer
  // holds only until the next growth.
  if (!m_slots) return GetOrAddMapValue(id);
  uint32_t needed = uint32_t(id) + 1;
  if (needed > m_slotCapacity) GrowSlots(needed);
  if (needed > m_slotCount) m_slotCount = needed;
  return &m_slots[id];
}

void CObjectBase::GrowSlots(uint32_t needed) {
  if (needed <= m_slotCapacity) return;
  if (MemoryManager::Capacity(m_slots) < uint64_t(needed) * sizeof(SValue)) {
    // With 100 cells and 101 needed, room is 150. The capacity still becomes 101, and later calls
    // up to 150 find the block large enough and only set up the new cells.
    const uint64_t room = std::max<uint64_t>(needed, uint64_t(m_slotCapacity) + m_slotCapacity / 2);
    m_slots = static_cast<SValue*>(MemoryManager::ReAlloc(m_slots, room * sizeof(SValue), __FILE__, __LINE__));
  }
  // Starts at the old capacity because the cells past it have never been written, even when the
  // block already had room for them.
  for (uint32_t i = m_slotCapacity; i < needed; ++i) {
    m_slots[i] = SValue{};
    m_slots[i].kind = m_defaultKind;
  }
  m_slotCapacity = needed;
}

// A lookup can change the object: if the name has an id past the slot count, CellFor extends the
// slots to cover it. A non-null answer does not show that the object held the variable before.
SValue* CObjectBase::FindSlotByName(const char* name) {
  int32_t id = Code_Variable_FindSlot(this, name);
  return id < 0 ? nullptr : CellFor(id);
}

SValue* CObjectBase::GetSlotByName(const char* name) {
  return CellFor(Code_Variable_FindOrAddSlot(this, name));
}

// On an object that is not extensible even an existing property stays as it is. Otherwise the old
// value is already released on return, so the caller must store a new one at once.
SValue* CObjectBase::SetterCell(const char* name) {
  if (!IsExtensible()) return nullptr;
  SValue* cell = CellFor(Code_Variable_FindOrAddSlot(this, name));
  ReleaseCell(*cell);
  return cell;
}

void CObjectBase::AddObjectProperty(const char* name, CObjectBase* value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    cell->pObj = value;
    cell->kind = VALUE_OBJECT;
    cell->flags = flags;
    // Visit passes over objects of a high generation, so a reference stored in one has to be
    // reported to the collector here.
    GC_WriteBarrier(this, value);
  }
}

void CObjectBase::AddBoolProperty(const char* name, bool value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    cell->val = value ? 1.0 : 0.0;
    cell->kind = VALUE_BOOL;
    cell->flags = flags;
  }
}

void CObjectBase::AddIntProperty(const char* name, int64_t value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 is stored as 9007199254740992.
    cell->val = double(value);
    cell->kind = VALUE_REAL;
    cell->flags = flags;
  }
}

void CObjectBase::AddRealProperty(const char* name, double value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    cell->val = value;
    cell->kind = VALUE_REAL;
    cell->flags = flags;
  }
}

void CObjectBase::AddStringProperty(const char* name, const char* value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    *cell = SValue_MakeUndefined();
    // The cell was reset first so that its released content is not taken for a live value. The
    // text passed in must not be the string this property held, which is gone by now.
    SValue_InitString(*cell, value);
    cell->flags = flags;
  }
}

void CObjectBase::AddPtrProperty(const char* name, void* value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    cell->ptr = value;
    cell->kind = VALUE_PTR;
    cell->flags = flags;
  }
}

void CObjectBase::AddValueProperty(const char* name, const SValue& value, uint32_t flags) {
  if (SValue* cell = SetterCell(name)) {
    *cell = SValue_MakeUndefined();
    // The source must not be a cell of this same object: its content may have been released, or
    // the slot array moved, before it is read here.
    SValue_Copy(*cell, value);
    cell->flags = flags;
  }
}

// ---------------------------------------------------------------- mark pass

namespace {

// Objects still to visit; pushed in reverse so that they are visited in the
// order ObjectBase_ForEachReference lists them (depth first, as a recursive walk).
std::vector<CObjectBase*> g_markStack;

void Visit(CObjectBase* object, uint32_t* bitmap, int32_t bitCount, std::vector<CObjectBase*>& stack) {
  if (!GC_ForceMark && object->m_generation > GC_GENERATION_LIMIT) return;
  // The stamp is set before the references are pushed, which ends cycles; an object pushed several
  // times is handled only at its first pop.
  if (object->m_markStamp >= GC_CollectionStamp) return;
  object->m_markStamp = GC_CollectionStamp;
  int32_t index = object->m_tableIndex;
  // Index 70 sets bit 6 of word 2. An object outside the bitmap gets no bit, but its references
  // are still followed.
  if (index >= 0 && index < bitCount) bitmap[index / 32] |= 1u << (index & 31);

  size_t first = stack.size();
  ObjectBase_ForEachReference(object, [&](CObjectBase* reached) { stack.push_back(reached); });
  // References A, B, C are turned into C, B, A, so that A is popped first.
  std::reverse(stack.begin() + ptrdiff_t(first), stack.end());
}

}  // namespace

void GC_MarkObject(CObjectBase* object, uint32_t* bitmap, int32_t bitCount) {
  if (!object) return;
  std::vector<CObjectBase*>& stack = g_markStack;
  size_t base = stack.size();
  stack.push_back(object);
  // Stops at the height found on entry, so entries already on the shared stack are left to whoever
  // pushed them. The explicit stack keeps long chains from using up the call stack.
  while (stack.size() > base) {
    CObjectBase* next = stack.back();
    stack.pop_back();
    Visit(next, bitmap, bitCount, stack);
  }
  // Only the first call with a real object ignores generations; a null object returns earlier and
  // leaves the flag set.
  GC_ForceMark = false;
}

void GC_MarkValue(const SValue* value, uint32_t* bitmap, int32_t bitCount) {
  uint32_t kind = SValue_Kind(*value);
  if (value->pObj && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)) GC_MarkObject(value->pObj, bitmap, bitCount);
}

CObjectBase* GC_FindFreedReference(const uint32_t* bitmap, uint32_t bitCount, CObjectBase** freed) {
  const SObjectTable& t = ObjectTable;
  // The entry is compared with the object itself, because an index alone may since have gone to
  // another object. Pooled objects fail at once with index -1.
  auto inTable = [&](const CObjectBase* o) {
    return o->m_tableIndex >= 0 && uint32_t(o->m_tableIndex) < t.capacity && t.entries[o->m_tableIndex] == o;
  };
  const uint32_t n = bitCount < t.capacity ? bitCount : t.capacity;
  for (uint32_t word = 0; word * 32 < n; ++word) {
    // Each step clears the lowest set bit: 10100 in binary gives bits 2 and 4.
    for (uint32_t bits = bitmap[word]; bits; bits &= bits - 1) {
      const uint32_t i = word * 32 + uint32_t(__builtin_ctz(bits));
      // The last word can reach past n: with n at 40, word 1 covers 32 to 63, and bits from 40 up
      // are ignored.
      CObjectBase* holder = i < n ? t.entries[i] : nullptr;
      if (!holder) continue;
      CObjectBase* bad = nullptr;
      ObjectBase_ForEachReference(holder, [&](CObjectBase* reached) {
        // The walk cannot be stopped early, so the first bad reference is kept and later ones are
        // ignored.
        if (!bad && !inTable(reached)) bad = reached;
      });
      if (bad) {
        if (freed) *freed = bad;
        return holder;
      }
    }
  }
  // The freed output is not written in this case, so callers must test the returned holder first.
  return nullptr;
}

// ---------------------------------------------------------------- id maps

void IdMap_Clear(SIdMap& record) {
  // Restores the initial values declared in SIdMap, so a default changed there must be changed
  // here too. The data pointer is dropped without being freed.
  record.map.Clear();
  record.m_counter = 0;
  record.m_lowest = 0x7FFFFFFF;
  record.m_first = -1;
  record.m_last = -1;
  record.m_pending = 0;
  record.m_total = 0;
  record.m_scale = 4096.0f;
  record.m_pData = nullptr;
  record.m_extra = 0;
}
