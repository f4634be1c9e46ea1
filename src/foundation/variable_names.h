// Variable names: the names behind the variable ids of compiled game code.
//
// An id below 100000 is a built-in variable (its index in the built-in
// variable table); 100000 + slot names a slot of the global, instance or
// local name list, chosen by the scope in which the code uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/array_class.h"
#include "foundation/hash_map.h"

class CObjectBase;

constexpr int32_t VARIABLE_ID_BASE = 100000;

// Scopes of a variable access.
constexpr int32_t VARIABLE_SCOPE_SELF = -1;
constexpr int32_t VARIABLE_SCOPE_GLOBAL = -5;
constexpr int32_t VARIABLE_SCOPE_REFERENCE = -6;  // declared elsewhere
constexpr int32_t VARIABLE_SCOPE_LOCAL = -7;

// The locals of one code unit.
struct SCodeLocals {
  char* codeName;
  int32_t count;
  char** names;
};

// Global and instance name lists (slot -> name; names owned here), the
// instance name map (name -> slot), the flat list of older game data and
// the code locals table.
extern cARRAY_CLASS<char*> Code_Variable_GlobalNames;
extern cARRAY_CLASS<char*> Code_Variable_InstanceNames;
extern CStringHashMap* Code_Variable_InstanceMap;
extern char** Code_Variable_FlatNames;
extern int32_t Code_Variable_FlatCount;
extern SCodeLocals* Code_Variable_Locals;
extern int32_t Code_Variable_LocalsCount;

// What the name tables ask of the interpreter, which registers them.
struct SVariableNameHooks {
  // The built-in variable of a name (its id), -1 when none; unset: -1.
  int32_t (*builtinFind)(const char* name);
  // The name of a built-in variable id; unset: "<unknown built-in variable>".
  const char* (*builtinName)(int32_t id);
  // The code name of the running code, whose locals mode 2 and 3 search; unset: none.
  const char* (*runningCodeName)();
};
void Code_Variable_SetHooks(const SVariableNameHooks& hooks);

void VarNameMap_Insert(CStringHashMap* map, const char* key, int32_t value);
void VarNameMap_Grow(CStringHashMap* map);

void Code_Variable_Init(int32_t globalCount, int32_t instanceCount);
// Variable cells an object needs for a count the game file records. Files
// of format level 14 and below record no counts: their variable ids number
// the flat list, one list for every scope, so any object may be given any of
// them and needs a cell for every entry (or the count, when larger).
int32_t Code_Variable_CellCount(int32_t recorded);
int32_t Code_Variable_SetName(const char* name, int32_t scope, int32_t slot);
int32_t Code_Variable_FindOrAdd(const char* name);
// The flat-list slot of a name, added when missing; the built-in variable
// table is not consulted, so a built-in's name gets a slot of its own too.
int32_t Code_Variable_FindOrAddFlatSlot(const char* name);
// mode 0: globals, 1: instance names, 2: locals of the running code, 3: all.
int32_t Code_Variable_FindId(const char* name, int32_t mode);
int32_t Code_Variable_FindInstanceSlot(const char* name);
int32_t Code_Variable_FindSlot(CObjectBase* object, const char* name);
int32_t Code_Variable_FindOrAddSlot(CObjectBase* object, const char* name);
const char* Code_Variable_GetName(const char* codeName, int32_t scope, int32_t id);
const char* Code_Variable_GetNameById(const char* codeName, int32_t scope, int32_t id);
// Reads the locals part of the FUNC chunk; text offsets are absolute offsets
// into gameData. Stops at the first entry that does not lie within the data
// (false); the entries read before it are kept.
bool Code_Variable_LoadLocals(std::span<const uint8_t> record, std::span<const uint8_t> gameData);
void Code_Variable_Shutdown();
