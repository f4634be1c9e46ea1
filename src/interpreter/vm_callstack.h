// The script call stack as the runtime error report shows it.
#pragma once

#include <cstdint>
#include <string>

// Describes the running script levels for a runtime error report.
// With no current frame, appends nothing and leaves both outputs unchanged.
// Otherwise appends the call-stack text to callStack, sets location to the
// innermost frame's location line, and replaces actionNumber with the number
// that ends a "vnl_Object..." source name found along the stack (last wins).
void VM_AppendCallStackReport(std::string& callStack, int32_t& actionNumber, std::string& location);

class CGameInstance;
struct SValue;

// A new text (free with VM_Free) with one "name:line" line per running
// level; "allocated_outside_vm:-1" when no script runs.
char* VM_GetCallStackText();
// debug_get_callstack: an array of "name:line" texts (bare names for levels
// without a line table), innermost first.
void F_DEBUG_Get_Callstack(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
