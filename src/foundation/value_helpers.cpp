/*
 * Makes the string payloads of script values, along with plain text copies for other code, from
 * the memory manager. The setters take a private copy of the text, wrap it in a new record with
 * count 1 and store that in the value, so a string set here shares nothing with its source.
 */
#include "foundation/value_helpers.h"

#include <cstring>

#include "foundation/memory.h"
#include "foundation/value.h"

namespace {

constexpr const char* kVmTag = "Files/Code/VM";

char* CopyBytes(const char* text, size_t length) {
  auto* copy = static_cast<char*>(MemoryManager::Alloc(length + 1, kVmTag, __LINE__, false));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return copy;
}

// A record with count 1 owning the given text (null gives an empty string).
SRefString* NewRecord(char* text, int32_t length) {
  auto* record = static_cast<SRefString*>(MemoryManager::Alloc(sizeof(SRefString), kVmTag, __LINE__, true));
  record->m_pString = text;
  record->m_refCount = 1;
  record->m_Size = text ? length : 0;
  return record;
}

void Store(SValue& value, SRefString* record) {
  value.pRefString = record;
  value.flags = 0;
  value.kind = VALUE_STRING;
}

}  // namespace

char* VM_StrDup(const char* text) { return text ? CopyBytes(text, std::strlen(text)) : nullptr; }

int32_t VM_StrNLen(const char* text, int32_t bound) {
  if (!text || bound <= 0) return 0;
  const void* end = std::memchr(text, 0, size_t(bound));
  return end ? int32_t(static_cast<const char*>(end) - text) : bound;
}

void VM_Free(void* block) { MemoryManager::Free(block); }

void SValue_SetString(SValue& value, const char* text) {
  // Copied before the release: the text may be the value's own.
  char* copy = VM_StrDup(text);
  SValue_Free(value);
  Store(value, NewRecord(copy, copy ? int32_t(std::strlen(copy)) : 0));
}

// Releases nothing, so the slot must hold no payload yet; a string already there would lose this
// reference without its count going down.
void SValue_InitString(SValue& value, const char* text) {
  char* copy = VM_StrDup(text);
  Store(value, NewRecord(copy, copy ? int32_t(std::strlen(copy)) : 0));
}

void SValue_SetStringRecordCopy(SValue& value, const SRefString* record) {
  char* copy = nullptr;
  int32_t length = 0;
  if (record && record->m_pString) {
    // The record's own size sets the length, so NUL bytes inside the text are kept; a negative
    // size copies as empty.
    length = record->m_Size > 0 ? record->m_Size : 0;
    copy = CopyBytes(record->m_pString, size_t(length));
  }
  // Released only after the copy, since the record may be the one this value holds.
  SValue_Free(value);
  Store(value, NewRecord(copy, length));
}
