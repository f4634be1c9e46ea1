// The value conversions that built-in variable accessors share: results as
// reals, strings and pointers; assigned values as numbers, flags and text;
// string records held by a variable.
#pragma once

#include <cmath>
#include <cstdint>

#include "foundation/args.h"
#include "foundation/value.h"

// Writes a real result; always true.
inline bool BuiltinVar_Real(SValue* r, double value) {
  r->v64 = 0;
  r->val = value;
  r->flags = 0;
  r->kind = VALUE_REAL;
  return true;
}
// Writes a string result (null as ""); always true.
inline bool BuiltinVar_Text(SValue* r, const char* text) {
  r->v64 = 0;
  r->flags = 0;
  r->kind = VALUE_REAL;
  SValue_SetString(*r, text ? text : "");
  return true;
}
// Writes a pointer result; always true.
inline bool BuiltinVar_Pointer(SValue* r, intptr_t value) {
  r->ptr = reinterpret_cast<void*>(value);
  r->flags = 0;
  r->kind = VALUE_PTR;
  return true;
}

// The value as a number: a real's payload directly, any other kind converted.
inline double BuiltinVar_Number(const SValue* value) {
  if (SValue_Kind(*value) == VALUE_REAL) return value->val;
  SValue copy = *value;
  return SValue_ToReal(copy);
}
inline int32_t BuiltinVar_Nearest(const SValue* v) { return static_cast<int32_t>(std::lrint(BuiltinVar_Number(v))); }
inline uint8_t BuiltinVar_Flag(const SValue* v) { return std::lrint(BuiltinVar_Number(v)) > 0; }
inline float BuiltinVar_Float(const SValue* v) { return static_cast<float>(BuiltinVar_Number(v)); }
// A string value's text; null for other kinds.
inline const char* BuiltinVar_TextOf(const SValue* v) {
  return SValue_Kind(*v) == VALUE_STRING && v->pRefString ? v->pRefString->m_pString : nullptr;
}

// A new reference to the string record of a value (null for other kinds).
inline SRefString* BuiltinVar_Retain(const SValue* v) {
  if (SValue_Kind(*v) != VALUE_STRING || !v->pRefString) return nullptr;
  ++v->pRefString->m_refCount;
  return v->pRefString;
}
// Puts record in slot, releasing the record it held.
inline void BuiltinVar_Replace(SRefString*& slot, SRefString* record) {
  if (slot) SRefString::Release(slot);
  slot = record;
}
