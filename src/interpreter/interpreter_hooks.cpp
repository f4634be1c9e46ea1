/*
 * Hands the foundation layer callbacks into the interpreter, so that lower code can resolve
 * scripts and built-in variables and report errors without calling this folder directly.
 */
#include "interpreter/interpreter_hooks.h"

#include "foundation/console.h"
#include "foundation/resource_names.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"

void Interpreter_RegisterHooks() {
  Resource_Register(RESOURCE_SCRIPT, {Script_Find, [] { return Script_Count; }, Script_GetName});
  // The frame name is null while no frame is running.
  Code_Variable_SetHooks({Variable_BuiltIn_Find, Variable_BuiltIn_GetName,
                          [] { return VMCurrentFrame ? VM_FrameName(VMCurrentFrame) : nullptr; }});
  Error_SetCallStackHook(VM_AppendCallStackReport);
  // The message goes in as an argument, so a percent sign in it is not taken as a format.
  Error_SetScriptErrorHook([](const char* message) { VM_Error("%s", message); });
}
