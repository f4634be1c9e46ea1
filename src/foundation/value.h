// The script value: the one value type of the script world.
#pragma once

#include <cstdint>

class CObjectBase;
class IValueStream;
struct SRefString;
struct SRefArray;

// Kinds live in the low 24 bits of SValue::kind; every kind test masks with KIND_MASK.
enum ValueKind : uint32_t {
  VALUE_REAL = 0,
  VALUE_STRING = 1,
  VALUE_ARRAY = 2,
  VALUE_PTR = 3,
  VALUE_VEC3 = 4,
  VALUE_UNDEFINED = 5,
  VALUE_OBJECT = 6,
  VALUE_INT32 = 7,
  VALUE_VEC4 = 8,
  VALUE_VEC44 = 9,
  VALUE_INT64 = 10,
  VALUE_ACCESSOR = 11,
  VALUE_NULL = 12,
  VALUE_BOOL = 13,
  VALUE_ITERATOR = 14,
  VALUE_UNSET = 0x00FFFFFF,
};
constexpr uint32_t KIND_MASK = 0x00FFFFFF;

// On a pointer value: the value owns the pointed-to object, which then
// derives from SValueOwned and is deleted when the value is released. A copy
// of such a value never owns the object too (the copy clears the flag).
constexpr uint32_t VALUE_FLAG_OWNS_POINTER = 0x08;

struct SValueOwned {
  virtual ~SValueOwned() = default;
};

// 16 bytes: payload, flags, kind. An all-zero value is the real 0.0, so
// zero-filled memory reads as real zeros. Deliberately trivial (no
// constructors): values live in zeroed tables, stacks and rows.
struct SValue {
  union {
    double val;
    int32_t v32;
    int64_t v64;
    void* ptr;
    SRefString* pRefString;
    SRefArray* pRefArray;
    CObjectBase* pObj;
  };
  uint32_t flags;
  uint32_t kind;
};
static_assert(sizeof(SValue) == 16, "SValue is 16 bytes");

inline uint32_t SValue_Kind(const SValue& v) { return v.kind & KIND_MASK; }
inline bool SValue_NeedsRelease(const SValue& v) {
  uint32_t k = SValue_Kind(v);
  return k == VALUE_STRING || k == VALUE_ARRAY || k == VALUE_PTR || k == VALUE_VEC3;
}

// Shared, reference-counted string.
struct SRefString {
  char* m_pString;   // owned, NUL-terminated UTF-8, may be null
  int32_t m_refCount;
  int32_t m_Size;    // bytes without the terminator; 0 for a null text

  static void Release(SRefString* record);
};

struct SRefArrayRow {
  int32_t length;
  int32_t capacity;  // elements the items block holds; those past length are real zeros
  SValue* items;
};

// Shared, reference-counted two-dimensional array; written in place only
// through its owner (or when the count is 1), else copied on write.
struct SRefArray {
  int32_t refcount;
  SRefArrayRow* rows;
  SValue* owner;
  uint32_t visited;
  int32_t rowCount;
};

// The most values a script may ask one container to hold in one request (a
// new array, a list position, a map's buckets, a grid's cells): 2^26 values,
// a GiB. Larger requests are refused with a runtime error.
constexpr int64_t VALUE_MAX_ITEMS = int64_t(1) << 26;
// How many arrays deep a value may lie for the walks that descend into
// nested arrays (the text form, the saved form): a value nested deeper is a
// runtime error there, and the saved form reads no deeper.
constexpr int32_t VALUE_MAX_NESTING = 1000;

// Packed index: row * 32000 + column; ARRAY_NO_INDEX means the whole value.
constexpr int32_t ARRAY_INDEX_STRIDE = 32000;
// The row of a packed index that is not negative, by a multiplication (exact
// for every such int32_t: the product over 2^47 rounds down as index / 32000).
inline int32_t ArrayIndex_Row(int32_t index) {
  return static_cast<int32_t>((uint64_t(uint32_t(index)) * 4398046512ull) >> 47);
}
constexpr int32_t ARRAY_NO_INDEX = INT32_MIN;

struct SArrayRangeError {
  uint8_t raised;
  int32_t row;
  int32_t column;
  int32_t rowCount;
  int32_t rowLength;
};
extern SArrayRangeError ArrayRangeError;

// Releases what the payload holds; does not reset the value.
void SValue_Free(SValue& value);
// Releases when needed, then resets to undefined.
void SValue_Clear(SValue& value);
// The copy rule: shares strings and arrays (an array without owner adopts the
// destination). Does not release what the destination held.
void SValue_Copy(SValue& destination, const SValue& source);
SRefArray* SRefArray_Create(SValue* owner);
SRefArray* SRefArray_Duplicate(SRefArray* record, SValue* newOwner);
// Out-of-range reads fill ArrayRangeError, leave the real 0 and answer false.
bool SValue_GetElement(SValue& result, SValue& value, int32_t packedIndex);
void SValue_SetElement(SValue& arrayValue, const SValue& source, int32_t packedIndex);
void SValue_Assign(SValue& slot, const SValue& source, int32_t packedIndex);
// The element for reading, or null; creates nothing.
SValue* SValue_ElementPtr(SValue& value, int32_t packedIndex);
// The element for writing: makes the value an array of its own and grows it to
// hold the element; null for a negative row or column.
SValue* SValue_ElementRef(SValue& value, int32_t packedIndex);
const char* SValue_KindName(const SValue& value);
// Appends the text form of the value to a growable buffer given as
// (write position, buffer start, capacity); keeps a NUL after the position.
void SValue_AppendText(char*& cursor, char*& buffer, int64_t& capacity, const SValue& value);
// The saved form (saved games and globals), little-endian through the stream's typed writes.
void SValue_Serialise(const SValue& value, IValueStream* buffer);
void SValue_Deserialise(SValue& value, IValueStream* buffer);

// Constructors (the way every built-in returns text).
void SValue_SetString(SValue& value, const char* text);
void SValue_InitString(SValue& value, const char* text);
void SValue_SetStringRecordCopy(SValue& value, const SRefString* record);

inline void SValue_SetReal(SValue& v, double d) { SValue_Clear(v); v.val = d; v.flags = 0; v.kind = VALUE_REAL; }
inline void SValue_SetUndefined(SValue& v) { SValue_Clear(v); }
// Fresh values, for slots that hold nothing yet or whose contents were
// already released or moved (assigning one releases nothing): undefined
// (flags 0, kind 5, payload 0), and a real.
inline SValue SValue_MakeUndefined() {
  SValue v;
  v.v64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}
inline SValue SValue_MakeReal(double d) {
  SValue v;
  v.val = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}

void* Code_AllocMemory(uint64_t size);
void* Code_ReAllocMemory(void* block, uint64_t size);
void Code_FreeMemory(void* block);
void Code_Main_Shutdown();
