/*
 * Builds array values and text in memory-manager blocks. Both array makers get their row from
 * NewRow and then fill in its elements, and the initializer-list forms pass on to the pointer
 * forms. ValueAsString is separate: it writes into a block of its own and trims it.
 */
#include "drawing/value_results.h"

#include "foundation/memory.h"

namespace {

// A one-row array of count real zeros in result, whose elements the caller sets.
SValue* NewRow(SValue& result, int32_t count) {
  result.kind = VALUE_REAL;
  result.flags = 0;
  result.val = 0;
  SRefArray* array = SRefArray_Create(&result);
  result.pRefArray = array;
  result.kind = VALUE_ARRAY;
  array->rowCount = 1;
  array->rows = static_cast<SRefArrayRow*>(MemoryManager::Alloc(sizeof(SRefArrayRow), __FILE__, __LINE__, true));
  // A count of zero or less still gets room for one element, so the block is never empty, while
  // the length below stays 0.
  const int32_t capacity = count > 0 ? count : 1;
  array->rows[0].items =
      static_cast<SValue*>(MemoryManager::Alloc(sizeof(SValue) * uint64_t(capacity), __FILE__, __LINE__, true));
  array->rows[0].capacity = capacity;
  array->rows[0].length = count > 0 ? count : 0;
  return array->rows[0].items;
}

}  // namespace

void MakeRealArray(SValue& result, int32_t count, const double* values) {
  SValue* items = NewRow(result, count);
  for (int32_t i = 0; i < count; ++i) items[i].val = values[i];
}

void MakeRealArray(SValue& result, std::initializer_list<double> values) {
  MakeRealArray(result, int32_t(values.size()), values.begin());
}

void MakeMixedArray(SValue& result, int32_t count, const SMixedEntry* entries) {
  SValue* items = NewRow(result, count);
  for (int32_t i = 0; i < count; ++i) {
    // The pointer decides, not the content: an empty but non-null text still makes a string.
    if (entries[i].text) {
      SValue_InitString(items[i], entries[i].text);
    } else {
      items[i].val = entries[i].real;
    }
  }
}

void MakeMixedArray(SValue& result, std::initializer_list<SMixedEntry> entries) {
  MakeMixedArray(result, int32_t(entries.size()), entries.begin());
}

char* ValueAsString(const SValue& value, int64_t capacity) {
  // At least one byte, since the NUL needs room even when the text is empty.
  if (capacity < 1) capacity = 1;
  char* buffer = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  // Relies on the append leaving cursor at the end of the text: "12.50" gives 5, and the block
  // shrinks to 6 bytes.
  const int64_t length = cursor - buffer;
  return static_cast<char*>(MemoryManager::ReAlloc(buffer, uint64_t(length + 1), __FILE__, __LINE__));
}
