// The built-in variable table (ids 0..9999) and the scoped variable access
// through which Push and Pop read and write any variable id on a target.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class CObjectBase;
class IBuffer;
class CGameInstance;

using TBuiltinGetter = bool (*)(CGameInstance* instance, int32_t arrayIndex, SValue* result);
using TBuiltinSetter = bool (*)(CGameInstance* instance, int32_t arrayIndex, const SValue* value);
// The number forms of a built-in that is a plain number of an instance: the
// getter's value, and the setter's work given a real, for a live instance
// (never null). They fail never and allocate nothing.
using TBuiltinNumber = double (*)(CGameInstance* instance);
using TBuiltinSetNumber = void (*)(CGameInstance* instance, double value);

struct SBuiltinVariable {
  char* name;
  TBuiltinGetter getter;
  TBuiltinSetter setter;  // null: read-only
  TBuiltinNumber number;  // null: read through the getter only
  TBuiltinSetNumber setNumber;  // null: written through the setter only
  uint8_t settable;
};

constexpr int32_t BUILTIN_VARIABLE_CAPACITY = 500;

extern SBuiltinVariable Variable_BuiltIn_Table[BUILTIN_VARIABLE_CAPACITY];
extern int32_t Variable_BuiltIn_Count_;
extern int32_t Variable_FirstGlobalBuiltin;
// A byte per global slot; non-zero marks the slot as set (loaded games only).
extern uint8_t* Variable_GlobalSetMap;
extern int32_t Variable_GlobalSetMapLength;
// Set by target reads when the target names no instance.
extern bool Variable_TargetMissing;

void Variable_BuiltIn_Init();
void Variable_BuiltIn_Add(const char* name, TBuiltinGetter getter, TBuiltinSetter setter);
// The same with the number forms (setNumber only beside a setter).
void Variable_BuiltIn_AddNumber(const char* name, TBuiltinGetter getter, TBuiltinSetter setter, TBuiltinNumber number,
                                TBuiltinSetNumber setNumber);
// Index of the built-in variable with that name (names compared), or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Name of entry index; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t index);
inline int32_t Variable_BuiltIn_Count() { return Variable_BuiltIn_Count_; }
void Variable_BuiltIn_Free();
void Variable_InitGlobalSetMap();
bool Variable_Global_IsSet(int32_t id);

// The registration lists of the instance and the global built-ins.
void Variable_RegisterInstanceBuiltins();
void Variable_RegisterGlobalBuiltins();
// argument, argument0 ... argument15, argument_count (the first global built-ins).
void Variable_RegisterArgumentBuiltins();

// The cell of a slot variable on an object; null when the object has no
// variables or the slot lies beyond its slot array.
SValue* Variable_Cell(CObjectBase* object, int32_t slot);

bool Variable_GetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, SValue* result);
bool Variable_SetValue(CGameInstance* instance, int32_t id, int32_t arrayIndex, const SValue* value);
// The same on any object (self and other may be plain objects).
bool Variable_GetValueOn(CObjectBase* object, int32_t id, int32_t arrayIndex, SValue* result);
bool Variable_SetValueOn(CObjectBase* object, int32_t id, int32_t arrayIndex, const SValue* value);
bool Variable_GetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, SValue* result);
bool Variable_GetOnObject(int32_t objectIndex, int32_t id, int32_t arrayIndex, SValue* result);
bool Variable_SetOnTarget(int32_t target, int32_t id, int32_t arrayIndex, const SValue* value);
const char* Variable_GetTargetName(int32_t target);
bool Variable_Global_Get(int32_t id, int32_t arrayIndex, SValue* result);
void Variable_Global_Set(int32_t id, int32_t arrayIndex, const SValue* value);
bool Variable_ScopeChain_Get(int32_t id, int32_t arrayIndex, SValue* result);
void Variable_ScopeChain_Set(int32_t id, int32_t arrayIndex, const SValue* value);
bool Variable_ScopeChain_Delete(int32_t id, int32_t arrayIndex);
bool Variable_SaveAll(IBuffer* buffer);
bool Variable_LoadAll(IBuffer* buffer);
