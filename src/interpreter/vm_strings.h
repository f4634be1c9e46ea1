// Tracked text copies of the interpreter.
#pragma once

#include <cstddef>

// A new copy through the memory manager; null for null.
char* VM_StrDup(const char* text);
// Position of the first NUL within the first bound bytes, else the bound.
size_t VM_StrNLen(const char* text, size_t bound);
void VM_Free(void* pointer);
