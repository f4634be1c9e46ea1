// The registration lists of the built-in variables: the instance list, then
// the global list, which records where it starts and ends with the
// operating-system variables.
#include "interpreter/builtin_variables.h"
#include "platform/os_variables.h"



void Variable_RegisterGlobalBuiltins() {
  Variable_FirstGlobalBuiltin = Variable_BuiltIn_Count();
  Variable_RegisterArgumentBuiltins();
  InitOSVariables();
}
