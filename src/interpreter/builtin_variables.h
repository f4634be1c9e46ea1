// The built-in variable table (ids 0..9999) and the scoped variable access
// through which Push and Pop read and write any variable id on a target.
#pragma once

#include <cstdint>

#include "foundation/object.h"
#include "foundation/value.h"

class IValueStream;
class CGameInstance;

using TBuiltinGetter = bool (*)(CGameInstance* instance, int32_t arrayIndex, SValue* result);
using TBuiltinSetter = bool (*)(CGameInstance* instance, int32_t arrayIndex, const SValue* value);
// The number forms of a built-in that is a plain number of an instance: the
// getter's value, and the setter's work given a real, for a live instance
// (never null). They fail never and allocate nothing.
using TBuiltinNumber = double (*)(CGameInstance* instance);
using TBuiltinSetNumber = void (*)(CGameInstance* instance, double value);
// The instance parameter of the accessors of a global built-in, which read
// the same whatever instance they are handed (the built-in push hands none).
using TIgnoredInstance = CGameInstance*;

struct SBuiltinVariable {
  char* name;
  TBuiltinGetter getter;
  TBuiltinSetter setter;  // null: read-only
  TBuiltinNumber number;  // null: read through the getter only
  TBuiltinSetNumber setNumber;  // null: written through the setter only
  uint8_t settable;
  uint8_t ownsName;  // name is the table's own copy (a fixed row names its text where the program keeps it)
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

// Fills the table with its fixed rows (ids 0.. in the order of the list in
// builtin_variable_lists.cpp), each with the accessors bound to its name.
void Variable_BuiltIn_Init();
// Appends a row after the fixed ones (tests and tools); its id is its position.
void Variable_BuiltIn_Add(const char* name, TBuiltinGetter getter, TBuiltinSetter setter);
// Binds the accessors of the fixed row of that name: the folder that owns the
// state a built-in variable reads binds it at start-up. setNumber is kept only
// beside a setter. A row left unbound fails its reads and is read-only.
void Variable_BuiltIn_Bind(const char* name, TBuiltinGetter getter, TBuiltinSetter setter,
                           TBuiltinNumber number = nullptr, TBuiltinSetNumber setNumber = nullptr);
// Whether the fixed row of id has bound accessors.
bool Variable_BuiltIn_IsBound(int32_t id);
// Index of the built-in variable with that name (names compared), or -1.
int32_t Variable_BuiltIn_Find(const char* name);
// Name of entry index; "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int32_t index);
inline int32_t Variable_BuiltIn_Count() { return Variable_BuiltIn_Count_; }
void Variable_BuiltIn_Free();
void Variable_InitGlobalSetMap();
bool Variable_Global_IsSet(int32_t id);

// The fixed rows in id order: the instance variables, then from firstGlobal the globals.
struct SBuiltinVariableList {
  const char* const* names;
  int32_t count;
  int32_t firstGlobal;
};
const SBuiltinVariableList& Variable_BuiltIn_List();
// The id of the fixed row of that name, or -1.
int32_t Variable_BuiltIn_FixedId(const char* name);
// The interpreter's own rows: the arguments (builtin_arguments.cpp) and the
// variables over the interpreter's and the foundation's state.
void Variable_BindArgumentBuiltins();
void Variable_BindPlainBuiltins();

// An instance is a CObjectBase at the same address (its only base comes
// first): the interpreter converts between the two without the instance's
// definition. InstanceOf answers null for an object of another kind.
inline CObjectBase* Variable_ObjectOf(CGameInstance* instance) { return reinterpret_cast<CObjectBase*>(instance); }
inline CGameInstance* Variable_InstanceOf(CObjectBase* object) {
  return object && object->m_kind == OBJECT_KIND_INSTANCE ? reinterpret_cast<CGameInstance*>(object) : nullptr;
}

// How access on a target finds the game's instances; the world registers
// them. Unset, the game has no instances: targets read as missing and
// writes to them report that none was found.
using TTargetVisitor = bool (*)(CGameInstance* instance, void* context);
struct SVariableTargetHooks {
  // Visits in order, until visitor answers false, the live instances of target:
  // for -3 the running room's active list; for an object index its instances
  // with those of its descendants, then those of it on the pending
  // object-change and activation lists.
  void (*visit)(int32_t target, TTargetVisitor visitor, void* context) = nullptr;
  // The unmarked instance with that id, or null.
  CGameInstance* (*find)(int32_t id) = nullptr;
  // The object index of an instance.
  int32_t (*objectOf)(const CGameInstance* instance) = nullptr;
  // The name an object type holds, or null (no such object, or unnamed).
  const char* (*objectName)(int32_t objectIndex) = nullptr;
};
void Variable_SetTargetHooks(const SVariableTargetHooks& hooks);

// The cell of a slot variable on an object; null when the object has no
// variables or the slot lies beyond its slot array.
SValue* Variable_Cell(CObjectBase* object, int32_t slot);
// Assigns a value (or an element of it) into a variable's cell as a plain
// store does: a cell that was unset becomes an ordinary property (writable,
// enumerable, configurable: 7); one that held a value keeps its attribute
// flags. The value's own attribute flags are not taken.
void Variable_AssignCell(SValue& cell, const SValue& value, int32_t arrayIndex);
// The object runtime's [[Get]] and [[Put]] of a variable by name (o.p, and
// a variable of self, other or an instance of an object-runtime game): the
// first cell that holds a value along the object and its prototypes (null
// when none does); a read of it that calls the getter of an accessor (false,
// result untouched, when none is found); a store that calls a setter
// found there, or else writes the object's own cell where a writable
// property was found or none and the object takes new ones (a property
// holding undefined counts as absent). A refused store says nothing.
SValue* Variable_FindMemberCell(CObjectBase* object, int32_t slot);
bool Variable_GetMember(CObjectBase* object, int32_t slot, int32_t arrayIndex, SValue* result);
void Variable_PutMember(CObjectBase* object, int32_t slot, int32_t arrayIndex, const SValue& value);
// Moves a value read back from a saved game into a variable's cell (source
// is left undefined). A set value is an ordinary variable (attributes 7), as
// a plain store makes it: the saved form keeps no attributes.
void Variable_TakeSaved(SValue& cell, SValue& value);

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
bool Variable_SaveAll(IValueStream* buffer);
bool Variable_LoadAll(IValueStream* buffer);
