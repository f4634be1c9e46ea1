// Scoped variable access: reads and writes of a variable id on one
// instance, on every instance of a target, on the global object and along
// the object runtime's scope chain.
#include <cstring>
#include <type_traits>

#include "foundation/builtins.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/value_saved.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/object_ops.h"
#include "interpreter/value_objects.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"

namespace {

constexpr uint32_t FLAGS_NEW_VARIABLE = 7;
constexpr uint32_t FLAG_CONFIGURABLE = 2;
constexpr uint32_t FLAG_WRITABLE = 4;
constexpr uint32_t FLAGS_ATTRIBUTES = 7;

// The target hooks, each member set (the defaults stand for a game without instances).
void VisitNone(int32_t, TTargetVisitor, void*) {}
CGameInstance* FindNone(int32_t) { return nullptr; }
int32_t ObjectOfNone(const CGameInstance*) { return -1; }
const char* NameNone(int32_t) { return nullptr; }
SVariableTargetHooks g_targets{VisitNone, FindNone, ObjectOfNone, NameNone};

// Visits the live instances of target (see SVariableTargetHooks::visit);
// visit returns false to stop.
template <typename F>
void ForTargetInstances(int32_t target, F&& visit) {
  using TVisit = std::remove_reference_t<F>;
  g_targets.visit(
      target, [](CGameInstance* i, void* context) { return (*static_cast<TVisit*>(context))(i); }, &visit);
}

CGameInstance* FirstActive() {
  CGameInstance* first = nullptr;
  ForTargetInstances(-3, [&](CGameInstance* i) {
    first = i;
    return false;
  });
  return first;
}

// The name of an object index as the error texts give it: the type's name, or fallback.
const char* ObjectName(int32_t objectIndex, const char* fallback) {
  const char* name = g_targets.objectName(objectIndex);
  return name ? name : fallback;
}

bool IsAccessor(const SValue& cell) {
  return SValue_Kind(cell) == VALUE_OBJECT && cell.pObj && cell.pObj->m_kind == OBJECT_KIND_ACCESSOR;
}

// Whether a read of an object's cell needs the object's [[Get]]: the cell
// holds an accessor, or holds nothing and the object has prototypes.
bool NeedsGet(const CObjectBase* object, const SValue* cell) {
  if (!object) return false;
  if (!cell || SValue_Kind(*cell) == VALUE_UNSET) return object->m_pPrototype != nullptr;
  return IsAccessor(*cell);
}

// A variable read through self, other or an instance of an object-runtime
// game is the object's [[Get]], as a read by name (o.p) is: an accessor
// calls its getter, and a variable the object does not hold is looked for
// along its prototypes. Anything else is the cell's value.
bool ReadOn(CObjectBase* object, int32_t id, int32_t arrayIndex, SValue* result) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= Variable_BuiltIn_Count()) return false;
    return Variable_BuiltIn_Table[id].getter(Variable_InstanceOf(object), arrayIndex, result);
  }
  const int32_t slot = id - VARIABLE_SLOT_BASE;
  SValue* cell = Variable_Cell(object, slot);
  if (Game_ObjectRuntime && NeedsGet(object, cell) && Variable_GetMember(object, slot, arrayIndex, result))
    return true;
  if (!cell) return false;
  return SValue_GetElement(*result, *cell, arrayIndex);
}

// Whether a store into an object's own cell is a plain assignment, as the
// object's [[Put]] would make it: the cell holds a writable data property
// (a property holding undefined counts as absent: the object must take
// one), or is unset on an open object with no prototype.
bool PlainPut(const CObjectBase* object, const SValue& cell) {
  const uint32_t kind = SValue_Kind(cell);
  if (kind == VALUE_UNSET) return object->IsExtensible() && !object->m_pPrototype;
  if (kind == VALUE_UNDEFINED) return object->IsExtensible() && (cell.flags & FLAG_WRITABLE);
  return (cell.flags & FLAG_WRITABLE) && !IsAccessor(cell);
}

// A variable stored through self, other or an instance: in an object-runtime
// game the object's [[Put]], as a store by name (o.p = v) makes it, so an
// accessor's setter is called (its own or one inherited), and a read-only
// property or a closed object refuses without a word. Other games have no
// attributes: every store takes its variable, which stays ordinary.
bool WriteOn(CObjectBase* object, int32_t id, int32_t arrayIndex, const SValue* value) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= Variable_BuiltIn_Count() || !Variable_BuiltIn_Table[id].settable) return false;
    return Variable_BuiltIn_Table[id].setter(Variable_InstanceOf(object), arrayIndex, value);
  }
  const int32_t slot = id - VARIABLE_SLOT_BASE;
  SValue* cell = Variable_Cell(object, slot);
  if (!cell) return true;
  if (!Game_ObjectRuntime) {
    SValue_Assign(*cell, *value, arrayIndex);
    cell->flags |= FLAGS_NEW_VARIABLE;
    return true;
  }
  if (PlainPut(object, *cell)) {
    Variable_AssignCell(*cell, *value, arrayIndex);
    return true;
  }
  Variable_PutMember(object, slot, arrayIndex, *value);
  return true;
}

// Variable_AssignCell with the owner on the collector's owner stack.
void AssignTracked(CObjectBase* owner, SValue* cell, const SValue* value, int32_t arrayIndex) {
  CGCOwnerHold hold(owner);
  Variable_AssignCell(*cell, *value, arrayIndex);
}

// A global or scope-chain name that names a built-in function reads as a
// function object bound to its handler.
bool FunctionFallback(const char* name, SValue* result) {
  int32_t index = -1;
  if (!name || !Code_Function_Find(name, index) || index < 0 || index >= FUNCTION_SCRIPT_BASE) return false;
  CObjectBase* function = SValue_NewFunctionObject(*result);
  static_cast<CFunctionObject*>(function)->m_native = Code_Function_Table[index]->handler;
  return true;
}

}  // namespace

void Variable_SetTargetHooks(const SVariableTargetHooks& hooks) {
  g_targets.visit = hooks.visit ? hooks.visit : VisitNone;
  g_targets.find = hooks.find ? hooks.find : FindNone;
  g_targets.objectOf = hooks.objectOf ? hooks.objectOf : ObjectOfNone;
  g_targets.objectName = hooks.objectName ? hooks.objectName : NameNone;
}

void Variable_AssignCell(SValue& cell, const SValue& value, int32_t arrayIndex) {
  const uint32_t attributes = SValue_Kind(cell) == VALUE_UNSET ? FLAGS_NEW_VARIABLE : cell.flags & FLAGS_ATTRIBUTES;
  SValue_Assign(cell, value, arrayIndex);
  // The other bits of the flags word (a pointer's ownership) are the new value's.
  cell.flags = (cell.flags & ~FLAGS_ATTRIBUTES) | attributes;
}

void Variable_TakeSaved(SValue& cell, SValue& value) {
  SValue_MoveInto(cell, value);
  if (SValue_Kind(cell) != VALUE_UNSET) cell.flags = (cell.flags & ~FLAGS_ATTRIBUTES) | FLAGS_NEW_VARIABLE;
}

SValue* Variable_FindMemberCell(CObjectBase* object, int32_t slot) {
  for (CObjectBase* o = object; o; o = o->m_pPrototype) {
    SValue* cell = Variable_Cell(o, slot);
    if (cell && SValue_Kind(*cell) != VALUE_UNSET) return cell;
  }
  return nullptr;
}

bool Variable_GetMember(CObjectBase* object, int32_t slot, int32_t arrayIndex, SValue* result) {
  SValue* cell = Variable_FindMemberCell(object, slot);
  if (!cell) return false;
  if (!IsAccessor(*cell)) {
    SValue_GetElement(*result, *cell, arrayIndex);
    return true;
  }
  VM_ObjectOps.callGetter(object, result, cell);
  // An accessor without a getter (or one whose call threw) reads undefined.
  if (SValue_Kind(*result) == VALUE_UNSET) *result = SValue_MakeUndefined();
  return true;
}

void Variable_PutMember(CObjectBase* object, int32_t slot, int32_t arrayIndex, const SValue& value) {
  SValue* found = Variable_FindMemberCell(object, slot);
  if (found && IsAccessor(*found)) {
    VM_ObjectOps.callSetter(object, &value, found);
    return;
  }
  // A data property found on a prototype is not written there: a writable
  // one is shadowed by an own property of the object. One holding undefined
  // counts as absent: the object must take a new property.
  SValue* own = Variable_Cell(object, slot);
  if (!own) return;
  const bool takes = !found || SValue_Kind(*found) == VALUE_UNDEFINED
                         ? object->IsExtensible()
                         : (found->flags & FLAG_WRITABLE) && (found == own || object->IsExtensible());
  if (takes) AssignTracked(object, own, &value, arrayIndex);
}

SValue* Variable_Cell(CObjectBase* object, int32_t slot) {
  if (!object || object->m_slotCount == 0 || slot < 0) return nullptr;
  if (object->m_slots) return static_cast<uint32_t>(slot) < object->m_slotCapacity ? &object->m_slots[slot] : nullptr;
  return object->GetOrAddMapValue(slot);
}

bool Variable_GetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, SValue* result) {
  return ReadOn(Variable_ObjectOf(instance), id, arrayIndex, result);
}

bool Variable_SetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, const SValue* value) {
  return WriteOn(Variable_ObjectOf(instance), id, arrayIndex, value);
}

// The object forms of the two, for self and other that are plain objects.
bool Variable_GetValueOn(CObjectBase* object, int32_t id, int32_t arrayIndex, SValue* result) {
  return ReadOn(object, id, arrayIndex, result);
}
bool Variable_SetValueOn(CObjectBase* object, int32_t id, int32_t arrayIndex, const SValue* value) {
  return WriteOn(object, id, arrayIndex, value);
}

bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, SValue* result) {
  Variable_TargetMissing = false;
  CGameInstance* instance = nullptr;
  if (target == -3) {
    instance = FirstActive();
  } else if (target < 0) {
    instance = nullptr;
  } else if (target < 100000) {
    return Variable_GetOnObject(target, id, arrayIndex, result);
  } else {
    instance = g_targets.find(target);
  }
  if (!instance) {
    Variable_TargetMissing = true;
    return false;
  }
  return ReadOn(Variable_ObjectOf(instance), id, arrayIndex, result);
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, SValue* result) {
  CGameInstance* found = nullptr;
  ForTargetInstances(objectIndex, [&](CGameInstance* i) {
    found = i;
    return false;
  });
  if (!found) {
    Variable_TargetMissing = true;
    return false;
  }
  return ReadOn(Variable_ObjectOf(found), id, arrayIndex, result);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const SValue* value) {
  if (target == -3) {
    bool any = false, result = id >= VARIABLE_SLOT_BASE;
    ForTargetInstances(-3, [&](CGameInstance* i) {
      any = true;
      bool r = WriteOn(Variable_ObjectOf(i), id, arrayIndex, value);
      if (id < VARIABLE_SLOT_BASE) result = r;
      return true;
    });
    if (!any) {
      VM_Error("Unable to find any instance for object index '%d'", -3);
      return false;
    }
    return result;
  }
  if (target < 0) return false;
  if (target >= 100000) {
    CGameInstance* instance = g_targets.find(target);
    if (!instance) {
      VM_Error("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return WriteOn(Variable_ObjectOf(instance), id, arrayIndex, value);
  }
  bool any = false, result = false;
  ForTargetInstances(target, [&](CGameInstance* i) {
    any = true;
    result = WriteOn(Variable_ObjectOf(i), id, arrayIndex, value);
    return true;
  });
  if (!any) {
    const SReportName name = Error_ReportName(ObjectName(target, "(null)"), kMessageNameLimit);
    VM_Error("Unable to find any instance for object index '%d' name '%.*s%s'", target, name.length, name.text,
             name.marker);
    return false;
  }
  return result;
}

const char* Variable_GetTargetName(int32_t target) {
  if (target == -3) {
    CGameInstance* first = FirstActive();
    if (!first) {
      Variable_TargetMissing = true;
      return "<unknown_object>";
    }
    return ObjectName(g_targets.objectOf(first), "<undefined>");
  }
  if (target >= 0 && target < 100000) return ObjectName(target, "<undefined>");
  if (target >= 100000) {
    if (CGameInstance* instance = g_targets.find(target))
      return ObjectName(g_targets.objectOf(instance), "<undefined>");
  }
  return "<unknown_object>";
}

bool Variable_Global_Get(int32_t id, int32_t arrayIndex, SValue* result) {
  SValue* cell = Variable_Cell(GlobalObject, id - VARIABLE_SLOT_BASE);
  if (!cell) return false;
  bool ok = SValue_GetElement(*result, *cell, arrayIndex);
  if (SValue_Kind(*result) == VALUE_UNSET &&
      FunctionFallback(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_GLOBAL, id), result))
    return true;
  return ok;
}

void Variable_Global_Set(int32_t id, int32_t arrayIndex, const SValue* value) {
  SValue* cell = Variable_Cell(GlobalObject, id - VARIABLE_SLOT_BASE);
  if (!cell) return;
  AssignTracked(GlobalObject, cell, value, arrayIndex);
}

bool Variable_ScopeChain_Get(int32_t id, int32_t arrayIndex, SValue* result) {
  result->kind = VALUE_UNSET;
  bool ok = false;
  for (CObjectBase* scope = JS_CurrentScope; scope; scope = scope->m_pScopeLink) {
    SValue* cell = Variable_Cell(scope, id - VARIABLE_SLOT_BASE);
    if (!cell) continue;
    ok = SValue_GetElement(*result, *cell, arrayIndex);
    if (SValue_Kind(*result) == VALUE_UNSET) continue;
    if (SValue_Kind(*result) == VALUE_OBJECT && result->pObj && result->pObj->m_kind == OBJECT_KIND_ACCESSOR) {
      SValue accessor = *result;
      result->kind = VALUE_UNSET;
      VM_ObjectOps.callGetter(scope, result, &accessor);
      if (SValue_Kind(*result) == VALUE_UNSET)
        FunctionFallback(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_SELF, id), result);
    }
    return true;
  }
  if (FunctionFallback(Code_Variable_GetName(nullptr, VARIABLE_SCOPE_SELF, id), result)) return true;
  return ok;
}

void Variable_ScopeChain_Set(int32_t id, int32_t arrayIndex, const SValue* value) {
  CObjectBase* owner = nullptr;
  SValue* target = nullptr;
  for (CObjectBase* scope = JS_CurrentScope; scope; scope = scope->m_pScopeLink) {
    SValue* cell = Variable_Cell(scope, id - VARIABLE_SLOT_BASE);
    if (cell && SValue_Kind(*cell) != VALUE_UNSET) {
      owner = scope;
      target = cell;
      break;
    }
  }
  if (!target) {
    owner = JS_CurrentScope;
    target = Variable_Cell(owner, id - VARIABLE_SLOT_BASE);
    if (!target) return;
  }
  if (SValue_Kind(*target) == VALUE_OBJECT && target->pObj && target->pObj->m_kind == OBJECT_KIND_ACCESSOR) {
    VM_ObjectOps.callSetter(owner, value, target);
    return;
  }
  AssignTracked(owner, target, value, arrayIndex);
}

bool Variable_ScopeChain_Delete(int32_t id, int32_t arrayIndex) {
  for (CObjectBase* scope = JS_CurrentScope; scope; scope = scope->m_pScopeLink) {
    SValue* cell = Variable_Cell(scope, id - VARIABLE_SLOT_BASE);
    if (!cell) continue;
    SValue probe;
    probe.kind = VALUE_UNSET;
    SValue_GetElement(probe, *cell, arrayIndex);
    if (SValue_Kind(probe) == VALUE_UNSET) continue;
    SValue_Free(probe);
    if (!(cell->flags & FLAG_CONFIGURABLE)) return false;
    SValue unset{};
    unset.kind = VALUE_UNSET;
    CGCOwnerHold hold(scope);
    SValue_Assign(*cell, unset, arrayIndex);
    return true;
  }
  return true;
}
