// Instructions that move values between the operand stack and variables:
// Push, the direct pushes, Pop (stores, deletes, declarations, rotation),
// its fast local form, DoPopNull and DoDup.
#include <cstddef>
#include <cstring>

#include "foundation/args.h"
#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instances.h"
#include "interpreter/vm_operands.h"
#include "interpreter/vm_self_builtins.h"
#include "foundation/game_file.h"

// When true, a member read on undefined or unset quietly gives undefined and a member store on a
// value that cannot take one is dropped; when false both go through ThrowUnresolved.
bool VMBadRefsIgnore = false;

namespace {

// Bit in an SValue's flags. Delete demands it of an enclosing-scope cell, and Pop strips it from
// the incoming value when the variable word has VARWORD_CLEAR_CONFIGURABLE.
constexpr uint32_t CELL_FLAG_CONFIGURABLE = 2;

// An owner-less entry on the collector's owner stack of an object-runtime
// game for the scope, however it is left; the runtime's flag is read at both
// ends, so the self built-ins' reads cost what they did.
class CRuntimeOwnerHold {
 public:
  CRuntimeOwnerHold() {
    if (Game_ObjectRuntime) VM_PushGCOwner(nullptr);
  }
  // The flag is tested afresh, so Game_ObjectRuntime must not change while a hold lives, or the
  // owner stack ends one entry off.
  ~CRuntimeOwnerHold() {
    if (Game_ObjectRuntime) VM_PopGCOwner();
  }
  CRuntimeOwnerHold(const CRuntimeOwnerHold&) = delete;
  CRuntimeOwnerHold& operator=(const CRuntimeOwnerHold&) = delete;
};

// Stack items are packed by width, so a 16-byte value may sit on any 4-byte
// boundary: values are copied in and out (VM_LoadValue, VM_StoreValue), never
// referenced in place.

void SetUnset(SValue& v) {
  // Writes payload, flags and kind, so a getter that stores nothing leaves a recognisable unset
  // value and no stale pointer reaches the stack.
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNSET;
}
void AssignUndefined(SValue& v) { v = SValue_MakeUndefined(); }

// An instance is its object base (single inheritance, the base first).
CGameInstance* AsInstance(CObjectBase* object) {
  // Null both for a null object and for an object of another kind, so callers need one test for
  // "self is an instance".
  return object && object->m_kind == OBJECT_KIND_INSTANCE ? reinterpret_cast<CGameInstance*>(object) : nullptr;
}

// The decoded operands of a variable access.
struct SVarAccess {
  // -1 when the instruction has no operand. Slot-based accesses use id - VARIABLE_SLOT_BASE, while
  // built-in and argument accesses use the id itself.
  int32_t id;
  int32_t index;
  // Holds the final selector once DecodeAccess is done: taken from the instruction or popped, with
  // 100000 added for the id form.
  int32_t selector;
  uint32_t varWord;
};

// Bytes the variable word's own operands (index, selector) take.
int32_t AccessBytes(uint32_t word, const uint32_t* operand) {
  // An index plus a popped selector take 8 bytes, one of them 4, neither 0. Callers check this
  // depth first because DecodeAccess reads without checking.
  if (!Instr_HasOperand(word)) return 0;
  return (VarWord_HasIndex(*operand) ? 4 : 0) + (VarWord_SelectorImmediate(*operand) ? 0 : 4);
}

// Stack width of a value a store takes (0 for the forms that take none).
int32_t TakenWidth(uint32_t type) {
  return type <= TYPE_STRING ? VM_StackWidth(type) : 0;
}

// Pops the array index and the selector as the variable word says.
uint8_t* DecodeAccess(uint32_t word, uint8_t* sp, const uint32_t* operand, SVarAccess& a) {
  // Without an operand a word is made up that has no index and an immediate selector, so nothing
  // is popped and sp comes back unchanged.
  a.varWord = Instr_HasOperand(word) ? *operand : VARWORD_NO_INDEX | VARWORD_SELECTOR_IMMEDIATE | VARWORD_ID_MASK;
  a.id = Instr_HasOperand(word) ? VarWord_Id(a.varWord) : -1;
  a.index = ARRAY_NO_INDEX;
  if (VarWord_HasIndex(a.varWord)) {
    // The index lies on top of the selector, so it has to come off first; swapping the two steps
    // would exchange their values.
    a.index = VM_Read<int32_t>(sp);
    sp += 4;
  }
  if (VarWord_SelectorImmediate(a.varWord)) {
    a.selector = Instr_Imm16(word);
  } else {
    a.selector = VM_Read<int32_t>(sp);
    sp += 4;
  }
  // The id form is carried relative to 100000: a selector of 5 becomes 100005, which the default
  // cases of the reads and stores pass on as the target.
  if (VarWord_SelectorIsId(a.varWord)) a.selector += 100000;
  return sp;
}

// Member selectors take their object values from the stack; only the
// instruction's own selector can be one (a selector popped from the stack
// names no member access, whatever its value).
bool MemberAccess(const SVarAccess& a) {
  return (a.selector == SEL_MEMBER || a.selector == SEL_OBJECT_VALUE) && VarWord_SelectorImmediate(a.varWord) &&
         !VarWord_SelectorIsId(a.varWord);
}

// A variable's name as a message quotes it ("%.*s%s": length, text, marker),
// cut as every name within a message is.
SReportName VarName(SVMFrame* frame, int32_t selector, int32_t id) {
  return Error_ReportName(Code_Variable_GetNameById(VM_FrameName(frame), selector, id), kMessageNameLimit);
}

// The error of a member read or store on undefined (a TypeError) or an unset
// value (a ReferenceError; a store's is always a TypeError).
void ThrowUnresolved(SVMFrame* frame, const SVarAccess& a, bool typeError) {
  char text[kMessageBytes];
  const SReportName name = VarName(frame, a.selector, a.id);
  std::snprintf(text, sizeof text, "Variable <undefined>.%.*s%s(%d, %d) cannot be resolved.", name.length, name.text,
                name.marker, a.id, a.index);
  if (typeError) VM_ObjectOps.throwTypeError(text);
  else VM_ObjectOps.throwReferenceError(text);
}

// "%s" of the target in messages: for self the name of its instance's object.
const char* TargetText(SVMFrame* frame, int32_t selector) {
  // Self is turned into its instance's id before the name lookup; a self that is null or no
  // instance has no such id and gets the fixed text.
  if (selector == SEL_SELF) {
    if (!AsInstance(frame->self)) return "<unknown_object>";
    return Variable_GetTargetName(VM_Instances.id(frame->self));
  }
  return Variable_GetTargetName(selector);
}

// Puts the instance's id in place of self, so that an error names a concrete target. Other
// selectors, and a self that is no instance, come back unchanged.
int32_t SelfIdOr(SVMFrame* frame, int32_t selector) {
  if (selector != SEL_SELF) return selector;
  return AsInstance(frame->self) ? VM_Instances.id(frame->self) : selector;
}

// The argument an argument access names: depth 0 is entry index of the
// running level's arguments (an index beyond the count names none); a deeper
// scope goes out along the locals' scope links to the "Arguments" object of
// that call. Answers the argument's address in the stack (depth 0, unaligned)
// or its cell in an object.
struct SArgumentPlace {
  // At most one of stack and cell is set. With both null and scopeMissing false there is no such
  // argument: a read fails, a store is dropped without a message.
  uint8_t* stack = nullptr;
  SValue* cell = nullptr;
  // Set when the scope links run out before the wanted depth. The store has its own message for
  // this; the read simply fails.
  bool scopeMissing = false;
};

SArgumentPlace FindArgument(SVMFrame* frame, int32_t id) {
  SArgumentPlace place;
  // The low byte is the argument's position and the next byte the depth: id 0x0203 is argument 3
  // of the call two scope links out.
  int32_t index = id & 0xFF;
  int32_t depth = (id >> 8) & 0xFF;
  if (depth == 0) {
    // An argument takes 16 bytes. The count test comes first, so reading fewer arguments than the
    // code names gives no place instead of a stray address.
    if (index < VMArgumentCount && VMArguments) place.stack = reinterpret_cast<uint8_t*>(VMArguments) + 16 * index;
    return place;
  }
  CObjectBase* scope = frame->locals;
  for (int32_t d = 0; d < depth && scope; ++d) scope = scope->m_pScopeLink;
  if (!scope) {
    place.scopeMissing = true;
    return place;
  }
  // Slot 0 of the scope holds the arguments object, and slot 1 of that holds the object whose
  // cells are the values. If a link is absent, null or not an object, the result is no place.
  SValue* argumentsCell = Variable_Cell(scope, 0);
  if (!argumentsCell || SValue_Kind(*argumentsCell) != VALUE_OBJECT || !argumentsCell->pObj) return place;
  SValue* valuesCell = Variable_Cell(argumentsCell->pObj, 1);
  if (!valuesCell || SValue_Kind(*valuesCell) != VALUE_OBJECT || !valuesCell->pObj) return place;
  place.cell = Variable_Cell(valuesCell->pObj, index);
  return place;
}

bool ReadArgument(SVMFrame* frame, int32_t id, int32_t index, SValue* result) {
  SArgumentPlace place = FindArgument(frame, id);
  if (place.cell) return SValue_GetElement(*result, *place.cell, index);
  if (!place.stack) return false;
  // The loaded copy borrows the reference of the stack entry, which stays the owner; releasing the
  // copy here would free the argument under the running call.
  SValue argument = VM_LoadValue(place.stack);
  return SValue_GetElement(*result, argument, index);
}

// Reads through the enclosing scopes: the locals, then each scope link.
bool ReadEnclosing(SVMFrame* frame, int32_t slot, int32_t index, SValue* result) {
  // The search passes over cells that are unset and ends at the nearest one that yields a value.
  // If none does, ok is the outcome of the last cell read, or false when no scope had the slot;
  // PushVariable reports an unset result in either case.
  bool ok = false;
  for (CObjectBase* o = frame->locals; o; o = o->m_pScopeLink) {
    // Skips scopes too short for the slot. A negative slot, from an id below VARIABLE_SLOT_BASE,
    // becomes a huge unsigned number here (-1 gives 4294967295) and is skipped as well.
    if (o->m_slotCount <= static_cast<uint32_t>(slot)) continue;
    SValue* cell = Variable_Cell(o, slot);
    if (!cell) continue;
    ok = SValue_GetElement(*result, *cell, index);
    if (SValue_Kind(*result) != VALUE_UNSET) return ok;
  }
  return ok;
}

bool ReadLocal(SVMFrame* frame, int32_t slot, int32_t index, SValue* result) {
  // A missing cell answers false, which for SEL_LOCAL_OR_SELF is the signal to try self.
  SValue* cell = Variable_Cell(frame->locals, slot);
  if (!cell) return false;
  return SValue_GetElement(*result, *cell, index);
}

// A member of any other value is read on the object that wraps it (a
// string, number or bool object made for the read). x's own reference is
// released; false when there is no object: the TypeError is thrown, or the
// conversion's own exception is pending.
bool WrapForMemberRead(SValue& x) {
  SValue object;
  SetUnset(object);
  // 0 means converted and 1 means not convertible, for which the TypeError is thrown below. Other
  // results leave the conversion's own exception as it is, so no second one is added.
  const int failed = VM_ObjectOps.toObject(object, x);
  // Released before the outcome is looked at: after a false return x owns nothing and the caller
  // must not free it again.
  if (SValue_NeedsRelease(x)) SValue_Free(x);
  if (failed == 1) VM_ObjectOps.throwTypeError("unable to convert to object");
  if (failed != 0 || SValue_Kind(object) != VALUE_OBJECT || !object.pObj) return false;
  x = object;
  return true;
}

// With SEL_MEMBER the object lies at sp and the key 16 bytes further, so the read nets one item
// less on the stack. With SEL_OBJECT_VALUE the member is named by the id, and sp does not change.
// The caller has already checked the 32 or 16 bytes.
uint8_t* PushMember(SVMFrame* frame, uint8_t* sp, const SVarAccess& a) {
  if (a.selector == SEL_MEMBER) {
    SValue x = VM_LoadValue(sp);
    SValue key = VM_LoadValue(sp + 16);  // the key's slot becomes the result
    SValue slot;
    uint32_t kind = SValue_Kind(x);
    SetUnset(slot);
    if (kind == VALUE_ARRAY) {
      // The element is fetched before the array's reference is released, since that reference may
      // be the last one.
      SValue_GetElement(slot, x, SValue_ToInt32(key));
      SValue_Free(x);
    } else if ((kind == VALUE_OBJECT || kind == VALUE_PTR) && x.pObj) {
      x.kind = VALUE_OBJECT;  // a pointer names its object
      VM_ObjectOps.getMemberByKey(x, key, slot);
    } else if (kind == VALUE_UNDEFINED || kind == VALUE_UNSET) {
      // The code does not count on the throw leaving this function: the slot still gets undefined,
      // the key is still released and the result is still stored.
      if (!VMBadRefsIgnore) ThrowUnresolved(frame, a, kind == VALUE_UNDEFINED);
      AssignUndefined(slot);
    } else if (WrapForMemberRead(x)) {
      VM_ObjectOps.getMemberByKey(x, key, slot);
    }
    if (SValue_NeedsRelease(key)) SValue_Free(key);
    // A member that does not exist reads as undefined. Unset is replaced because PushVariable
    // returns this result without the unset check of its other path.
    if (SValue_Kind(slot) == VALUE_UNSET) AssignUndefined(slot);
    VM_StoreValue(sp + 16, slot);
    return sp + 16;
  }
  // -9: the object value's own slot becomes the result slot.
  SValue x = VM_LoadValue(sp);
  SValue slot;
  uint32_t kind = SValue_Kind(x);
  SetUnset(slot);
  const bool undefinedOrUnset = kind == VALUE_UNDEFINED || kind == VALUE_UNSET;
  // An object kind with a null pointer does not count as an object; like a number or a string it
  // goes to WrapForMemberRead, which then decides whether the read fails.
  const bool object = (kind == VALUE_OBJECT || kind == VALUE_PTR) && x.pObj;
  if (object || (!undefinedOrUnset && WrapForMemberRead(x))) {
    Variable_GetMember(x.pObj, a.id - VARIABLE_SLOT_BASE, a.index, &slot);
  } else if (undefinedOrUnset && !VMBadRefsIgnore) {
    ThrowUnresolved(frame, a, kind == VALUE_UNDEFINED);
  }
  if (SValue_Kind(slot) == VALUE_UNSET) AssignUndefined(slot);
  VM_StoreValue(sp, slot);
  return sp;
}

// The error a failed or unset read reports (the generic push's texts).
void ReportReadFailure(SVMFrame* frame, const SVarAccess& a, bool ok, const SValue& value);

// The generic variable read: takes index and selector off the stack, reads through the selector
// into a local value and pushes that as one 16-byte item. An access with an index and an immediate
// selector thus moves sp down by 12 bytes in total.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame) {
  SVarAccess a;
  if (!VM_StackHolds(frame, sp, AccessBytes(word, operand), "Push")) return sp;
  sp = DecodeAccess(word, sp, operand, a);
  if (MemberAccess(a)) {
    // A second depth check is needed because the number of object bytes depends on the selector,
    // which is known only after decoding.
    if (!VM_StackHolds(frame, sp, a.selector == SEL_MEMBER ? 32 : 16, "Push")) return sp;
    CGCOwnerHold hold(nullptr);
    return PushMember(frame, sp, a);
  }
  CGCOwnerHold hold(nullptr);
  sp -= 16;
  SValue value;
  SValue* result = &value;
  SetUnset(*result);
  // Cleared so that a true seen afterwards comes from this read; the default case and
  // ReportReadFailure choose their message by it.
  Variable_TargetMissing = false;
  bool ok = false;
  switch (a.selector) {
    case SEL_SELF: ok = Variable_GetValueOn(frame->self, a.id, a.index, result); break;
    case SEL_OTHER: ok = Variable_GetValueOn(frame->other, a.id, a.index, result); break;
    case SEL_ALL: ok = Variable_GetOnTarget(SEL_ALL, a.id, a.index, result); break;
    case SEL_NOONE: ok = false; break;
    case SEL_GLOBAL: ok = Variable_Global_Get(a.id, a.index, result); break;
    case SEL_GLOBAL_OR_SELF:
      // A global that is set hides a variable of the same id on self; self is asked only when the
      // global is not set.
      ok = Variable_Global_IsSet(a.id) ? Variable_Global_Get(a.id, a.index, result)
                                       : Variable_GetValueOn(frame->self, a.id, a.index, result);
      break;
    case SEL_LOCAL: ok = ReadLocal(frame, a.id - VARIABLE_SLOT_BASE, a.index, result); break;
    case SEL_LOCAL_OR_SELF:
      ok = frame->locals && ReadLocal(frame, a.id - VARIABLE_SLOT_BASE, a.index, result);
      if (!ok) {
        // The failed local read may have written to the result, so it is made unset again before
        // self is tried.
        SetUnset(*result);
        ok = Variable_GetValueOn(frame->self, a.id, a.index, result);
      }
      break;
    case SEL_SCOPE_CHAIN: ok = Variable_ScopeChain_Get(a.id, a.index, result); break;
    case SEL_ENCLOSING: ok = ReadEnclosing(frame, a.id - VARIABLE_SLOT_BASE, a.index, result); break;
    case SEL_ARGUMENT: ok = ReadArgument(frame, a.id, a.index, result); break;
    case SEL_UNSET: ok = false; break;
    default:
      ok = Variable_GetOnTarget(a.selector, a.id, a.index, result);
      // A selector of 0 or more that found no target is treated as an object without instances.
      // The unset value is still stored to keep the depth right, and the early return prevents a
      // second message from ReportReadFailure.
      if (!ok && a.selector >= 0 && !ArrayRangeError.raised && Variable_TargetMissing) {
        const SReportName name = Error_ReportName(VM_Instances.objectName(a.selector), kMessageNameLimit);
        VM_ErrorInFrame(frame, "Unable to find any instance for object index '%d' name '%.*s%s'", a.selector,
                        name.length, name.text, name.marker);
        VM_StoreValue(sp, value);
        return sp;
      }
      break;
  }
  if (!ok || SValue_Kind(*result) == VALUE_UNSET) ReportReadFailure(frame, a, ok, *result);
  // Filled after a failed read too, so that the sp returned has a complete item under it if
  // execution goes on.
  VM_StoreValue(sp, value);
  return sp;
}

// The order of the tests decides the message. Outside the object runtime an unset value gives "not
// set before reading it" whether or not ok is true. Otherwise only a failed read is reported, so
// in an object-runtime game an unset value with ok true passes in silence. Among failures an index
// out of range comes before a missing target.
void ReportReadFailure(SVMFrame* frame, const SVarAccess& a, bool ok, const SValue& value) {
  const SValue* result = &value;
  if (SValue_Kind(*result) == VALUE_UNSET && !Game_ObjectRuntime) {
    // The object's name cut short enough to leave the rest of the message in place.
    const SReportName target = Error_ReportName(TargetText(frame, a.selector), kMessageNameLimit);
    const SReportName name = VarName(frame, a.selector, a.id);
    VM_ErrorInFrame(frame, "Variable %.*s%s.%.*s%s(%d, %d) not set before reading it.", target.length, target.text,
                    target.marker, name.length, name.text, name.marker, a.id, a.index);
  } else if (!ok) {
    const SReportName name = VarName(frame, a.selector, a.id);
    if (ArrayRangeError.raised) {
      VM_ErrorInFrame(frame,
                      "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%.*s%s(%d,%d)",
                      ArrayRangeError.row, ArrayRangeError.column, ArrayRangeError.rowCount,
                      ArrayRangeError.rowLength, a.selector, name.length, name.text, name.marker, a.id, a.index);
    } else if (Variable_TargetMissing) {
      const SReportName name = Error_ReportName(VM_Instances.objectName(a.selector), kMessageNameLimit);
      VM_ErrorInFrame(frame, "Unable to find any instance for object index '%d' name '%.*s%s'", a.selector,
                      name.length, name.text, name.marker);
    } else {
      VM_ErrorInFrame(frame, "Push :: Execution Error - Variable Get %d.%.*s%s(%d, %d)",
                      SelfIdOr(frame, a.selector), name.length, name.text, name.marker, a.id, a.index);
    }
  }
}

// A store through a selector that names no instance; true: reported here.
bool ReportInvalidStore(SVMFrame* frame, const SVarAccess& a) {
  const SReportName name = VarName(frame, a.selector, a.id);
  VM_ErrorInFrame(frame, "Pop :: Execution Error - Variable references invalid object (%d).%.*s%s", a.selector,
                  name.length, name.text, name.marker);
  return true;
}

// Stores a value through a selector; false makes Pop report the failure.
bool StoreBySelector(SVMFrame* frame, const SVarAccess& a, SValue& value) {
  // True means that Pop has nothing to report, not that a value was stored: a local slot without a
  // cell, or an argument that was not passed, also answers true. The value stays the caller's to
  // release.
  const int32_t slot = a.id - VARIABLE_SLOT_BASE;
  switch (a.selector) {
    case SEL_SELF: return Variable_SetValueOn(frame->self, a.id, a.index, &value);
    case SEL_OTHER: return Variable_SetValueOn(frame->other, a.id, a.index, &value);
    case SEL_GLOBAL: Variable_Global_Set(a.id, a.index, &value); return true;
    case SEL_GLOBAL_OR_SELF:
    case SEL_LOCAL_OR_SELF:
      if (Variable_Global_IsSet(a.id)) {
        Variable_Global_Set(a.id, a.index, &value);
        return true;
      }
      return Variable_SetValueOn(frame->self, a.id, a.index, &value);
    case SEL_LOCAL:
      if (SValue* cell = Variable_Cell(frame->locals, slot)) SValue_Assign(*cell, value, a.index);
      return true;
    case SEL_SCOPE_CHAIN: Variable_ScopeChain_Set(a.id, a.index, &value); return true;
    case SEL_ENCLOSING:
      for (CObjectBase* o = frame->locals; o; o = o->m_pScopeLink) {
        // The assignment goes to the nearest scope whose cell is already set. Unset cells are
        // passed over, just as ReadEnclosing passes over them, so a store lands on the variable
        // that a read would find.
        if (o->m_slotCount <= static_cast<uint32_t>(slot)) continue;
        SValue* cell = Variable_Cell(o, slot);
        if (cell && SValue_Kind(*cell) != VALUE_UNSET) {
          // Names o, the scope that holds the cell, as the owner for the collector while the value
          // is assigned, not the running call's locals.
          CGCOwnerHold hold(o);
          SValue_Assign(*cell, value, a.index);
          break;
        }
      }
      return true;
    case SEL_ARGUMENT: {
      SArgumentPlace place = FindArgument(frame, a.id);
      // Reported here and answered with true, so that Pop does not add its "read only variable?"
      // message.
      if (place.scopeMissing) {
        VM_ErrorInFrame(frame, "Unable to find any instance for argument scope '%d / %d'", a.id & 0xFF,
                        (a.id >> 8) & 0xFF);
        return true;
      }
      if (place.cell) {
        SValue_Clear(*place.cell);
        SValue_Copy(*place.cell, value);
      } else if (place.stack) {
        // The stack entry may be unaligned, so it is loaded, cleared, given the new value and
        // stored back. Clearing releases the old value's reference; the copy gets its own, because
        // Pop releases the one in value.
        SValue argument = VM_LoadValue(place.stack);
        SValue_Clear(argument);
        SValue_Copy(argument, value);
        VM_StoreValue(place.stack, argument);
      }
      return true;
    }
    case SEL_ALL:
    case SEL_NOONE: return ReportInvalidStore(frame, a);
    default:
      if (a.selector < SEL_UNSET) return ReportInvalidStore(frame, a);
      return Variable_SetOnTarget(a.selector, a.id, a.index, &value);
  }
}

// Member stores of the object runtime (selectors -9 and -10).
void StoreMember(SVMFrame* frame, const SVarAccess& a, SValue& x, SValue& key, SValue& value) {
  uint32_t kind = SValue_Kind(x);
  if (a.selector == SEL_MEMBER && kind == VALUE_ARRAY) {
    // An array takes the key as an element number. Keys of objects go through putMemberByKey
    // unconverted.
    SValue_Assign(x, value, SValue_ToInt32(key));
  } else if (a.selector == SEL_MEMBER && kind == VALUE_OBJECT && x.pObj) {
    VM_ObjectOps.putMemberByKey(x, key, value);
  } else if ((kind == VALUE_OBJECT || kind == VALUE_PTR) && x.pObj) {
    if (a.selector == SEL_OBJECT_VALUE && a.id >= VARIABLE_SLOT_BASE)
      Variable_PutMember(x.pObj, a.id - VARIABLE_SLOT_BASE, a.index, value);
  } else if (!VMBadRefsIgnore) {
    // The flag is true for unset as well as undefined, which keeps a store's error a TypeError.
    ThrowUnresolved(frame, a, true);
  }
}

// Takes a typed value off the stack into an SValue; false for a type that
// a store cannot take.
bool TakeValue(uint32_t type, bool int64AsReal, uint8_t*& sp, SValue& v) {
  // Numbers and bools are widened to a double payload: int32 7 becomes real 7.0, and a nonzero
  // bool becomes 1.0. For a string or variable the stack's reference passes to v, so the taker
  // must release it. On false sp has not moved.
  v.flags = 0;
  switch (type) {
    case TYPE_DOUBLE: v.val = VM_Read<double>(sp); v.kind = VALUE_REAL; sp += 8; return true;
    case TYPE_INT32: v.val = VM_Read<int32_t>(sp); v.kind = VALUE_REAL; sp += 4; return true;
    case TYPE_INT64:
      // Only the TYPE_INT32 form of Pop asks for a real; the other form keeps the int64, because a
      // double holds whole numbers exactly only up to 2^53.
      if (int64AsReal) {
        v.val = static_cast<double>(VM_Read<int64_t>(sp));
        v.kind = VALUE_REAL;
      } else {
        v.v64 = VM_Read<int64_t>(sp);
        v.kind = VALUE_INT64;
      }
      sp += 8;
      return true;
    case TYPE_BOOL: v.val = VM_Read<int32_t>(sp) != 0 ? 1.0 : 0.0; v.kind = VALUE_BOOL; sp += 4; return true;
    case TYPE_VARIABLE: v = VM_LoadValue(sp); sp += 16; return true;
    case TYPE_STRING: v.pRefString = VM_Read<SRefString*>(sp); v.kind = VALUE_STRING; sp += 8; return true;
    default: return false;
  }
}

// Moves the top item below the n bytes that follow it and then drops m bytes. For a 16-byte item
// with a low byte of 4 and a second byte of 0, n is 16 and m is 0: A B becomes B A. Both bytes are
// signed counts of 4-byte units.
uint8_t* Rotate(uint32_t word, uint8_t* sp, SVMFrame* frame) {
  int32_t w = VM_StackWidth(Instr_Type2(word));
  if (Instr_Type2(word) > TYPE_STRING) w = 0;
  int32_t n = static_cast<int8_t>(word & 0xFF) * 4;
  int32_t m = static_cast<int8_t>((word >> 8) & 0xFF) * 4;
  // A negative m lowers sp, which must not leave the stack's memory; a negative n would turn into
  // a huge size in the copies below.
  if (n < 0 || sp + m < frame->stack) {
    VM_ErrorInFrame(frame, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  // Asks for the larger of the bytes moved and the bytes dropped: with w 16, n 16 and m 48 that is
  // 48.
  if (!VM_StackHolds(frame, sp, w + n > m ? w + n : m, "Pop")) return sp;
  uint8_t item[16];
  std::memcpy(item, sp, static_cast<size_t>(w));
  // Source and target overlap as soon as n exceeds w, hence memmove; the saved item then fills the
  // gap at sp + n.
  std::memmove(sp, sp + w, static_cast<size_t>(n));
  std::memcpy(sp + n, item, static_cast<size_t>(w));
  return sp + m;
}

uint8_t* PushBool(uint8_t* sp, bool b) {
  sp -= 16;
  SValue v;
  v.val = b ? 1.0 : 0.0;
  v.flags = 0;
  v.kind = VALUE_BOOL;
  VM_StoreValue(sp, v);
  return sp;
}

// Expects sp already past the object values and pushes the bool answer there. x and key are
// borrowed: Pop frees them after this returns. x is null when the access has no object value.
uint8_t* Delete(SVMFrame* frame, uint8_t* sp, const SVarAccess& a, SValue* x, const SValue* key) {
  if ((a.selector == SEL_MEMBER || a.selector == SEL_OBJECT_VALUE) && x && SValue_Kind(*x) == VALUE_UNSET) {
    VM_ObjectOps.throwReferenceError("Cannot find variable to delete");
    return PushBool(sp, false);
  }
  bool result = false;
  switch (a.selector) {
    case SEL_MEMBER:
    case SEL_OBJECT_VALUE:
      // Through the object's delete operation.
      if (x) result = VM_ObjectOps.deleteMember(*x, a.selector == SEL_MEMBER ? key : nullptr, a.id - VARIABLE_SLOT_BASE);
      break;
    case SEL_ENCLOSING:
      for (CObjectBase* o = frame->locals; o; o = o->m_pScopeLink) {
        SValue* cell = Variable_Cell(o, a.id - VARIABLE_SLOT_BASE);
        // The nearest scope with a set cell decides and the search stops there, even if the answer
        // is false. The slot itself remains: a configurable cell is assigned undefined, so it
        // still counts as set afterwards.
        if (cell && SValue_Kind(*cell) != VALUE_UNSET) {
          if (cell->flags & CELL_FLAG_CONFIGURABLE) {
            SValue undefined{};
            AssignUndefined(undefined);
            SValue_Assign(*cell, undefined, a.index);
            result = true;
          }
          break;
        }
      }
      break;
    case SEL_SCOPE_CHAIN: result = Variable_ScopeChain_Delete(a.id, a.index); break;
    case SEL_LOCAL: {
      SValue* cell = Variable_Cell(frame->locals, a.id - VARIABLE_SLOT_BASE);
      result = cell && SValue_Kind(*cell) == VALUE_UNDEFINED;
      break;
    }
    default: result = false; break;
  }
  return PushBool(sp, result);
}

}  // namespace

// Type 1 picks the width and the source. Plain numbers and bools are copied as raw 8 or 4 bytes
// without becoming an SValue, so the instruction that consumes them must know the type.
VM_HANDLER(Push) {
  switch (Instr_Type1(word)) {
    case TYPE_DOUBLE:
    case TYPE_INT64:
      sp -= 8;
      // Copied bytewise because the operand words and sp are both aligned to 4 bytes only.
      std::memcpy(sp, operand, 8);
      return sp;
    case TYPE_INT32:
    case TYPE_BOOL:
    case TYPE_FLOAT:
      sp -= 4;
      std::memcpy(sp, operand, 4);
      return sp;
    case TYPE_INT16:
      sp -= 4;
      // The value sits in the instruction word and is widened to a 4-byte item; no operand is
      // read.
      VM_Write<int32_t>(sp, Instr_Imm16(word));
      return sp;
    case TYPE_STRING: {
      // The record made from the table's text belongs to the stack item, and whoever pops it has
      // to release it.
      SValue text{};
      SValue_InitString(text, Strg_Get(static_cast<int32_t>(*operand)));
      sp -= 8;
      VM_Write<SRefString*>(sp, text.pRefString);
      return sp;
    }
    case TYPE_WATCHSTRING: {
      const char* entry = VM_Debugger.watchString(static_cast<int32_t>(*operand));
      // A watch string that is not found is pushed as a null record, still 8 bytes wide. DoPopNull
      // and DoDup test for such a null.
      SRefString* record = nullptr;
      if (entry) {
        SValue text{};
        SValue_InitString(text, entry);
        record = text.pRefString;
      }
      sp -= 8;
      VM_Write<SRefString*>(sp, record);
      return sp;
    }
    case TYPE_VARIABLE:
      return PushVariable(word, sp, operand, frame);
    default:
      return sp;
  }
}

namespace {
// Pushes a copy of the owner's slot; answers whether it was set.
inline bool PushSlot(CObjectBase* owner, int32_t id, uint8_t*& sp) {
  // Looks at this one owner, with no array index and no scope search. The slot gets its own
  // reference by SValue_Copy and is pushed even when unset, so a caller can report the failure and
  // still return a consistent sp.
  sp -= 16;
  SValue v;
  SetUnset(v);
  SValue* cell = Variable_Cell(owner, id - VARIABLE_SLOT_BASE);
  if (cell) SValue_Copy(v, *cell);
  VM_StoreValue(sp, v);
  return SValue_Kind(v) != VALUE_UNSET;
}
}  // namespace

VM_HANDLER(DoPushLocal) {
  int32_t id = VarWord_Id(*operand);
  // The message appears in object-runtime games too, where the generic push stays silent about an
  // unset value that was read without failure.
  if (!PushSlot(frame->locals, id, sp)) {
    const SReportName name = VarName(frame, SEL_LOCAL, id);
    VM_ErrorInFrame(frame, "local variable %.*s%s(%d, %d) not set before reading it.", name.length, name.text,
                    name.marker, id, ARRAY_NO_INDEX);
  }
  return sp;
}

VM_HANDLER(DoPushGlobal) {
  int32_t id = VarWord_Id(*operand);
  // Reads the global object's slot directly, with the same unset test as DoPushLocal; the item is
  // already on the stack when the error is raised.
  if (!PushSlot(GlobalObject, id, sp)) {
    const SReportName name = VarName(frame, SEL_GLOBAL, id);
    VM_ErrorInFrame(frame, "global variable name '%.*s%s' index (%d) not set before reading it.", name.length,
                    name.text, name.marker, id);
  }
  return sp;
}

VM_HANDLER(DoPushBuiltin) {
  int32_t id = VarWord_Id(*operand);
  sp -= 16;
  SValue v;
  std::memset(&v, 0, sizeof v);
  // A zeroed item is pushed before the error, so the instruction leaves one value on the stack on
  // this path as well. The count is also the first id that is refused.
  if (id >= Variable_BuiltIn_Count()) {
    VM_StoreValue(sp, v);
    VM_ErrorInFrame(frame, "DoPushBuiltin :: variable index is out of range %d max is %d", id,
                    Variable_BuiltIn_Count());
    return sp;
  }
  // The getter gets no instance and no index, so this form suits built-ins that depend on neither.
  Variable_BuiltIn_Table[id].getter(nullptr, ARRAY_NO_INDEX, &v);
  VM_StoreValue(sp, v);
  return sp;
}

VM_HANDLER(DoPushI) {
  sp -= 4;
  VM_Write<int32_t>(sp, Instr_Imm16(word));
  return sp;
}

namespace {
void ReportStoreFailure(SVMFrame* frame, const SVarAccess& a) {
  const SReportName name = VarName(frame, a.selector, a.id);
  // The row and column figures mean something only while raised is set. The callers zero it right
  // before storing, since a leftover from an earlier access would pick the wrong message.
  if (ArrayRangeError.raised)
    VM_ErrorInFrame(frame, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%.*s%s(%d,%d)",
                    ArrayRangeError.row, ArrayRangeError.column, ArrayRangeError.rowCount, ArrayRangeError.rowLength,
                    a.selector, name.length, name.text, name.marker, a.id, a.index);
  else
    VM_ErrorInFrame(frame, "Pop :: Execution Error - Variable set failed %.*s%s - read only variable?", name.length,
                    name.text, name.marker);
}
// Pushes value field by field, as a getter wrote them (one 16-byte load of
// fields just stored apart stalls).
uint8_t* PushFields(uint8_t* sp, const SValue& value) {
  // The offsets 0, 8 and 12 have to match the layout of SValue, because other handlers load the
  // item as a whole.
  sp -= 16;
  VM_Write(sp, value.v64);
  VM_Write(sp + 8, value.flags);
  VM_Write(sp + 12, value.kind);
  return sp;
}
}  // namespace

// push.v self.B and pop.v.v self.B of an instance built-in variable B as a
// whole (preparation checks the shape): the getter or setter is called at
// once, with what the generic forms report when it fails. A store takes a
// number (anything else goes through Pop).
bool VM_ReadSelfBuiltin(SVMFrame* frame, uint32_t varWord, SValue& value) {
  // Reads without reporting: the caller hands value and result to VM_PushSelfBuiltinValue. The id
  // indexes the built-in table unchecked, so it must come from a prepared instruction. A self that
  // is no instance reaches the getter as null.
  SetUnset(value);
  Variable_TargetMissing = false;
  CRuntimeOwnerHold hold;
  return Variable_BuiltIn_Table[VarWord_Id(varWord)].getter(AsInstance(frame->self), ARRAY_NO_INDEX, &value);
}

// The second half of the read: reports a failure, then pushes the value regardless. The access
// record is rebuilt because the messages need selector and id.
uint8_t* VM_PushSelfBuiltinValue(SVMFrame* frame, uint8_t* sp, uint32_t varWord, const SValue& value, bool ok) {
  SVarAccess a{VarWord_Id(varWord), ARRAY_NO_INDEX, SEL_SELF, varWord};
  if (!ok || SValue_Kind(value) == VALUE_UNSET) ReportReadFailure(frame, a, ok, value);
  return PushFields(sp, value);
}

// On false the failure has already been reported, so the caller must not report it again.
bool VM_StoreSelfBuiltin(SVMFrame* frame, uint32_t varWord, const SValue& value) {
  SVarAccess a{VarWord_Id(varWord), ARRAY_NO_INDEX, SEL_SELF, varWord};
  ArrayRangeError.raised = 0;
  if (Variable_SetValueOn(frame->self, a.id, ARRAY_NO_INDEX, &value)) return true;
  ReportStoreFailure(frame, a);
  return false;
}

VM_HANDLER(DoPushSelfBuiltin) {
  SValue value;
  // The number-only read is tried first; when it declines, the table's getter produces the value.
  if (VM_ReadSelfBuiltinNumber(frame, *operand, value)) return PushFields(sp, value);
  SVarAccess a{VarWord_Id(*operand), ARRAY_NO_INDEX, SEL_SELF, *operand};
  // Reset after the declined attempt, so that an unset result below can come only from the getter.
  SetUnset(value);
  Variable_TargetMissing = false;
  CRuntimeOwnerHold hold;
  bool ok = Variable_BuiltIn_Table[a.id].getter(AsInstance(frame->self), ARRAY_NO_INDEX, &value);
  if (!ok || SValue_Kind(value) == VALUE_UNSET) ReportReadFailure(frame, a, ok, value);
  return PushFields(sp, value);
}

VM_HANDLER(DoPopSelfBuiltin) {
  // With fewer than 16 bytes there is no complete item to load; Pop gets the untouched sp and
  // makes its own depth check.
  if (frame->base - sp < 16) return Pop(word, sp, operand, frame);
  SValue value = VM_LoadValue(sp);
  uint32_t kind = SValue_Kind(value);
  // These kinds hold no reference, which is why the paths below can drop the item without a
  // release. The load did not move sp, so Pop finds the stack as it was.
  if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL)
    return Pop(word, sp, operand, frame);
  ArrayRangeError.raised = 0;
  // Reals alone take the short way; other number kinds, and a real it declines, go through
  // Variable_SetValueOn. The item is dropped even after a failed store.
  if (kind == VALUE_REAL && VM_StoreSelfBuiltinNumber(frame, *operand, value.val)) return sp + 16;
  SVarAccess a{VarWord_Id(*operand), ARRAY_NO_INDEX, SEL_SELF, *operand};
  if (!Variable_SetValueOn(frame->self, a.id, ARRAY_NO_INDEX, &value)) ReportStoreFailure(frame, a);
  return sp + 16;
}

// Type 1 selects the form: TYPE_INT16 rotates, TYPE_VARIABLE has index, selector and object values
// on top of the value, and TYPE_INT32 has the value on top of index and selector. Type 2 is the
// value's type, or marks a delete or a declaration.
VM_HANDLER(Pop) {
  uint32_t t1 = Instr_Type1(word);
  uint32_t t2 = Instr_Type2(word);
  if (t1 == TYPE_INT16) return Rotate(word, sp, frame);
  if (t1 != TYPE_VARIABLE && t1 != TYPE_INT32) {
    VM_ErrorInFrame(frame, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  SVarAccess a;
  SValue value{};
  SValue x{}, key{};
  bool hasX = false;
  // Complete for the TYPE_INT32 form. The other form checks again after decoding, when it knows
  // whether 16 or 32 object bytes lie in between.
  if (!VM_StackHolds(frame, sp, AccessBytes(word, operand) + TakenWidth(t2), "Pop")) return sp;
  if (t1 == TYPE_INT32) {
    // The value must come off before DecodeAccess here; in the other order its bytes would be read
    // as index and selector.
    if (t2 == TYPE_FLOAT || t2 >= TYPE_WATCHSTRING || !TakeValue(t2, true, sp, value)) {
      VM_ErrorInFrame(frame, "Pop :: Execution Engine");
      return sp;
    }
    sp = DecodeAccess(word, sp, operand, a);
  } else {
    sp = DecodeAccess(word, sp, operand, a);
    int32_t objectBytes = !MemberAccess(a) ? 0 : a.selector == SEL_MEMBER ? 32 : 16;
    if (!VM_StackHolds(frame, sp, objectBytes + TakenWidth(t2), "Pop")) return sp;
    if (objectBytes == 32) {
      // The object is on top and the key below it, the same order PushMember reads.
      std::memcpy(&x, sp, 16);
      std::memcpy(&key, sp + 16, 16);
      sp += 32;
      hasX = true;
    } else if (objectBytes == 16) {
      std::memcpy(&x, sp, 16);
      sp += 16;
      hasX = true;
    }
    if (t2 == TYPE_NONE) {  // delete
      // The bool answer goes to the slot the operands left. x and key are copies, so overwriting
      // their old place does no harm, and they are freed once Delete has finished with them.
      sp = Delete(frame, sp, a, hasX ? &x : nullptr, hasX ? &key : nullptr);
      if (hasX) {
        if (SValue_NeedsRelease(x)) SValue_Free(x);
        if (SValue_NeedsRelease(key)) SValue_Free(key);
      }
      return sp;
    }
    if (t2 == TYPE_UNDEFINED) {  // declare
      // Declaring clears the cell in the running call's own locals, without following scope links.
      // Slot 0 is spared because FindArgument looks there for the arguments object.
      if (a.selector == SEL_ENCLOSING) {
        if (a.id != VARIABLE_SLOT_BASE)
          if (SValue* cell = Variable_Cell(frame->locals, a.id - VARIABLE_SLOT_BASE)) SValue_Clear(*cell);
        return sp;
      }
      // Other declarations go on as a store of an unset value, which an object-runtime game
      // refuses with the ReferenceError below.
      SetUnset(value);
    } else if (t2 == TYPE_FLOAT || t2 == TYPE_WATCHSTRING || t2 > TYPE_UNDEFINED ||
               !TakeValue(t2, false, sp, value)) {
      VM_ErrorInFrame(frame, "Pop :: Execution Engine");
      return sp;
    }
  }
  if (a.varWord & VARWORD_CLEAR_CONFIGURABLE) value.flags &= ~CELL_FLAG_CONFIGURABLE;
  if (Game_ObjectRuntime && SValue_Kind(value) == VALUE_UNSET) {
    char text[kMessageBytes];
    const SReportName name = VarName(frame, a.selector, a.id);
    std::snprintf(text, sizeof text, "Attempting to set variable %.*s%s to an invalid value", name.length, name.text,
                  name.marker);
    VM_ObjectOps.throwReferenceError(text);
    return sp;
  }
  ArrayRangeError.raised = 0;
  bool stored = true;
  if (hasX) StoreMember(frame, a, x, key, value);
  else stored = StoreBySelector(frame, a, value);
  if (!stored) ReportStoreFailure(frame, a);
  // The stores take their own copy, so the reference that came off the stack is released here,
  // after success and failure alike. Doing this before the store would hand it a dead value.
  if (SValue_NeedsRelease(value)) SValue_Free(value);
  if (hasX) {
    if (SValue_NeedsRelease(x)) SValue_Free(x);
    if (SValue_NeedsRelease(key)) SValue_Free(key);
  }
  return sp;
}

// The form of Pop for a 16-byte value and a local target. It shares Pop's operand order: index,
// then selector, then value.
VM_HANDLER(DoPopToLocal) {
  if (!VM_StackHolds(frame, sp, AccessBytes(word, operand) + 16, "Pop")) return sp;
  uint32_t varWord = *operand;
  int32_t index = ARRAY_NO_INDEX;
  if (VarWord_HasIndex(varWord)) {
    index = VM_Read<int32_t>(sp);
    sp += 4;
  }
  // A selector on the stack is discarded unread because the target is fixed, but its 4 bytes must
  // go or the value would be loaded from the wrong place.
  if (!VarWord_SelectorImmediate(varWord)) sp += 4;
  SValue v = VM_LoadValue(sp);
  if (SValue* cell = Variable_Cell(frame->locals, VarWord_Id(varWord) - VARIABLE_SLOT_BASE)) {
    CGCOwnerHold hold(frame->locals);
    SValue_Assign(*cell, v, index);
  }
  // Runs even when there was no cell to assign, so a dropped store does not leak the value's
  // reference.
  SValue_Clear(v);
  return sp + 16;
}

VM_HANDLER(DoPopNull) {
  // Break instructions arrive at this handler too and must be sorted out first, before their word
  // is read as a type to pop.
  if (Instr_IsBreak(word)) return DoBreak(word, sp, operand, frame);
  if (!VM_StackHolds(frame, sp, TakenWidth(Instr_Type1(word)), "DoPopNull")) return sp;
  switch (Instr_Type1(word)) {
    case TYPE_DOUBLE:
    case TYPE_INT64: return sp + 8;
    case TYPE_FLOAT:
    case TYPE_INT32:
    case TYPE_BOOL: return sp + 4;
    case TYPE_STRING: {
      SValue text{};
      text.pRefString = VM_Read<SRefString*>(sp);
      text.kind = VALUE_STRING;
      // The stack item was the record's owner, so popping it gives up the reference; a null record
      // has nothing to free.
      if (text.pRefString) SValue_Free(text);
      return sp + 8;
    }
    case TYPE_VARIABLE: {
      SValue v = VM_LoadValue(sp);
      // The throw does not skip the rest: the item is still cleared and removed. An iterator is
      // handed to dropIterator first, while its value is intact.
      if (SValue_Kind(v) == VALUE_UNSET) VM_ObjectOps.throwReferenceError("DoPopNull : Could not find variable");
      if (SValue_Kind(v) == VALUE_ITERATOR) VM_ObjectOps.dropIterator(v);
      SValue_Clear(v);
      return sp + 16;
    }
    default: return sp;
  }
}

// Three forms share this handler: a swap of two groups when bits 8 to 14 are not zero, a pick of
// one deeper item when bit 15 is set, and otherwise a copy of the top items.
VM_HANDLER(DoDup) {
  uint32_t type = Instr_TypeByte(word);
  uint32_t mode = (word >> 8) & 0x7F;  // bit 15 belongs to the pick form
  if (mode != 0) {  // swap mode
    if (type >= 7) return sp;
    if (type != TYPE_VARIABLE) {
      VM_Error("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
      return sp;
    }
    // Bits 4 to 7 count the items that move down and bits 0 to 3 those they move past. A low byte
    // of 0x21 gives 32 and 16 bytes: A B C becomes C A B. References travel with the bytes, so no
    // counts change.
    int32_t len = static_cast<int32_t>((word >> 4) & 0xF) * 16;
    int32_t n = static_cast<int32_t>(word & 0xF) * 16;
    if (!VM_StackHolds(frame, sp, len + n, "DoDup")) return sp;
    // Enough for the largest group: 15 items of 16 bytes.
    uint8_t moved[240];
    std::memcpy(moved, sp, static_cast<size_t>(len));
    std::memmove(sp, sp + len, static_cast<size_t>(n));
    std::memcpy(sp + n, moved, static_cast<size_t>(len));
    return sp;
  }
  if (type > TYPE_STRING) return sp;
  int32_t width = (type == TYPE_DOUBLE || type == TYPE_INT64 || type == TYPE_STRING) ? 8
                  : type == TYPE_VARIABLE                                          ? 16
                                                                                   : 4;
  int32_t count = 1, depth = 0;
  // 0x8002 in the low half picks the third item from the top, and 0x0001 copies the top two. Depth
  // and count are in items of the given type, not in bytes.
  if (word & 0x8000) depth = static_cast<int32_t>(word & 0x7FFF);
  else count = static_cast<int32_t>(word & 0x7FFF) + 1;
  int32_t bytes = count * width;
  uint8_t* source = sp + depth * width;
  if (!VM_StackHolds(frame, sp, int64_t(depth) * width + bytes, "DoDup")) return sp;
  // Keeps 1024 bytes free below the new top. Growing may move the stack, so the source is carried
  // over as an offset from sp; the old pointer would be stale.
  while (sp - bytes - frame->stack < 1024) {
    std::ptrdiff_t offset = source - sp;
    sp = VM_GrowStack(frame, sp);
    source = sp + offset;
  }
  uint8_t* target = sp - bytes;
  // Keeps the order, so A B becomes A B A B. The target lies wholly below sp and the source at or
  // above it, so they cannot overlap.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* from = source + i * width;
    uint8_t* to = target + i * width;
    if (type == TYPE_VARIABLE) {
      SValue dst, src = VM_LoadValue(from);
      AssignUndefined(dst);
      // A variable may hold a reference, so it is copied as a value and the new item owns its own;
      // raw bytes would let two pops release one reference.
      SValue_Copy(dst, src);
      VM_StoreValue(to, dst);
    } else if (type == TYPE_STRING) {
      SRefString* record = VM_Read<SRefString*>(from);
      SValue text{};
      // A string gets a new record made from the same text, so both items can be freed
      // independently. A null record is passed on as null text.
      SValue_InitString(text, record ? record->m_pString : nullptr);
      VM_Write<SRefString*>(to, text.pRefString);
    } else {
      std::memcpy(to, from, static_cast<size_t>(width));
    }
  }
  return target;
}
