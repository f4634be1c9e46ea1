// The miscellaneous area's registration routine. Names whose handlers are not
// built yet are left out until their areas land.
#include "foundation/builtins.h"
#include "interpreter/vm_callstack.h"
#include "library/debug_output.h"
#include "library/library_services.h"
#include "runner/run_globals.h"

void InitMiscFunctions() {
  if (!Run_CommandLineFlags.steam) Register_ExternalFunctions();
  Register_DebugOutputFunctions();
  Code_Function_Register("debug_get_callstack", F_DEBUG_Get_Callstack, 0, 0);
}
