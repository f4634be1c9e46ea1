// Scoped variable access: reads and writes of a variable id on one
// instance, on every instance of a target, on the global object and along
// the object runtime's scope chain.
#include <cstring>

#include "foundation/builtins.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/value_objects.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"
#include "objects/js_services.h"
#include "world/pending_lists.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

constexpr uint32_t FLAGS_NEW_VARIABLE = 7;
constexpr uint32_t FLAG_CONFIGURABLE = 2;

CGameInstance* AsInstance(CObjectBase* object) {
  return object && object->m_kind == OBJECT_KIND_INSTANCE ? static_cast<CGameInstance*>(object) : nullptr;
}

bool Live(const CGameInstance* instance) { return !instance->m_marked && !instance->m_deactivated; }

CGameInstance* FirstActive() {
  if (!Run_Room) return nullptr;
  for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext)
    if (Live(i)) return i;
  return nullptr;
}

// Whether an instance on a pending list belongs to the object index or a descendant of it.
bool OfObject(const CGameInstance* instance, int32_t objectIndex) {
  if (instance->m_objectIndex == objectIndex) return true;
  const CGameObject* object = Object_Get(instance->m_objectIndex);
  return object && object->IsDescendantOf(objectIndex);
}

// Visits the instances a read or write of an object index considers, in
// order: the object's instances with descendants, then the pending object
// changes, then the pending activations. The visitor returns false to stop.
template <typename F>
void ForObjectInstances(int32_t objectIndex, F&& visit) {
  if (CGameObject* object = Object_Get(objectIndex)) {
    for (auto* n = object->m_InstancesRecursive.head; n; n = n->next)
      if (Live(n->item) && !visit(n->item)) return;
  }
  for (std::vector<CGameInstance*>* list : {&PendingObjectChangeList, &PendingActivationList}) {
    for (CGameInstance* i : *list)
      if (Live(i) && OfObject(i, objectIndex) && !visit(i)) return;
  }
}

bool ReadOn(CObjectBase* object, int32_t id, int32_t arrayIndex, SValue* result) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= Variable_BuiltIn_Count()) return false;
    return Variable_BuiltIn_Table[id].getter(AsInstance(object), arrayIndex, result);
  }
  SValue* cell = Variable_Cell(object, id - VARIABLE_SLOT_BASE);
  if (!cell) return false;
  return SValue_GetElement(*result, *cell, arrayIndex);
}

bool WriteOn(CObjectBase* object, int32_t id, int32_t arrayIndex, const SValue* value) {
  if (id < VARIABLE_BUILTIN_LIMIT) {
    if (id < 0 || id >= Variable_BuiltIn_Count() || !Variable_BuiltIn_Table[id].settable) return false;
    return Variable_BuiltIn_Table[id].setter(AsInstance(object), arrayIndex, value);
  }
  SValue* cell = Variable_Cell(object, id - VARIABLE_SLOT_BASE);
  if (cell) SValue_Assign(*cell, *value, arrayIndex);
  return true;
}

// Assigns keeping the cell's flags word, or 7 for a variable that was unset.
void AssignTracked(CObjectBase* owner, SValue* cell, const SValue* value, int32_t arrayIndex) {
  VM_PushGCOwner(owner);
  bool wasUnset = SValue_Kind(*cell) == VALUE_UNSET;
  uint32_t flags = cell->flags;
  SValue_Assign(*cell, *value, arrayIndex);
  cell->flags = wasUnset ? FLAGS_NEW_VARIABLE : flags;
  VM_PopGCOwner();
}

// A global or scope-chain name that names a built-in function reads as a
// function object bound to its handler.
bool FunctionFallback(const char* name, SValue* result) {
  int32_t index = -1;
  if (!name || !Code_Function_Find(name, index) || index < 0 || index >= FUNCTION_SCRIPT_BASE) return false;
  CObjectBase* function = SValue_NewFunctionObject(*result);
  static_cast<CFunctionObject*>(function)->m_native = Code_Function_Table[index].handler;
  return true;
}

}  // namespace

SValue* Variable_Cell(CObjectBase* object, int32_t slot) {
  if (!object || object->m_slotCount == 0 || slot < 0) return nullptr;
  if (object->m_slots) return static_cast<uint32_t>(slot) < object->m_slotCapacity ? &object->m_slots[slot] : nullptr;
  return object->GetOrAddMapValue(slot);
}

bool Variable_GetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, SValue* result) {
  return ReadOn(instance, id, arrayIndex, result);
}

bool Variable_SetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, const SValue* value) {
  return WriteOn(instance, id, arrayIndex, value);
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
    instance = Instance_Find(target);
    if (instance && instance->m_marked) instance = nullptr;
  }
  if (!instance) {
    Variable_TargetMissing = true;
    return false;
  }
  return ReadOn(instance, id, arrayIndex, result);
}

bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, SValue* result) {
  CGameInstance* found = nullptr;
  ForObjectInstances(objectIndex, [&](CGameInstance* i) {
    found = i;
    return false;
  });
  if (!found) {
    Variable_TargetMissing = true;
    return false;
  }
  return ReadOn(found, id, arrayIndex, result);
}

bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const SValue* value) {
  if (target == -3) {
    bool any = false, result = id >= VARIABLE_SLOT_BASE;
    if (Run_Room) {
      for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) {
        if (!Live(i)) continue;
        any = true;
        bool r = WriteOn(i, id, arrayIndex, value);
        if (id < VARIABLE_SLOT_BASE) result = r;
      }
    }
    if (!any) {
      VM_Error("Unable to find any instance for object index '%d'", -3);
      return false;
    }
    return result;
  }
  if (target < 0) return false;
  if (target >= 100000) {
    CGameInstance* instance = Instance_Find(target);
    if (!instance || instance->m_marked) {
      VM_Error("Unable to find any instance for object index '%d'", target);
      return false;
    }
    return WriteOn(instance, id, arrayIndex, value);
  }
  bool any = false, result = false;
  ForObjectInstances(target, [&](CGameInstance* i) {
    any = true;
    result = WriteOn(i, id, arrayIndex, value);
    return true;
  });
  if (!any) {
    CGameObject* object = Object_Get(target);
    VM_Error("Unable to find any instance for object index '%d' name '%s'", target,
             object && object->m_pName ? object->m_pName : "(null)");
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
    return Object_GetName(first->m_objectIndex);
  }
  if (target >= 0 && target < 100000) return Object_GetName(target);
  if (target >= 100000) {
    CGameInstance* instance = Instance_Find(target);
    if (instance && !instance->m_marked) return Object_GetName(instance->m_objectIndex);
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
      JS_CallGetter(scope, result, &accessor);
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
    JS_CallSetter(owner, value, target);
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
    VM_PushGCOwner(scope);
    SValue_Assign(*cell, unset, arrayIndex);
    VM_PopGCOwner();
    return true;
  }
  return true;
}
