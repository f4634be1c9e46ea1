// Break words: the compiler's array index check (low 16 bits 0xFFFF), a
// breakpoint (low 16 bits 0) and the debugger's patches. Without a debugger
// attached they do nothing.
#include "interpreter/vm_handlers.h"

VM_HANDLER(DoBreak) { return sp; }

void VM_DebugBeforeInstruction(SVMFrame* frame) {}
