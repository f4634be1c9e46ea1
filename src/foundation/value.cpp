#include "foundation/value.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/text.h"
#include "foundation/value_stream.h"

SArrayRangeError ArrayRangeError;

namespace {

// Text-form walk state: every SValue_AppendText call counts; the walk start
// is the count at the outermost call (moved on at each array separator).
uint32_t g_textCalls = 0;
uint32_t g_textDepth = 0;
uint32_t g_textWalkStart = 0;
// Arrays being written at the moment: one met again inside itself is not
// entered (the walk start moves on at every separator, so stamps alone
// would let a cycle recurse without end).
std::vector<const SRefArray*> g_textPath;

// Set once the current text walk was refused (too deep, too long): it
// appends nothing more. Cleared at the outermost call.
bool g_textRefused = false;
constexpr const char* kTextWhat = "Converting a value to text";

void RowAndColumnOf(int32_t packedIndex, int32_t& row, int32_t& column) {
  row = packedIndex / ARRAY_INDEX_STRIDE;
  column = packedIndex % ARRAY_INDEX_STRIDE;
}

// Moves a value made in a temporary into its home: an array the temporary
// owned is owned by the destination instead.
void MoveInto(SValue& destination, SValue& temporary) {
  destination = temporary;
  if (SValue_Kind(destination) == VALUE_ARRAY && destination.pRefArray &&
      destination.pRefArray->owner == &temporary)
    destination.pRefArray->owner = &destination;
}

// Clears the destination and copies the source into it; safe when the source
// lives inside what the destination releases.
void StoreCopy(SValue& destination, const SValue& source) {
  SValue temporary;
  SValue_Copy(temporary, source);
  SValue_Clear(destination);
  MoveInto(destination, temporary);
}

void GrowRows(SRefArray* record, int32_t row) {
  if (row < record->rowCount) return;
  MemoryManager::ReAllocRef(record->rows, uint64_t(row + 1) * sizeof(SRefArrayRow), kCodeMainTag, __LINE__);
  record->rowCount = row + 1;
}

// Rows grow in powers of two and remember what their block holds, so
// filling a row element by element reallocates it only a logarithmic number
// of times; elements that join the row start as the real 0.
void GrowRow(SRefArrayRow& row, int32_t column) {
  if (column < row.length) return;
  uint64_t wanted = uint64_t(column) + 1;
  if (wanted > uint64_t(row.capacity)) {
    uint64_t rounded = 1;
    while (rounded < wanted) rounded <<= 1;
    // A fresh block, not cleared: the elements are copied over and only
    // the rest is cleared (each byte is written once).
    auto* grown = static_cast<SValue*>(MemoryManager::Alloc(rounded * sizeof(SValue), kCodeMainTag, __LINE__, false));
    if (row.length > 0) std::memcpy(static_cast<void*>(grown), row.items, size_t(row.length) * sizeof(SValue));
    std::memset(static_cast<void*>(grown + row.length), 0, size_t(rounded - uint64_t(row.length)) * sizeof(SValue));
    MemoryManager::Free(row.items);
    row.items = grown;
    row.capacity = int32_t(rounded);
  }
  row.length = column + 1;
}

void FillRangeError(const SRefArray* record, int32_t row, int32_t column) {
  ArrayRangeError.raised = 1;
  ArrayRangeError.row = row;
  ArrayRangeError.column = column;
  ArrayRangeError.rowCount = record ? record->rowCount : 0;
  ArrayRangeError.rowLength =
      (record && row >= 0 && row < record->rowCount) ? record->rows[row].length : -1;
}

bool OwnsOrSoleHolder(const SValue& value) {
  const SRefArray* record = value.pRefArray;
  return record->owner == &value || record->refcount == 1;
}

// Gives the value its own copy of a shared array it does not own.
void Unshare(SValue& value) {
  if (!OwnsOrSoleHolder(value)) value.pRefArray = SRefArray_Duplicate(value.pRefArray, &value);
}

// Array records whose count fell to zero while another record was being
// released wait here, linked through their owner field (a record with no
// holder left has no owner): the outermost release frees them one after
// another, so arrays nested to any depth are released without deepening the
// call stack and without allocating.
thread_local SRefArray* t_pendingRecords = nullptr;
thread_local bool t_releasingRecords = false;

void FreeRecord(SRefArray* record) {
  for (int32_t r = 0; r < record->rowCount; ++r) {
    SRefArrayRow& row = record->rows[r];
    // The block goes right after: only what holds references is released
    // (and left undefined while the rest is released).
    for (int32_t c = 0; c < row.length; ++c) {
      if (!SValue_NeedsRelease(row.items[c])) continue;
      SValue_Free(row.items[c]);
      row.items[c] = SValue_MakeUndefined();
    }
    Code_FreeMemory(row.items);
  }
  Code_FreeMemory(record->rows);
  Code_FreeMemory(record);
}

void ReleaseRecord(SRefArray* record) {
  record->owner = reinterpret_cast<SValue*>(t_pendingRecords);
  t_pendingRecords = record;
  if (t_releasingRecords) return;
  t_releasingRecords = true;
  while (SRefArray* next = t_pendingRecords) {
    t_pendingRecords = reinterpret_cast<SRefArray*>(next->owner);
    FreeRecord(next);
  }
  t_releasingRecords = false;
}

}  // namespace

void SRefString::Release(SRefString* record) {
  if (!record) return;
  if (--record->m_refCount > 0) return;
  Code_FreeMemory(record->m_pString);
  record->m_pString = nullptr;
  record->m_Size = 0;
  Code_FreeMemory(record);
}

void SValue_Free(SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_STRING:
      SRefString::Release(value.pRefString);
      value.pRefString = nullptr;
      break;
    case VALUE_ARRAY: {
      SRefArray* record = value.pRefArray;
      if (!record) break;
      int32_t before = record->refcount--;
      if (record->owner == &value) record->owner = nullptr;
      if (before > 1) break;
      value.pRefArray = nullptr;
      ReleaseRecord(record);
      break;
    }
    case VALUE_PTR:
      if ((value.flags & VALUE_FLAG_OWNS_POINTER) && value.ptr) delete static_cast<SValueOwned*>(value.ptr);
      break;
    default:
      break;
  }
}

void SValue_Clear(SValue& value) {
  if (SValue_NeedsRelease(value)) SValue_Free(value);
  value = SValue_MakeUndefined();
}

void SValue_Copy(SValue& destination, const SValue& source) {
  const SValue from = source;
  destination.v64 = 0;
  destination.flags = from.flags;
  destination.kind = from.kind;
  switch (SValue_Kind(from)) {
    case VALUE_REAL:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_ITERATOR:
      destination.v64 = from.v64;
      break;
    case VALUE_STRING:
      destination.pRefString = from.pRefString;
      if (from.pRefString) ++from.pRefString->m_refCount;
      break;
    case VALUE_ARRAY:
      destination.pRefArray = from.pRefArray;
      if (from.pRefArray) {
        ++from.pRefArray->refcount;
        if (!from.pRefArray->owner) from.pRefArray->owner = &destination;
      }
      break;
    case VALUE_PTR:
      destination.ptr = from.ptr;
      destination.flags &= ~VALUE_FLAG_OWNS_POINTER;
      break;
    case VALUE_OBJECT:
      destination.pObj = from.pObj;
      GC_WriteBarrier(VM_GCOwnerTop(), from.pObj);
      break;
    case VALUE_INT32:
      destination.v32 = from.v32;
      break;
    default:
      break;
  }
}

SRefArray* SRefArray_Create(SValue* owner) {
  auto* record = static_cast<SRefArray*>(MemoryManager::Alloc(sizeof(SRefArray), kCodeMainTag, __LINE__, true));
  record->refcount = 1;
  record->owner = owner;
  return record;
}

SRefArray* SRefArray_Duplicate(SRefArray* record, SValue* newOwner) {
  if (!record) return nullptr;
  SRefArray* copy = SRefArray_Create(newOwner);
  copy->rowCount = record->rowCount;
  if (record->rowCount > 0) {
    copy->rows = static_cast<SRefArrayRow*>(
        MemoryManager::Alloc(uint64_t(record->rowCount) * sizeof(SRefArrayRow), kCodeMainTag, __LINE__, true));
    for (int32_t r = 0; r < record->rowCount; ++r) {
      const SRefArrayRow& from = record->rows[r];
      SRefArrayRow& to = copy->rows[r];
      if (from.length < 1) continue;
      to.length = to.capacity = from.length;
      to.items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(from.length) * sizeof(SValue), kCodeMainTag, __LINE__, true));
      for (int32_t c = 0; c < from.length; ++c) SValue_Copy(to.items[c], from.items[c]);
    }
  }
  --record->refcount;
  return copy;
}

bool SValue_GetElement(SValue& result, SValue& value, int32_t packedIndex) {
  if (SValue_Kind(value) != VALUE_ARRAY) {
    if (packedIndex != ARRAY_NO_INDEX) Error_Raise("trying to index a variable which is not an array");
    StoreCopy(result, value);
    return true;
  }
  SRefArray* record = value.pRefArray;
  if (record && !record->owner) record->owner = &value;
  if (packedIndex == ARRAY_NO_INDEX) {
    StoreCopy(result, value);
    return true;
  }
  int32_t row, column;
  RowAndColumnOf(packedIndex, row, column);
  if (record && row >= 0 && row < record->rowCount && column >= 0 && column < record->rows[row].length) {
    StoreCopy(result, record->rows[row].items[column]);
    return true;
  }
  FillRangeError(record, row, column);
  // What the result held is released rather than lost; its flags are kept.
  if (SValue_NeedsRelease(result)) SValue_Free(result);
  result.v64 = 0;
  result.kind = VALUE_REAL;
  return false;
}

void SValue_SetElement(SValue& arrayValue, const SValue& source, int32_t packedIndex) {
  MemoryManager::PushContext("Array Set Value");
  // The source may be an element of this very array, which growing moves.
  SValue held;
  SValue_Copy(held, source);
  SRefArray* record = arrayValue.pRefArray;
  int32_t row, column;
  RowAndColumnOf(packedIndex, row, column);
  GrowRows(record, row);
  if (row < 0 || column < 0) {
    FillRangeError(record, row, column);
  } else {
    SRefArrayRow& cells = record->rows[row];
    // An element the row grows to is zeroed (a real 0): nothing to release.
    bool grown = column >= cells.length;
    GrowRow(cells, column);
    SValue& element = cells.items[column];
    if (!grown) SValue_Clear(element);
    MoveInto(element, held);
    held.kind = VALUE_UNDEFINED;
  }
  SValue_Clear(held);
  MemoryManager::PopContext();
}

void SValue_Assign(SValue& slot, const SValue& source, int32_t packedIndex) {
  const bool slotIsArray = SValue_Kind(slot) == VALUE_ARRAY;
  if (packedIndex == ARRAY_NO_INDEX) {
    if (slotIsArray && SValue_Kind(source) == VALUE_ARRAY && source.pRefArray && !source.pRefArray->owner)
      source.pRefArray->owner = const_cast<SValue*>(&source);
    StoreCopy(slot, source);
    return;
  }
  if (slotIsArray && slot.pRefArray) {
    Unshare(slot);
  } else {
    SValue_Clear(slot);
    slot.kind = VALUE_ARRAY;
    slot.pRefArray = SRefArray_Create(&slot);
  }
  SValue_SetElement(slot, source, packedIndex);
}

SValue* SValue_ElementPtr(SValue& value, int32_t packedIndex) {
  if (SValue_Kind(value) == VALUE_UNSET) {
    Error_Raise("ARRAY argument is unset");
    return nullptr;
  }
  if (SValue_Kind(value) != VALUE_ARRAY || !value.pRefArray) return nullptr;
  SRefArray* record = value.pRefArray;
  int32_t row, column;
  RowAndColumnOf(packedIndex, row, column);
  if (row < 0 || row >= record->rowCount || column < 0 || column >= record->rows[row].length) return nullptr;
  return &record->rows[row].items[column];
}

SValue* SValue_ElementRef(SValue& value, int32_t packedIndex) {
  if (SValue_Kind(value) != VALUE_ARRAY || !value.pRefArray) {
    SValue_Clear(value);
    value.kind = VALUE_ARRAY;
    value.pRefArray = SRefArray_Create(&value);
  } else {
    Unshare(value);
  }
  SRefArray* record = value.pRefArray;
  int32_t row, column;
  RowAndColumnOf(packedIndex, row, column);
  GrowRows(record, row);
  if (row < 0 || column < 0) return nullptr;
  GrowRow(record->rows[row], column);
  return &record->rows[row].items[column];
}

const char* SValue_KindName(const SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_REAL: return "number";
    case VALUE_STRING: return "string";
    case VALUE_ARRAY: return "array";
    case VALUE_PTR: return "ptr";
    case VALUE_VEC3: return "vec3";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_OBJECT: return (value.pObj && value.pObj->m_kind == OBJECT_KIND_FUNCTION) ? "method" : "object";
    case VALUE_INT32: return "int32";
    case VALUE_VEC4: return "vec4";
    case VALUE_VEC44: return "vec44";
    case VALUE_INT64: return "int64";
    case VALUE_ACCESSOR: return "accessor";
    case VALUE_NULL: return "null";
    case VALUE_BOOL: return "bool";
    case VALUE_ITERATOR: return "iterator";
    default: return "unknown";
  }
}

namespace {

void AppendPiece(char*& cursor, char*& buffer, int64_t& capacity, const char* piece, size_t length) {
  if (g_textRefused) return;
  int64_t used = buffer ? cursor - buffer : 0;
  int64_t needed = used + static_cast<int64_t>(length);
  // A text of its own (one read from a file, say) may be longer than the
  // limit; what the walk joins onto it may not.
  if (used > 0 && !Text_SizeAllowed(needed, kTextWhat)) {
    g_textRefused = true;
    return;
  }
  if (!buffer || needed + 1 > capacity) {
    int64_t grown = std::max(std::min(capacity * 2, TEXT_MAX_BYTES + 1), needed + 1);
    buffer = static_cast<char*>(MemoryManager::ReAlloc(buffer, uint64_t(grown), kCodeMainTag, __LINE__));
    capacity = grown;
  }
  std::memcpy(buffer + used, piece, length);
  cursor = buffer + needed;
  *cursor = '\0';
}

void AppendPiece(char*& cursor, char*& buffer, int64_t& capacity, const char* piece) {
  AppendPiece(cursor, buffer, capacity, piece, std::strlen(piece));
}

}  // namespace

void SValue_AppendText(char*& cursor, char*& buffer, int64_t& capacity, const SValue& value) {
  ++g_textCalls;
  if (g_textDepth == 0) {
    g_textWalkStart = g_textCalls;
    g_textRefused = false;
  }
  ++g_textDepth;
  char piece[64];
  switch (SValue_Kind(value)) {
    case VALUE_REAL: {
      double d = value.val;
      if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 &&
          static_cast<double>(static_cast<int64_t>(d)) == d)
        std::snprintf(piece, sizeof(piece), "%" PRId64, static_cast<int64_t>(d));
      else
        std::snprintf(piece, sizeof(piece), "%.2f", d);
      // Doubles beyond 1e60 need more than the piece buffer.
      if (std::strlen(piece) == sizeof(piece) - 1) {
        int length = std::snprintf(nullptr, 0, "%.2f", d);
        std::string text(size_t(length) + 1, '\0');
        std::snprintf(text.data(), text.size(), "%.2f", d);
        AppendPiece(cursor, buffer, capacity, text.c_str());
        break;
      }
      AppendPiece(cursor, buffer, capacity, piece);
      break;
    }
    case VALUE_STRING:
      if (value.pRefString && value.pRefString->m_pString)
        AppendPiece(cursor, buffer, capacity, value.pRefString->m_pString);
      break;
    case VALUE_ARRAY: {
      AppendPiece(cursor, buffer, capacity, "{ ");
      SRefArray* record = value.pRefArray;
      if (record && record->visited < g_textWalkStart &&
          std::find(g_textPath.begin(), g_textPath.end(), record) == g_textPath.end()) {
        record->visited = g_textCalls;
        g_textPath.push_back(record);
        for (int32_t r = 0; r < record->rowCount; ++r) {
          AppendPiece(cursor, buffer, capacity, "{ ");
          for (int32_t c = 0; c < record->rows[r].length; ++c) {
            if (c > 0) {
              AppendPiece(cursor, buffer, capacity, ",");
              g_textWalkStart = g_textCalls;
            }
            // The item lies g_textDepth arrays deep.
            if (g_textDepth > uint32_t(VALUE_MAX_NESTING) && !g_textRefused) {
              Error_Raise("%s :: arrays nested more than %d deep", kTextWhat, VALUE_MAX_NESTING);
              g_textRefused = true;
            }
            if (g_textRefused) break;
            SValue_AppendText(cursor, buffer, capacity, record->rows[r].items[c]);
          }
          AppendPiece(cursor, buffer, capacity, " }, ");
        }
        g_textPath.pop_back();
      }
      AppendPiece(cursor, buffer, capacity, " }");
      break;
    }
    case VALUE_PTR:
      std::snprintf(piece, sizeof(piece), "%p", value.ptr);
      AppendPiece(cursor, buffer, capacity, piece);
      break;
    case VALUE_UNDEFINED:
      AppendPiece(cursor, buffer, capacity, "undefined");
      break;
    case VALUE_OBJECT: {
      if (!value.pObj) {
        AppendPiece(cursor, buffer, capacity, "null");
        break;
      }
      SValue text = SValue_MakeUndefined();
      const auto toText = ObjectBase_RuntimeHooks().toText;
      if (toText && toText(value.pObj, g_textWalkStart, g_textCalls, text) &&
          SValue_Kind(text) == VALUE_STRING && text.pRefString && text.pRefString->m_pString)
        AppendPiece(cursor, buffer, capacity, text.pRefString->m_pString);
      SValue_Clear(text);
      break;
    }
    case VALUE_INT32:
      std::snprintf(piece, sizeof(piece), "%d", value.v32);
      AppendPiece(cursor, buffer, capacity, piece);
      break;
    case VALUE_INT64:
      std::snprintf(piece, sizeof(piece), "%" PRId64, value.v64);
      AppendPiece(cursor, buffer, capacity, piece);
      break;
    case VALUE_BOOL:
      AppendPiece(cursor, buffer, capacity, value.val != 0.0 ? "1" : "0");
      break;
    case VALUE_UNSET:
      Error_Raise("STRING argument is unset");
      break;
    default:
      break;
  }
  --g_textDepth;
}

namespace {

void WriteTyped(IValueStream* buffer, int type, SValue& scratch) {
  buffer->Write(type, scratch);
}

void WriteS32(IValueStream* buffer, int32_t number) {
  SValue scratch;
  scratch.v64 = 0;
  scratch.flags = 0;
  scratch.kind = VALUE_INT32;
  scratch.v32 = number;
  WriteTyped(buffer, BUFFER_S32, scratch);
}

bool HasItems(const SRefArray* record) {
  if (!record) return false;
  for (int32_t r = 0; r < record->rowCount; ++r)
    if (record->rows[r].length > 0) return true;
  return false;
}

// One value at depth arrays below the top. Items deeper than the saved form
// reads back are not written: their array is saved empty, after a runtime
// error (raised once a save, through refused).
void Serialise(const SValue& value, IValueStream* buffer, int32_t depth, bool& refused) {
  WriteS32(buffer, static_cast<int32_t>(value.kind));
  SValue scratch;
  scratch.v64 = 0;
  scratch.flags = 0;
  switch (value.kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
      scratch.kind = VALUE_REAL;
      scratch.val = value.val;
      WriteTyped(buffer, BUFFER_F64, scratch);
      break;
    case VALUE_STRING:
      buffer->WriteCString(value.pRefString ? value.pRefString->m_pString : nullptr);
      break;
    case VALUE_ARRAY: {
      const SRefArray* record = value.pRefArray;
      int32_t rows = record ? record->rowCount : 0;
      if (depth + 1 > VALUE_MAX_NESTING && HasItems(record)) {
        if (!refused) Error_Raise("Saving a value :: arrays nested more than %d deep", VALUE_MAX_NESTING);
        refused = true;
        rows = 0;
      }
      WriteS32(buffer, rows);
      for (int32_t r = 0; r < rows; ++r) {
        WriteS32(buffer, record->rows[r].length);
        for (int32_t c = 0; c < record->rows[r].length; ++c)
          Serialise(record->rows[r].items[c], buffer, depth + 1, refused);
      }
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
      scratch.kind = VALUE_INT64;
      scratch.v64 = value.v64;
      WriteTyped(buffer, BUFFER_U64, scratch);
      break;
    case VALUE_INT32:
      WriteS32(buffer, value.v32);
      break;
    default:
      break;
  }
}

SValue ReadTyped(IValueStream* buffer, int type) {
  SValue scratch;
  scratch.v64 = 0;
  scratch.flags = 0;
  scratch.kind = VALUE_REAL;
  buffer->Read(type, scratch);
  return scratch;
}

int32_t ReadS32(IValueStream* buffer) {
  SValue scratch = ReadTyped(buffer, BUFFER_S32);
  int32_t number = Arg_GetInt32(&scratch, 0);
  SValue_Clear(scratch);
  return number;
}

// A count read from the stream that the rest of the stream cannot hold
// (every item takes at least four bytes) marks corrupt data: read as none.
int32_t PlausibleCount(IValueStream* buffer, int32_t count) {
  if (count < 0) return 0;
  int64_t left = buffer->Left();
  return int64_t(count) * 4 > left ? 0 : count;
}

void Deserialise(SValue& value, IValueStream* buffer, int depth) {
  value.v64 = 0;
  value.kind = static_cast<uint32_t>(ReadS32(buffer));
  switch (value.kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
      SValue scratch = ReadTyped(buffer, BUFFER_F64);
      value.val = Arg_GetReal(&scratch, 0);
      SValue_Clear(scratch);
      break;
    }
    case VALUE_STRING: {
      char* text = buffer->ReadCString();
      SValue_SetString(value, text);
      Code_FreeMemory(text);
      break;
    }
    case VALUE_ARRAY: {
      SRefArray* record = SRefArray_Create(&value);
      value.pRefArray = record;
      if (depth > VALUE_MAX_NESTING) break;
      int32_t rows = PlausibleCount(buffer, ReadS32(buffer));
      if (rows > 0) {
        record->rows = static_cast<SRefArrayRow*>(
            MemoryManager::Alloc(uint64_t(rows) * sizeof(SRefArrayRow), kCodeMainTag, __LINE__, true));
        record->rowCount = rows;
      }
      for (int32_t r = 0; r < rows; ++r) {
        int32_t length = PlausibleCount(buffer, ReadS32(buffer));
        if (length < 1) continue;
        SRefArrayRow& row = record->rows[r];
        row.items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(length) * sizeof(SValue), kCodeMainTag, __LINE__, true));
        row.length = row.capacity = length;
        for (int32_t c = 0; c < length; ++c) {
          row.items[c].flags = 0;
          Deserialise(row.items[c], buffer, depth + 1);
        }
      }
      break;
    }
    case VALUE_PTR:
    case VALUE_INT64: {
      SValue scratch = ReadTyped(buffer, BUFFER_U64);
      value.v64 = Arg_GetInt64(&scratch, 0);
      SValue_Clear(scratch);
      // A pointer read from a file owns nothing.
      value.flags &= ~VALUE_FLAG_OWNS_POINTER;
      break;
    }
    case VALUE_INT32:
      value.v32 = ReadS32(buffer);
      break;
    default:
      break;
  }
}

}  // namespace

void SValue_Serialise(const SValue& value, IValueStream* buffer) {
  bool refused = false;
  if (buffer) Serialise(value, buffer, 0, refused);
}

void SValue_Deserialise(SValue& value, IValueStream* buffer) {
  if (buffer) Deserialise(value, buffer, 0);
}

void* Code_AllocMemory(uint64_t size) { return MemoryManager::Alloc(size, kCodeMainTag, __LINE__, false); }

void* Code_ReAllocMemory(void* block, uint64_t size) { return MemoryManager::ReAlloc(block, size, kCodeMainTag, __LINE__); }

void Code_FreeMemory(void* block) { MemoryManager::Free(block); }

void Code_Main_Shutdown() {}
