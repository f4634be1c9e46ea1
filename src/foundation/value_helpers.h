// Text helpers on the memory manager, used by the interpreter and every layer
// above it; the string setters of value.h live beside them.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// A new copy of the text (release with VM_Free), or null for null.
char* VM_StrDup(const char* text);
// The position of the first NUL within the first bound bytes, else the bound.
int32_t VM_StrNLen(const char* text, int32_t bound);
void VM_Free(void* block);
// A string record's text; "" for no record or no text.
inline const char* SRefString_Text(const SRefString* record) {
  return record && record->m_pString ? record->m_pString : "";
}
