// Variables named by text, on the global object and on instances: a name is
// a built-in variable first, else a script variable of the object's name
// list (the globals' for the global object, the instances' otherwise).
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/value.h"

class CGameInstance;
class CObjectBase;

// Visits the live instances a target names: -1 self, -2 other, -3 every
// active instance of the running room, an object index below 100000 with its
// descendants, else one instance id. The visitor returns false to stop.
void Variables_ForTarget(int32_t target, CGameInstance* self, CGameInstance* other,
                         const std::function<bool(CGameInstance*)>& visit);

// Reads a named variable of an object into value (left unset when the name
// is unknown or the variable holds nothing). Instance-scope built-ins are not
// read on the global object.
void Variables_Read(CObjectBase* object, const char* name, SValue& value);
// Assigns a named variable, adding the name when it is new; built-ins go
// through their setters (instance-scope ones are ignored on the global object).
void Variables_Write(CObjectBase* object, const char* name, const SValue& value);
// Makes result a new array of the names of the object's set script variables,
// in slot order.
void Variables_Names(CObjectBase* object, SValue& result);
