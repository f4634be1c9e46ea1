// Set-up of the script object runtime: the global objects, the namespace
// object, the "resource" object and the interpreter helpers.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"
#include "interpreter/builtin_variables.h"

class CObjectBase;

// Builds the prototypes, constructors and global functions on the global
// object (object-runtime games, when the general header is read).
void JS_InitGlobalObjects();
// The "resource" object: every resource name with its index.
void JS_CreateResourceObject();
// Registers the interpreter helpers ("$PRINT", "@@typeof@@", ...) as built-ins.
void JS_RegisterVMHelpers();
bool JS_IsGlobalBuiltinVariable(const char* name);
// An accessor object over a built-in variable's getter and setter.
CObjectBase* JS_CreateNativeAccessor(TBuiltinGetter getter, TBuiltinSetter setter);
// The native function of library functions this runtime leaves out: throws
// ReferenceError "unimplemented function".
void JS_Unimplemented(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
