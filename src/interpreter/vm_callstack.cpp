#include "interpreter/vm_callstack.h"

// No interpreter frames exist yet: there is never a current frame.
void VM_AppendCallStackReport(std::string& callStack, int32_t& actionNumber, std::string& location) {}
