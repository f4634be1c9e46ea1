// DoConv: converts the top item from type 1 to type 2 in place, and its
// fast form for int32 to variable.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "foundation/value_helpers.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_arith_modes.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_operands.h"

namespace {

// A source after its effective type: a typed class, or a variable whose
// kind the instruction does not take (converted through the getters).
struct SSource {
  SOperand o;
  bool fallback = false;
};

SRefString* NewText(const char* text) { return VM_NewStringRecord(text, int32_t(std::strlen(text))); }

// The end of the item stays fixed while its start moves: a 4-byte source turned into a 16-byte
// variable starts at sp - 12, and the reverse starts at sp + 12.
uint8_t* PlaceConverted(uint8_t* sp, int32_t sourceWidth, uint32_t target, const void* item) {
  int32_t width = VM_StackWidth(target);
  uint8_t* p = sp + sourceWidth - width;
  std::memmove(p, item, size_t(width));
  return p;
}

// Sets only the tag fields; the payload is the caller's to fill.
void SetVar(SValue& v, uint32_t kind) {
  v.flags = 0;
  v.kind = kind;
}

// Fallback conversions of a variable of a kind the instruction does not take.
bool FromVariable(uint32_t target, SValue* var, uint8_t* out) {
  // The getters read an aligned copy.
  switch (target) {
    // The getters take an argument array and an index, so the single variable is passed as element
    // 0.
    case TYPE_DOUBLE: VM_Write(out, Arg_GetReal(var, 0)); return true;
    case TYPE_FLOAT: VM_Write(out, Arg_GetFloat(var, 0)); return true;
    case TYPE_INT32: VM_Write(out, Arg_GetInt32(var, 0)); return true;
    case TYPE_INT64: VM_Write(out, Arg_GetInt64(var, 0)); return true;
    case TYPE_BOOL:
      if (SValue_Kind(*var) == VALUE_STRING)
        VM_Write(out, int32_t(std::strcmp(SRefString_Text(var->pRefString), "true") == 0));
      else VM_Write(out, int32_t(Arg_GetBool(var, 0)));
      return true;
    case TYPE_STRING: {
      SRefString* s;
      if (SValue_Kind(*var) == VALUE_STRING && var->pRefString) {
        s = var->pRefString;
        ++s->m_refCount;
      } else {
        // The buffer is only scratch space: its text goes into a new string record and it is freed
        // at once.
        int64_t capacity = 64;
        char* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        char* cursor = buffer;
        SValue_AppendText(cursor, buffer, capacity, *var);
        s = NewText(buffer);
        MemoryManager::Free(buffer);
      }
      VM_Write(out, s);
      return true;
    }
    default: return false;
  }
}

// Writes the converted item to out and returns false for a pair it has no rule for. A string
// source gives up its reference on success, either by release or by moving it to the target, and
// keeps it on refusal.
bool Typed(uint32_t target, const SOperand& o, uint8_t* out) {
  char text[64];
  switch (o.cls) {
    case OpClass::Double: case OpClass::Float: {
      double d = o.d;
      switch (target) {
        case TYPE_DOUBLE: VM_Write(out, d); return true;
        case TYPE_FLOAT: VM_Write(out, static_cast<float>(d)); return true;
        case TYPE_INT32: VM_Write(out, VM_TruncInt32(d)); return true;
        case TYPE_INT64: VM_Write(out, VM_TruncInt64(d)); return true;
        // Truth needs more than one half: 0.5 and -3 give false, 0.6 gives true.
        case TYPE_BOOL: VM_Write(out, int32_t(d > 0.5)); return true;
        case TYPE_STRING:
          // The %g format keeps six significant digits, so 1234567 becomes "1.23457e+06".
          std::snprintf(text, sizeof text, "%g", d);
          VM_Write(out, NewText(text));
          return true;
        default: return false;
      }
    }
    case OpClass::Int32:
      switch (target) {
        case TYPE_DOUBLE: VM_Write(out, double(o.i)); return true;
        case TYPE_FLOAT: VM_Write(out, float(o.i)); return true;
        case TYPE_INT32: VM_Write(out, o.i); return true;
        case TYPE_INT64: VM_Write(out, int64_t(o.i)); return true;
        // Only positive integers are true, so -1 gives false.
        case TYPE_BOOL: VM_Write(out, int32_t(o.i > 0)); return true;
        case TYPE_STRING:
          std::snprintf(text, sizeof text, "%d", o.i);
          VM_Write(out, NewText(text));
          return true;
        default: return false;
      }
    case OpClass::Int64:
      switch (target) {
        case TYPE_DOUBLE: VM_Write(out, double(o.l)); return true;
        case TYPE_FLOAT: VM_Write(out, float(o.l)); return true;
        // Keeps the low 32 bits instead of clamping: 4294967297 becomes 1.
        case TYPE_INT32: VM_Write(out, static_cast<int32_t>(static_cast<uint32_t>(o.l))); return true;
        case TYPE_INT64: VM_Write(out, o.l); return true;
        case TYPE_BOOL: VM_Write(out, int32_t(o.l > 0)); return true;
        case TYPE_STRING:
          std::snprintf(text, sizeof text, "%" PRId64, o.l);
          VM_Write(out, NewText(text));
          return true;
        default: return false;
      }
    case OpClass::Bool: {
      // Any nonzero payload is brought to 1 first, so a stored 2 still converts to 1 or "true".
      int32_t b = o.i != 0;
      switch (target) {
        case TYPE_DOUBLE: VM_Write(out, double(b)); return true;
        case TYPE_FLOAT: VM_Write(out, float(b)); return true;
        case TYPE_INT32: case TYPE_BOOL: VM_Write(out, b); return true;
        case TYPE_INT64: VM_Write(out, int64_t(b)); return true;
        case TYPE_STRING: VM_Write(out, NewText(b ? "true" : "false")); return true;
        default: return false;
      }
    }
    case OpClass::String: {
      // A target no conversion makes is refused before the text is read.
      if (target > TYPE_STRING || target == TYPE_VARIABLE) return false;
      const char* t = SRefString_Text(o.s);
      switch (target) {
        // The C parsers take the leading number and yield 0 where there is none: "12abc" gives 12
        // and "abc" gives 0.
        case TYPE_DOUBLE: VM_Write(out, std::atof(t)); break;
        case TYPE_FLOAT: VM_Write(out, static_cast<float>(std::atof(t))); break;
        case TYPE_INT32: VM_Write(out, int32_t(std::atoi(t))); break;
        case TYPE_INT64: VM_Write(out, int64_t(std::atoll(t))); break;
        // Only the exact text "true" counts; "1" and "True" give false.
        case TYPE_BOOL: VM_Write(out, int32_t(std::strcmp(t, "true") == 0)); break;
        case TYPE_STRING: VM_Write(out, o.s); return true;  // the reference moves
        default: return false;
      }
      // The text pointer t belongs to this record, so the release has to follow the parsing.
      if (o.s) SRefString::Release(o.s);
      return true;
    }
    default: return false;
  }
}

// To a variable value.
bool ToVariable(const SOperand& o, SValue& v) {
  // Clears the full eight payload bytes before a case fills them.
  v.v64 = 0;
  switch (o.cls) {
    case OpClass::Double: case OpClass::Float: v.val = o.d; SetVar(v, VALUE_REAL); return true;
    // An int32 becomes a real, which holds every int32 exactly. An int64 keeps its own kind below,
    // since a double cannot hold all of its values.
    case OpClass::Int32: v.val = o.i; SetVar(v, VALUE_REAL); return true;
    case OpClass::Int64: v.v64 = o.l; SetVar(v, VALUE_INT64); return true;
    case OpClass::Bool: v.val = o.i ? 1.0 : 0.0; SetVar(v, VALUE_BOOL); return true;
    // The reference moves into the variable with its count unchanged, so the source must not be
    // released afterwards.
    case OpClass::String: v.pRefString = o.s; SetVar(v, VALUE_STRING); return true;
    default: return false;
  }
}

// Converts by the object runtime's rules, to a 4-byte bool when bit 0x100 is set and otherwise to
// a real variable. The item is first turned into a value of its own, which both ways clear once
// converted.
uint8_t* ObjectMode(uint32_t word, uint8_t* sp) {
  uint32_t t1 = Instr_Type1(word);
  int32_t width = VM_StackWidth(t1);
  SValue v;
  VM_ItemToValue(t1, sp, v);
  if (SValue_Kind(v) == VALUE_UNSET) {
    VM_ObjectOps.throwReferenceError("could not find lhs variable on conv");
    // The error call can return, so the unset value is made undefined for the conversion that
    // follows.
    v.kind = VALUE_UNDEFINED;
  }
  if (word & 0x100u) {
    bool b = VM_ObjectOps.toBoolean(v);
    SValue_Clear(v);
    uint8_t* p = sp + width - 4;
    VM_Write(p, int32_t(b));
    return p;
  }
  SValue n{};
  if (VM_ObjectOps.toNumber(n, v) != 0) {
    VM_ObjectOps.throwTypeError("DoConv - could not convert expr to a number");
    // After a failed conversion the result is 0, so the stack still receives a well-formed number.
    n.val = 0;
  }
  SValue_Clear(v);
  VM_SetValue(n, VALUE_REAL, n.val);
  // The result is a full 16-byte variable ending where the source ended, so a narrower source
  // makes the stack grow downwards.
  uint8_t* p = sp + width - 16;
  std::memcpy(p, &n, 16);
  return p;
}

}  // namespace

VM_HANDLER(DoConv) {
  if (!VM_Holds(frame, sp, VM_StackWidth(Instr_Type1(word)), "DoConv")) return sp;
  // Either bit of 0x300 selects the object runtime's conversion, which does not look at the second
  // type.
  if (word & 0x300u) return ObjectMode(word, sp);
  uint32_t t1 = Instr_Type1(word), t2 = Instr_Type2(word);
  int32_t width = VM_StackWidth(t1);
  // Sixteen bytes hold the widest result, a variable. Building it here keeps the source on the
  // stack intact until the conversion has succeeded.
  alignas(16) uint8_t out[16] = {};

  SOperand o;
  if (t1 == TYPE_VARIABLE) {
    SValue copy = VM_LoadValue(sp);
    SValue* var = &copy;
    bool fallback = false;
    o.isVar = true;
    o.at = sp;
    o.var = copy;
    switch (SValue_Kind(*var)) {
      // A bool variable is read as a number here, so true converted to a string gives "1", while a
      // typed bool gives "true".
      case VALUE_REAL: case VALUE_BOOL: o.cls = OpClass::Double; o.d = var->val; break;
      case VALUE_STRING: o.cls = OpClass::String; o.s = var->pRefString; break;
      // Undefined and null act as a false bool: number targets get 0 and a string target gets
      // "false".
      case VALUE_UNDEFINED: case VALUE_NULL: o.cls = OpClass::Bool; o.i = 0; break;
      case VALUE_INT32: o.cls = OpClass::Int32; o.i = var->v32; break;
      case VALUE_INT64: o.cls = OpClass::Int64; o.l = var->v64; break;
      // VM_ErrorInFrame returns when errors are ignored or an exit game exists, so the fallback
      // still has to leave a proper item on the stack.
      case VALUE_ARRAY: VM_ErrorInFrame(frame, "DoConv :1: illegal array use"); fallback = true; break;
      case VALUE_PTR: VM_ErrorInFrame(frame, "DoConv :1: illegal pointer use"); fallback = true; break;
      case VALUE_UNSET: VM_ErrorInFrame(frame, "DoConv :1: Could not find variable"); fallback = true; break;
      default: VM_ErrorInFrame(frame, "DoConv :1: Malformed variable"); fallback = true; break;
    }
    if (fallback) {
      // With a variable as target, the item already has the right shape and stays as it is.
      if (t2 == TYPE_VARIABLE) return sp;
      if (!FromVariable(t2, var, out)) {
        VM_ErrorInFrame(frame, "DoConv :: Execution Error");
        return sp;
      }
      // The source is released only after FromVariable has read it, and before its place is
      // overwritten.
      VM_ReleaseStackValue(copy, sp);
      return PlaceConverted(sp, width, t2, out);
    }
  } else {
    VM_ReadTyped(t1, sp, o);
    if (o.cls == OpClass::None) {
      VM_ErrorInFrame(frame, "DoConv :: Execution Error");
      return sp;
    }
  }

  if (t2 == TYPE_VARIABLE) {
    SValue v;
    if (!ToVariable(o, v)) {
      VM_ErrorInFrame(frame, "DoConv :: Execution Error");
      return sp;
    }
    VM_StoreValue(out, v);
    return PlaceConverted(sp, width, t2, out);
  }
  // On refusal sp is returned unchanged, so the source item, including any string reference, is
  // still on the stack.
  if (!Typed(t2, o, out)) {
    VM_ErrorInFrame(frame, "DoConv :: Execution Error");
    return sp;
  }
  return PlaceConverted(sp, width, t2, out);
}

// Gives the same result as DoConv from int32 to variable without decoding types: 7 becomes the
// real 7.0.
VM_HANDLER(DoConvIntToVar) {
  if (!VM_Holds(frame, sp, 4, "DoConv")) return sp;
  SValue v;
  VM_SetValue(v, VALUE_REAL, VM_Read<int32_t>(sp));
  // The variable covers sp - 12 to sp + 4 and so overlaps the integer, which is why the integer is
  // read before this store.
  uint8_t* p = sp + 4 - 16;
  VM_StoreValue(p, v);
  return p;
}
