// Calls of function values (DoCall with a variable operand type): the
// stack holds the function value on top, then the value to use as this,
// then the arguments. The result takes the deepest slot of the three.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/builtin_call.h"
#include "foundation/builtins.h"
#include "foundation/game_file.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/object_ops.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"

namespace {

// Drops the function and this slots and the arguments; leaves one value.
uint8_t* Finish(uint8_t* sp, int32_t argc, const SValue& result) {
  for (int32_t i = 0; i < argc + 2; ++i) {
    SValue v = VM_LoadValue(sp + 16 * i);
    VM_ReleaseStackValue(v, sp + 16 * i);
  }
  uint8_t* slot = sp + 16 * (argc + 2) - 16;
  VM_StoreValue(slot, result);
  return slot;
}

int32_t FormalCount(CFunctionObject* function) {
  SValue* length = function->FindSlotByName("length");
  if (!length || SValue_Kind(*length) == VALUE_UNSET) return 0;
  SValue n{};
  if (VM_ObjectOps.toNumber(n, *length) != 0 || !(n.val > 0)) return 0;
  return n.val > 4096 ? 4096 : static_cast<int32_t>(n.val);
}

// The this of the call: the bound this, or the given value as an object.
bool ChooseThis(CFunctionObject* function, const SValue& given, CObjectBase*& self) {
  if (SValue_Kind(function->m_boundThis) == VALUE_OBJECT && function->m_boundThis.pObj) {
    self = function->m_boundThis.pObj;
    return true;
  }
  uint32_t k = SValue_Kind(given);
  if (k == VALUE_OBJECT || k == VALUE_PTR) {
    self = static_cast<CObjectBase*>(given.ptr);
    return true;
  }
  SValue object{};
  if (VM_ObjectOps.toObject(object, given) != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "could not convert rvalue of kind=%u to object", k);
    VM_ObjectOps.throwTypeError(text);
    return false;
  }
  self = object.pObj;
  return true;
}

// The bound arguments of a bound function, bound argument 0 first.
std::vector<SValue> BoundArguments(CFunctionObject* function) {
  std::vector<SValue> bound;
  // Named as the object runtime names properties (the flat list at old format levels).
  SValue* cell = VM_ObjectOps.findOwnCell(function, VM_ObjectOps.nameId(function, "[[BoundArgs]]", false));
  if (!cell || SValue_Kind(*cell) != VALUE_OBJECT || !cell->pObj) return bound;
  // An array: its element store (id 1) holds the values.
  CObjectBase* values = VM_ObjectOps.arrayStore(cell->pObj);
  for (uint32_t i = 0; values && values->m_slots && i < values->m_slotCount; ++i) bound.push_back(values->m_slots[i]);
  return bound;
}

}  // namespace

uint8_t* VM_CallFunctionValue(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  int32_t argc = static_cast<int32_t>(Instr_Low16(word));
  if (!VM_Holds(frame, sp, 32 + 16 * int64_t(argc), "DoCall")) return sp;
  SValue function = VM_LoadValue(sp);
  SValue given = VM_LoadValue(sp + 16);
  uint8_t* end = sp + 32 + 16 * argc;  // where the caller stood before pushing

  if (SValue_Kind(function) == VALUE_UNSET) {
    VM_ObjectOps.throwReferenceError("Invalid callv target");
    return Finish(sp, argc, SValue_MakeUndefined());
  }
  if (!VM_ObjectOps.isCallable(function)) {
    if (!VMBadRefsIgnore) VM_ObjectOps.throwTypeError("Invalid callv target #2");
    return Finish(sp, argc, SValue_MakeUndefined());
  }
  auto* callee = static_cast<CFunctionObject*>(function.pObj);
  CScript* script = callee->m_pScript;
  if (!script && !callee->m_native) {
    VM_ObjectOps.throwTypeError("Invalid callv target #1");
    return Finish(sp, argc, SValue_MakeUndefined());
  }
  CObjectBase* self = nullptr;
  if (!ChooseThis(callee, given, self)) return Finish(sp, argc, SValue_MakeUndefined());
  // The this slot is done with (a primitive's object holds its own copy):
  // the arguments, the call record or the result take its place.
  VM_ReleaseStackValue(given, sp + 16);

  // The argument list: bound arguments, the given ones, then undefined up
  // to the formal count; laid out so that it still ends at `end`.
  std::vector<SValue> bound = BoundArguments(callee);
  int32_t total = static_cast<int32_t>(bound.size()) + argc;
  if (script) {
    int32_t formal = FormalCount(callee);
    if (total < formal) total = formal;
  }
  uint8_t* args = end - 16 * total;
  if (args != sp + 32) {
    if (VM_StackLow(frame, args - 256)) {
      std::ptrdiff_t fromEnd = frame->stack + frame->stackSize - end;
      VM_GrowStack(frame, sp);
      end = frame->stack + frame->stackSize - fromEnd;
      sp = end - 32 - 16 * argc;
      args = end - 16 * total;
    }
    std::memmove(args + 16 * bound.size(), sp + 32, 16 * size_t(argc));
  }
  for (size_t i = 0; i < bound.size(); ++i) {
    SValue copy = SValue_MakeUndefined();
    SValue_Copy(copy, bound[i]);
    VM_StoreValue(args + 16 * i, copy);
  }
  for (int32_t i = static_cast<int32_t>(bound.size()) + argc; i < total; ++i) VM_StoreValue(args + 16 * i, SValue_MakeUndefined());

  if (!script) {
    // A native function: called with this and the frame's other.
    SValue result;
    VM_SetValue(result, VALUE_REAL, 0.0);
    std::vector<SValue> copy(static_cast<size_t>(total));
    if (total > 0) std::memcpy(copy.data(), args, 16 * size_t(total));
    {
      CGCOwnerHold hold(nullptr);
      // A built-in reads its array up to the count it was registered with.
      Code_Function_CallPadded(callee->m_native, Code_Function_ArgumentsOf(callee->m_native), result,
                               reinterpret_cast<CGameInstance*>(self), reinterpret_cast<CGameInstance*>(frame->other),
                               total, copy.data());
    }
    VMCurrentFrame = frame;
    if (total > 0) std::memcpy(args, copy.data(), 16 * size_t(total));
    for (int32_t i = 0; i < total; ++i) {
      SValue v = VM_LoadValue(args + 16 * i);
      VM_ReleaseStackValue(v, args + 16 * i);
    }
    uint8_t* slot = end - 16;
    VM_StoreValue(slot, result);
    return slot;
  }

  CCodeUnit* unit = script->codeUnit;
  CObjectBase* locals = nullptr;
  bool madeLocals = false;
  if (!unit || !(unit->callFlags & CODE_FLAG_NO_LOCALS)) {
    locals = VM_CreateLocals(Code_Variable_CellCount(VARI_LocalCount));
    if (SValue_Kind(callee->m_scope) == VALUE_OBJECT) locals->m_pScopeLink = callee->m_scope.pObj;
    madeLocals = true;
  }
  CObjectBase* argumentsObject = nullptr;
  if (unit && (unit->callFlags & CODE_FLAG_ARGUMENTS_OBJECT)) {
    std::vector<SValue> copy(static_cast<size_t>(total));
    if (total > 0) std::memcpy(copy.data(), args, 16 * size_t(total));
    SValue made{};
    VM_ObjectOps.createArgumentsObject(made, callee, total, copy.data(), 0);
    argumentsObject = made.pObj;
  }
  int32_t depth = frame->depth;
  uint8_t* result = VM_CallScript(script, total, reinterpret_cast<SValue*>(args), frame, locals, argumentsObject);
  if (frame->depth > depth) {
    if (madeLocals && !(unit->callFlags & CODE_FLAG_LOCALS_OUTLIVE)) frame->localsShared = 0;
    frame->self = self;
  } else if (madeLocals) {
    CObjectBase::Free(locals);  // the script did not start
  }
  return result;
}
