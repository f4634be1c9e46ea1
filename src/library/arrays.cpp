/*
 * Builds, measures, copies and compares arrays kept as a record of rows, each with its own length.
 * Array_Height and Array_RowLength cover values without a record, so Array_Equals can rely on them
 * before it indexes rows.
 */
#include "library/arrays.h"

#include <climits>

#include "foundation/memory.h"
#include "library/ds_core.h"

int32_t Array_PackIndex(int64_t row, int64_t column) {
  // Worked out in 64 bits so the range test sees the true sum: row 67108, column 27647 gives
  // exactly INT32_MAX, and one column more gives -1.
  int64_t packed = row * ARRAY_INDEX_STRIDE + column;
  return packed < INT32_MIN + 1 || packed > INT32_MAX ? -1 : int32_t(packed);
}

int32_t Array_Height(const SValue& value) {
  if (SValue_Kind(value) != VALUE_ARRAY || !value.pRefArray) return 0;
  return value.pRefArray->rowCount;
}

int32_t Array_RowLength(const SValue& value, int32_t row) {
  // The height is 0 without a record, so this also guards the dereference below.
  if (row < 0 || row >= Array_Height(value)) return 0;
  return value.pRefArray->rows[row].length;
}

void Array_Create(SValue& result, int32_t size, const SValue& fill) {
  SValue_Free(result);
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  SRefArray* record = SRefArray_Create(&result);
  result.pRefArray = record;
  // The record is already attached, so even an empty result is a proper array.
  if (size < 1) return;
  record->rows = static_cast<SRefArrayRow*>(MemoryManager::Alloc(sizeof(SRefArrayRow), __FILE__, __LINE__, true));
  record->rowCount = 1;
  SRefArrayRow& row = record->rows[0];
  row.items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(size) * sizeof(SValue), __FILE__, __LINE__, true));
  row.length = row.capacity = size;
  // Zeroed memory already reads as real zeros.
  if (SValue_Kind(fill) == VALUE_REAL && fill.val == 0.0 && fill.flags == 0) return;
  for (int32_t i = size - 1; i >= 0; --i) SValue_Copy(row.items[i], fill);
}

void Array_Copy(SValue& destination, int32_t destinationIndex, SValue& source, int32_t sourceIndex, int32_t length) {
  if (!destination.pRefArray || !source.pRefArray) return;
  // Counts in 64 bits so index plus offset cannot overflow; a length of 0 or less copies nothing.
  for (int64_t n = int64_t(length) - 1; n >= 0; --n) {
    int64_t from = sourceIndex + n, to = destinationIndex + n;
    // Skips single elements, not the whole copy: from -1 with length 3, only source elements 0 and
    // 1 are tried.
    if (from > INT32_MAX || to > INT32_MAX || from < 0) continue;
    const SValue* element = SValue_ElementPtr(source, int32_t(from));
    if (!element) continue;
    // SValue_SetElement copies its source before growing the array.
    SValue_SetElement(destination, *element, int32_t(to));
  }
}

bool Array_Equals(const SValue& a, const SValue& b, double epsilon) {
  int32_t rows = Array_Height(a);
  // Two values without rows, arrays or not, compare equal.
  if (rows != Array_Height(b)) return false;
  for (int32_t r = 0; r < rows; ++r) {
    const SRefArrayRow& left = a.pRefArray->rows[r];
    const SRefArrayRow& right = b.pRefArray->rows[r];
    if (left.length != right.length) return false;
    for (int32_t c = 0; c < left.length; ++c) {
      if (DS_CompareValues(&left.items[c], &right.items[c], epsilon) != 0) return false;
    }
  }
  return true;
}
