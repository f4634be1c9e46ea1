// Typed argument getters of built-in functions, and value conversions.
//
// A getter reads args[index] (the index is not checked against the count)
// and converts it to the native type. An argument of a kind the getter does
// not accept is reported through VM_Error, naming VMCurrentBuiltin, the
// 1-based position and the kind; the getter then answers its default.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// The memory manager's tag for values and the arguments of calls.
inline constexpr const char* kCodeMainTag = "Files/Code/Code_Main";

double Arg_GetReal(const SValue* args, int index);
float Arg_GetFloat(const SValue* args, int index);
int32_t Arg_GetInt32(const SValue* args, int index);
uint32_t Arg_GetUInt32(const SValue* args, int index);
int64_t Arg_GetInt64(const SValue* args, int index);
bool Arg_GetBool(const SValue* args, int index);
void* Arg_GetPtr(const SValue* args, int index);
intptr_t Arg_GetNumberOrPtr(const SValue* args, int index);
// The text of a string argument (null when it has no text), or the text form
// of a number, int32, int64, bool or object argument. Text made for a
// non-string argument lives in a scratch area until Arg_ReleaseScratch.
const char* Arg_GetString(const SValue* args, int index);
// The text of argument index as Arg_GetString reads it, "" where that has
// none. It reads args[index] whatever the count: a handler's padded missing
// argument (a real 0) reads "0".
inline const char* Arg_GetStringOrEmpty(const SValue* args, int index) {
  const char* text = Arg_GetString(args, index);
  return text ? text : "";
}
// Argument i of a call given argc: its text ("" when it has none or was
// not passed), its int32 (0 when not passed).
inline const char* Arg_TextAt(const SValue* args, int argc, int i) {
  const char* text = i < argc ? Arg_GetString(args, i) : "";
  return text ? text : "";
}
inline int32_t Arg_Int32At(const SValue* args, int argc, int i) { return i < argc ? Arg_GetInt32(args, i) : 0; }

// Releases the texts Arg_GetString made. The interpreter calls it after every
// built-in call returns; a built-in must not keep such a text beyond its call.
void Arg_ReleaseScratch();

// Conversions of any value (arrays read through element [0][0], which is
// made to exist); a wrong kind is reported through VM_Error and answers 0.
double SValue_ToReal(SValue& value);
int64_t SValue_ToPtr(SValue& value);
int64_t SValue_ToInt64(SValue& value);
int32_t SValue_ToInt32(SValue& value);
bool SValue_ToBool(SValue& value);
