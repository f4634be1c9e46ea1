// Operand decoding shared by the value-computing instructions: reading a
// typed stack item or a variable value as one of the operand classes,
// releasing what an operand holds, and writing typed or variable results.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "foundation/value.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instruction.h"

// Whether the running level holds the bytes an instruction pops (else the
// underflow is reported and the frame ends).
inline bool VM_Holds(SVMFrame* frame, const uint8_t* sp, int64_t bytes, const char* who) {
  return frame->base - sp >= bytes || VM_StackHolds(frame, sp, bytes, who);
}

// The class of an operand once its type (or, for a variable, its kind) is known.
enum class OpClass : uint8_t {
  Double,
  Int32,
  Int64,
  Bool,
  String,
  Undefined,  // comparisons only
  Array,      // variable errors
  Pointer,
  UndefinedVar,
  Malformed,
  Float,      // a typed float: no instruction pairs it
  None,       // type 8 and unassigned types
};

struct SOperand {
  union {
    double d;
    int32_t i;
    int64_t l;
    SRefString* s;
  };
  OpClass cls;
  bool isVar;
  SValue var;   // a copy of a variable operand (stack values may sit on any
                // 4-byte boundary, so they are copied, never referenced)
  uint8_t* at;  // where the variable lay on the stack
};

// A number operand as a double.
inline double Operand_AsDouble(const SOperand& o) {
  switch (o.cls) {
    case OpClass::Double: return o.d;
    case OpClass::Int64: return static_cast<double>(o.l);
    default: return o.i;
  }
}

template <class T>
inline T VM_Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline void VM_Write(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Truncation toward zero that saturates at the range ends (NaN gives 0), as
// the hardware conversion of the target platform does.
inline int64_t VM_TruncInt64(double d) {
  if (!(d == d)) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}
inline int32_t VM_TruncInt32(double d) {
  if (!(d == d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(d);
}

// Reads the typed item of a type at p (not a variable).
inline void VM_ReadTyped(uint32_t type, const uint8_t* p, SOperand& o) {
  o.isVar = false;
  o.at = nullptr;
  switch (type) {
    case TYPE_DOUBLE: o.cls = OpClass::Double; o.d = VM_Read<double>(p); break;
    case TYPE_FLOAT: o.cls = OpClass::Float; o.d = VM_Read<float>(p); break;
    case TYPE_INT32: case TYPE_INT16: o.cls = OpClass::Int32; o.i = VM_Read<int32_t>(p); break;
    case TYPE_INT64: o.cls = OpClass::Int64; o.l = VM_Read<int64_t>(p); break;
    case TYPE_BOOL: o.cls = OpClass::Bool; o.i = VM_Read<int32_t>(p); break;
    case TYPE_STRING: case TYPE_WATCHSTRING: o.cls = OpClass::String; o.s = VM_Read<SRefString*>(p); break;
    default: o.cls = OpClass::None; o.l = 0; break;
  }
}

// The effective class of a variable operand for arithmetic: reals and bools
// act as doubles.
inline SValue VM_LoadValue(const uint8_t* p) {
  SValue v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
inline void VM_StoreValue(uint8_t* p, const SValue& v) { std::memcpy(p, &v, sizeof v); }

inline void VM_ReadVariable(uint8_t* p, SOperand& o) {
  o.isVar = true;
  o.at = p;
  std::memcpy(&o.var, p, sizeof o.var);
  const SValue* v = &o.var;
  switch (SValue_Kind(*v)) {
    case VALUE_REAL: case VALUE_BOOL: o.cls = OpClass::Double; o.d = v->val; break;
    case VALUE_INT32: o.cls = OpClass::Int32; o.i = v->v32; break;
    case VALUE_INT64: o.cls = OpClass::Int64; o.l = v->v64; break;
    case VALUE_STRING: o.cls = OpClass::String; o.s = v->pRefString; break;
    case VALUE_ARRAY: o.cls = OpClass::Array; break;
    case VALUE_PTR: o.cls = OpClass::Pointer; break;
    case VALUE_UNDEFINED: o.cls = OpClass::UndefinedVar; break;
    default: o.cls = OpClass::Malformed; break;
  }
}

inline void VM_ReadOperand(uint32_t type, uint8_t* p, SOperand& o) {
  if (type == TYPE_VARIABLE) VM_ReadVariable(p, o);
  else VM_ReadTyped(type, p, o);
}

// Releases a value copied from the stack position at: an array that the
// stack slot owned loses its owner.
inline void VM_ReleaseStackValue(SValue& v, const uint8_t* at) {
  if (!SValue_NeedsRelease(v)) return;
  if (SValue_Kind(v) == VALUE_ARRAY && v.pRefArray && reinterpret_cast<const uint8_t*>(v.pRefArray->owner) == at)
    v.pRefArray->owner = nullptr;
  SValue_Free(v);
}

// Releases what a stack operand holds: a variable's string, array, pointer
// or vector payload, or a typed string's reference.
inline void VM_ReleaseOperand(SOperand& o) {
  if (o.isVar) {
    VM_ReleaseStackValue(o.var, o.at);
  } else if (o.cls == OpClass::String && o.s) {
    SRefString::Release(o.s);
  }
}

inline int32_t VM_TextLength(const SRefString* s) { return s && s->m_pString ? s->m_Size : 0; }

// A new string record (reference count 1) holding length bytes of text.
SRefString* VM_NewStringRecord(const char* text, int32_t length);
// A new string record holding the first text followed by the second (a
// null text leaves its bytes for the caller to fill).
SRefString* VM_NewStringRecordJoin(const char* a, int32_t la, const char* b, int32_t lb);

inline void VM_SetValue(SValue& v, uint32_t kind, double d) {
  v.val = d;
  v.flags = 0;
  v.kind = kind;
}
