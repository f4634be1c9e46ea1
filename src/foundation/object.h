// CObjectBase: the runtime object behind instances, script objects, accessor
// and function objects; the object table; the mark pass of the collector.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"
#include "foundation/gc_hooks.h"
#include "foundation/hash_map.h"
#include "foundation/property_map.h"
#include "foundation/value.h"

class CScript;

enum ObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_FUNCTION = 3,
};

constexpr uint32_t OBJECT_FLAG_EXTENSIBLE = 1;
// A locals object that a function value made in its call holds as its
// scope: the call that made it leaves it to the collector.
constexpr uint32_t OBJECT_FLAG_LOCALS_KEPT = 2;

// Property lookup hook of the script object runtime: (object, value out, name).
using TGetOwnHook = void (*)(CObjectBase* object, SValue* out, const char* name);
// Delete hook: (object, bool out, name, strict).
using TDeleteHook = void (*)(CObjectBase* object, SValue* out, const char* name, bool strict);
// Put (define) hook: (object, name, value with its attribute flags, strict):
// 1 accepted; refused: 2 in strict mode, else 0.
using TPutHook = int (*)(CObjectBase* object, const char* name, const SValue& value, bool strict);

// An object's property operations; a null one is the prototype chain's.
struct SObjectOperations {
  TGetOwnHook getOwn;
  TDeleteHook deleteOwn;
  TPutHook put;
};

class CObjectBase {
 public:
  virtual ~CObjectBase();
  // The cell of a variable id; the base keeps cells in the property map.
  virtual SValue* GetVarRef(int32_t id);
  CObjectBase(const CObjectBase&) = delete;
  CObjectBase& operator=(const CObjectBase&) = delete;

  // Takes a pooled object or makes one, gives it n slots (a slot array only
  // with withSlots) and enters it in ObjectTable.
  static CObjectBase* Alloc(uint32_t n, uint32_t defaultKind, bool withSlots);
  // Leaves the table; function objects are destroyed, others pooled (after
  // their "dispose" method, where a plain object without slots has one).
  static void Free(CObjectBase* object);
  static void FreePool();
  static void DeletingDtor(CObjectBase* object) { delete object; }

  // Releases slots, property cells and map, pattern data and the prototype link.
  void Clear();
  bool IsExtensible() const { return (m_flags & OBJECT_FLAG_EXTENSIBLE) != 0; }

  SValue* GetOrAddMapValue(int32_t id);
  void CopyProperties(const CObjectBase* source);
  bool HasProperty(const char* name);

  // The cell of a named variable: null when the name has no variable id.
  SValue* FindSlotByName(const char* name);
  // The cell of a named variable, adding the name when it is new.
  SValue* GetSlotByName(const char* name);

  void AddObjectProperty(const char* name, CObjectBase* value, uint32_t flags);
  void AddBoolProperty(const char* name, bool value, uint32_t flags);
  void AddIntProperty(const char* name, int64_t value, uint32_t flags);
  void AddRealProperty(const char* name, double value, uint32_t flags);
  void AddStringProperty(const char* name, const char* value, uint32_t flags);
  void AddPtrProperty(const char* name, void* value, uint32_t flags);
  void AddValueProperty(const char* name, const SValue& value, uint32_t flags);

  // Makes the slot array cover needed cells (new cells unset, of the default
  // kind; the slot capacity becomes needed). The block is asked for half as
  // much again, so an object named one new variable at a time grows in
  // linear time: the memory manager keeps a block that already has room.
  void GrowSlots(uint32_t needed);

  // The fields are laid out without holes: an instance's block starts with
  // them, and every byte here is a byte of every instance.
  SValue* m_slots = nullptr;
  // The scope chain's link; in the pool of freed objects, the next pooled one.
  CObjectBase* m_pScopeLink = nullptr;
  CObjectBase* m_pPrototype = nullptr;
  // A regular expression's compiled pattern, owned (ObjectBase_PatternRelease frees it).
  void* m_pPattern = nullptr;
  uint32_t m_slotCount = 0;
  uint32_t m_flags = OBJECT_FLAG_EXTENSIBLE;
  // The cells m_slots holds: always 0 without a slot array (so one bound
  // check finds a cell), and for variables never above 0 with no slot in use.
  uint32_t m_slotCapacity = 0;
  uint32_t m_defaultKind = VALUE_UNSET;
  int32_t m_visitStamp = 0;
  uint32_t m_markStamp = 0;
  int32_t m_generation = 0;
  uint32_t m_creationStamp = 0;
  const char* m_pClassName = nullptr;
  int32_t m_tableIndex = -1;
  int32_t m_kind = OBJECT_KIND_PLAIN;
  // The property operations of the script object runtime (null: those of the
  // prototype chain, else the interpreter's plain access).
  const SObjectOperations* m_pOperations = nullptr;
  CPropertyMap* m_pPropertyMap = nullptr;

 protected:
  // A new object that is not yet in the table: n slots counted, no slot array.
  CObjectBase(uint32_t n, uint32_t defaultKind);

 private:
  void ReleaseSlots();
  void ReleasePropertyMap();
  void ReleasePattern();
  // The cell for a slot id: the slot array (grown to cover the id) or the map.
  SValue* CellFor(int32_t id);
  // The cell a typed setter writes: null when the object is not extensible.
  SValue* SetterCell(const char* name);
};

// A script or native function of the script object runtime.
class CFunctionObject : public CObjectBase {
 public:
  CFunctionObject(uint32_t n, uint32_t defaultKind);
  ~CFunctionObject() override = default;

  CScript* m_pScript = nullptr;
  TBuiltinHandler m_native = nullptr;
  SValue m_scope;
  SValue m_boundThis;
  TBuiltinHandler m_callHook = nullptr;
  TBuiltinHandler m_constructHook = nullptr;
  void* m_pExtra = nullptr;
};

// Every object reference an object holds, whatever its kind, in this one
// place: the mark pass (and so the collections at a step and at a catch)
// and the collector's check of the table all read it, so a reference a
// kind gains is added here once. visit(CObjectBase*) is called for each,
// in the order scope link, prototype, function scope, bound this, property
// cells, slots:
// - the scope link: the locals object of the function whose call made this
//   locals object (its function's scope value, so a closure of a closure
//   reaches every enclosing function's locals), the namespace object from
//   the global object;
// - the prototype (Object.create, wrappers, instances of a constructor);
// - a function's scope value (the locals it closes over) and bound this;
// - every property cell (bound arguments, an accessor's getter and setter,
//   an array's or arguments object's element store, a wrapper's value, a
//   function's prototype) and every slot (locals, instance variables,
//   element stores, the arguments object in a locals object's cell 0).
// (An object in the pool of freed ones is never asked: its link is the pool's.)
template <typename Visit>
void ObjectBase_ForEachReference(const CObjectBase* object, Visit&& visit) {
  auto value = [&](const SValue& v) {
    const uint32_t kind = SValue_Kind(v);
    if (v.pObj && (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR)) visit(v.pObj);
  };
  if (object->m_pScopeLink) visit(object->m_pScopeLink);
  if (object->m_pPrototype) visit(object->m_pPrototype);
  if (object->m_kind == OBJECT_KIND_FUNCTION) {
    const auto* function = static_cast<const CFunctionObject*>(object);
    value(function->m_scope);
    value(function->m_boundThis);
  }
  if (object->m_pPropertyMap) object->m_pPropertyMap->ForEach([&](const CPropertyMap::Element& e) { value(*e.v); });
  if (object->m_slots) {
    for (uint32_t i = 0; i < object->m_slotCount; ++i) value(object->m_slots[i]);
  }
}

// Every live object, by table index; the index is its bit in the mark bitmap.
struct SObjectTable {
  CObjectBase** entries = nullptr;
  uint32_t capacity = 0;
  uint32_t count = 0;
  uint32_t hint = 0;
};
extern SObjectTable ObjectTable;
// Enters an object (first free entry from the hint; grows by half when full).
void ObjectTable_Enter(CObjectBase* object);
// Takes an object's entry out of the table.
void ObjectTable_Leave(CObjectBase* object);

// Head of the pool of freed plain objects (linked through m_pScopeLink).
extern CObjectBase* ObjectPool;
// Cleared while every object is freed at shutdown: no "dispose" calls then.
extern bool ObjectBase_DisposeCalls;
// Releases a compiled regular expression (m_pPattern); installed by the
// script object runtime, which makes them.
extern void (*ObjectBase_PatternRelease)(void* pattern);

// What values and the object base ask of the script object runtime, which registers them.
struct SObjectRuntimeHooks {
  // An object's text for SValue_AppendText (Object_ToStringForText); unset: false, nothing appended.
  bool (*toText)(CObjectBase* object, uint32_t walkStart, uint32_t callCounter, SValue& text);
  // The number an object value stands for, into out (preset to NaN); unset: out stays NaN.
  int (*toNumber)(SValue& out, const SValue& value);
  // Calls the "dispose" method of a plain object being pooled, when it has one; unset: nothing.
  void (*dispose)(CObjectBase* object);
  // Whether the object has a callable "dispose" method (runs no script); unset: false.
  bool (*hasDispose)(CObjectBase* object);
};
void ObjectBase_SetRuntimeHooks(const SObjectRuntimeHooks& hooks);
const SObjectRuntimeHooks& ObjectBase_RuntimeHooks();
// Whether Free would call the object's "dispose" method: a plain object
// without slots that has a callable one, while dispose calls are on.
bool ObjectBase_WillDispose(CObjectBase* object);

// The collector's stamp: every collection increments it before marking.
extern uint32_t GC_CollectionStamp;
// Set at start: the first mark call visits objects of every generation.
extern bool GC_ForceMark;
constexpr int32_t GC_GENERATION_LIMIT = 4;

void GC_MarkValue(const SValue* value, uint32_t* bitmap, int32_t bitCount);
void GC_MarkObject(CObjectBase* object, uint32_t* bitmap, int32_t bitCount);
// The collector's check: every reference held (as ObjectBase_ForEachReference
// lists them) by a table object whose bit is set in bitmap (bitCount bits,
// one per table index) is to an object in the table. Answers the first
// holder found with one to an object that is not (freed, pooled), with that
// object in *freed; null when every reference is sound.
CObjectBase* GC_FindFreedReference(const uint32_t* bitmap, uint32_t bitCount, CObjectBase** freed);

// The collector's id maps and their counters.
struct SIdMap {
  CHashMap<SIntKeyTraits, int32_t> map{16};
  int32_t m_counter = 0;
  int32_t m_lowest = 0x7FFFFFFF;
  int32_t m_first = -1;
  int32_t m_last = -1;
  int32_t m_pending = 0;
  int64_t m_total = 0;
  float m_scale = 4096.0f;
  void* m_pData = nullptr;
  int32_t m_extra = 0;
};
extern SIdMap IdMaps[4];
void IdMap_Clear(SIdMap& record);

// Taken around releases of shared strings and arrays; no effect in this
// collector (GC_WriteBarrier, after a stored object reference, is in gc_hooks.h).
inline void RefLock_Enter() {}
inline void RefLock_Leave() {}
