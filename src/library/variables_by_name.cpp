#include "library/variables_by_name.h"

#include <algorithm>
#include <vector>

#include "foundation/object.h"
#include "foundation/property_map.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_instruction.h"
#include "library/instance_ops.h"

namespace {

// The built-in index of a name that may be used on the object, -1 for a
// script variable name, -2 for a built-in that does not apply (an
// instance-scope built-in on the global object).
int32_t BuiltinFor(const CObjectBase* object, const char* name) {
  int32_t index = Variable_BuiltIn_Find(name);
  if (index < 0) return -1;
  if (object == GlobalObject && index < Variable_FirstGlobalBuiltin) return -2;
  return index;
}

void Unset(SValue& value) {
  SValue_Free(value);
  value.v64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
}

}  // namespace

void Variables_ForTarget(int32_t target, CGameInstance* self, CGameInstance* other,
                         const std::function<bool(CGameInstance*)>& visit) {
  Library_InstanceOps().forTarget(target, self, other, visit);
}

void Variables_Read(CObjectBase* object, const char* name, SValue& value) {
  Unset(value);
  if (!object || !name) return;
  int32_t builtin = BuiltinFor(object, name);
  if (builtin == -2) return;
  if (builtin >= 0) {
    Variable_GetValueOn(object, builtin, ARRAY_NO_INDEX, &value);
    return;
  }
  int32_t slot = Code_Variable_FindSlot(object, name);
  if (slot < 0) return;
  if (object == GlobalObject && Variable_Cell(object, slot)) {
    // As the interpreter reads a global: an unset one named like a built-in
    // function reads as that function.
    Variable_Global_Get(slot + VARIABLE_SLOT_BASE, ARRAY_NO_INDEX, &value);
    return;
  }
  if (SValue* cell = object->FindSlotByName(name)) SValue_Copy(value, *cell);
}

void Variables_Write(CObjectBase* object, const char* name, const SValue& value) {
  if (!object || !name) return;
  int32_t builtin = BuiltinFor(object, name);
  if (builtin == -2) return;
  if (builtin >= 0) {
    Variable_SetValueOn(object, builtin, ARRAY_NO_INDEX, &value);
    return;
  }
  // Finding the cell by name adds the name when it is new and makes room for it.
  SValue* cell = object->GetSlotByName(name);
  int32_t id = Code_Variable_FindSlot(object, name) + VARIABLE_SLOT_BASE;
  if (object == GlobalObject && Variable_Cell(object, id - VARIABLE_SLOT_BASE)) {
    Variable_Global_Set(id, ARRAY_NO_INDEX, &value);
  } else if (Variable_Cell(object, id - VARIABLE_SLOT_BASE)) {
    Variable_SetValueOn(object, id, ARRAY_NO_INDEX, &value);
  } else if (cell) {
    Variable_AssignCell(*cell, value, ARRAY_NO_INDEX);
  }
}

void Variables_Names(CObjectBase* object, SValue& result) {
  SValue_Free(result);
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  result.pRefArray = SRefArray_Create(&result);
  if (!object) return;
  std::vector<int32_t> slots;
  for (uint32_t s = 0; object->m_slots && s < object->m_slotCount && s < object->m_slotCapacity; ++s)
    if (SValue_Kind(object->m_slots[s]) != VALUE_UNSET) slots.push_back(int32_t(s));
  if (object->m_pPropertyMap) {
    size_t fromSlots = slots.size();
    object->m_pPropertyMap->ForEach([&slots](const CPropertyMap::Element& e) {
      if (e.v && SValue_Kind(*e.v) != VALUE_UNSET) slots.push_back(e.k);
    });
    std::sort(slots.begin() + std::ptrdiff_t(fromSlots), slots.end());
  }
  int32_t index = 0;
  for (int32_t slot : slots) {
    const char* name = Code_Variable_GetNameById(nullptr, VARIABLE_SCOPE_SELF, slot + VARIABLE_SLOT_BASE);
    SValue text{};
    SValue_InitString(text, name);
    SValue_SetElement(result, text, index++);
    SValue_Clear(text);
  }
}
