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
