// Self's built-in variables that are plain numbers of an instance, read and
// written through their number forms: no value handed through memory, no
// owner kept for the collector (they allocate nothing). Anything else, or a
// self that is not an instance, goes the getter's and setter's way.
#pragma once

#include <cstdint>

#include "foundation/object.h"
#include "foundation/value.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"

// Self as an instance (its object base, the base first), or null when self is none.
inline CGameInstance* VM_SelfInstance(const SVMFrame* frame) {
  CObjectBase* self = frame->self;
  return self && self->m_kind == OBJECT_KIND_INSTANCE ? reinterpret_cast<CGameInstance*>(self) : nullptr;
}

// Whether the built-in of varWord has a number form for self; if so it is
// read into value (a real), as the getter would have.
inline bool VM_ReadSelfBuiltinNumber(SVMFrame* frame, uint32_t varWord, SValue& value) {
  TBuiltinNumber number = Variable_BuiltIn_Table[VarWord_Id(varWord)].number;
  CGameInstance* self;
  if (!number || !(self = VM_SelfInstance(frame))) return false;
  Variable_TargetMissing = false;
  value.val = number(self);
  value.flags = 0;
  value.kind = VALUE_REAL;
  return true;
}

// Whether the built-in of varWord has a setter's number form for self; if so
// the real is stored through it.
inline bool VM_StoreSelfBuiltinNumber(SVMFrame* frame, uint32_t varWord, double value) {
  TBuiltinSetNumber setNumber = Variable_BuiltIn_Table[VarWord_Id(varWord)].setNumber;
  CGameInstance* self;
  if (!setNumber || !(self = VM_SelfInstance(frame))) return false;
  setNumber(self, value);
  return true;
}
