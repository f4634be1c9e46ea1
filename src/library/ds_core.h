// What the six container kinds (map, list, stack, queue, grid, priority) share:
// the id tables, the precision and value comparison, the ownership marks with
// the nested-container release, the value records of the text forms, and the
// small result and report helpers of the ds built-ins.
//
// Ids are per kind: one id can name a stack, a queue and a grid at once. The
// map table is guarded by "DsMutex" (library/ds_mutex.h); the others are used
// on the main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/ds_mutex.h"
#include "foundation/value.h"

class CStream;

// The memory manager's tag for the containers' blocks.
inline constexpr const char* kDataStructuresTag = "Files/Support/Support_Data_Structures";
// The characters of a string value (null when it holds none).
inline const char* Ds_TextOf(const SValue& v) { return v.pRefString != nullptr ? v.pRefString->m_pString : nullptr; }

// Ownership marks on the kind word of a list slot or map value: the real
// value, truncated, is the id of a nested map or list that the holder owns.
constexpr uint32_t DS_MARK_MAP = 0x80000000u;
constexpr uint32_t DS_MARK_LIST = 0x40000000u;
constexpr uint32_t DS_MARKS = DS_MARK_MAP | DS_MARK_LIST;

// Container kinds as ds_exists numbers them.
enum EDsKind : int32_t {
  DS_KIND_MAP = 1,
  DS_KIND_LIST = 2,
  DS_KIND_STACK = 3,
  DS_KIND_QUEUE = 4,
  DS_KIND_GRID = 5,
  DS_KIND_PRIORITY = 6,
};

// Header words of the text forms; each kind also reads its older header.
constexpr int32_t DS_HEADER_STACK = 102, DS_HEADER_STACK_OLD = 101;
constexpr int32_t DS_HEADER_QUEUE = 202, DS_HEADER_QUEUE_OLD = 201;
constexpr int32_t DS_HEADER_LIST = 302, DS_HEADER_LIST_OLD = 301;
constexpr int32_t DS_HEADER_MAP = 402, DS_HEADER_MAP_OLD = 401;
constexpr int32_t DS_HEADER_PRIORITY = 502, DS_HEADER_PRIORITY_OLD = 501;
constexpr int32_t DS_HEADER_GRID = 602, DS_HEADER_GRID_OLD = 601;

// Value record layouts: 0 current, 1 oldest (the legacy argument of the read
// built-ins: kind word, real and string always present), 2 early (selected by
// an older header other than the map's).
constexpr int32_t DS_LAYOUT_CURRENT = 0;
constexpr int32_t DS_LAYOUT_OLDEST = 1;
constexpr int32_t DS_LAYOUT_EARLY = 2;

// Destroys one container of the table's kind (its slot is already null).
using TDsRelease = void (*)(void* container);
// Hands every value the container holds to the collector's mark entry.
using TDsMark = void (*)(void* container, uint32_t* bitmap, int32_t bitCount);

// One table per kind. An id is live when 0 <= id < count and its slot is not
// null. count is the high-water mark of ids handed out, not the live number.
// The ids freed since they were handed out wait in freeIds, a min-heap, so the
// lowest one is found without walking the slots.
struct SDsIdTable {
  int32_t capacity;
  void** slots;
  int32_t count;
  TDsRelease release;  // set by the kind (DsTable_SetHandlers) before its first store
  TDsMark mark;
  int32_t* freeIds;
  int32_t freeCount;
  int32_t freeCapacity;
};

// The table of a kind, or null for a number that is no kind.
SDsIdTable* DS_TableOf(int32_t kind);
SDsIdTable& DS_MapTable();
SDsIdTable& DS_ListTable();
SDsIdTable& DS_StackTable();
SDsIdTable& DS_QueueTable();
SDsIdTable& DS_GridTable();
SDsIdTable& DS_PriorityTable();
// Slot arrays and counts for the collector, the debugger and the shutdown release.
void** DS_GetStackTable(int32_t* count);
void** DS_GetQueueTable(int32_t* count);
void** DS_GetPriorityTable(int32_t* count);
void** DS_GetGridTable(int32_t* count);

void DsTable_SetHandlers(SDsIdTable& table, TDsRelease release, TDsMark mark);
// The allocation rule: the lowest freed id (the first null slot below count),
// else count; the slot array doubles when full (16 slots at first; new slots
// null). Constant time, or logarithmic in the freed ids waiting. The caller
// stores its (non-null) container in the slot before it allocates again. For
// the map table hold "DsMutex" from before this call until the store.
int32_t DsTable_Allocate(SDsIdTable& table);
inline bool DsTable_IsLive(const SDsIdTable& table, int32_t id) {
  return id >= 0 && id < table.count && table.slots[id] != nullptr;
}
inline void* DsTable_Get(const SDsIdTable& table, int32_t id) {
  return DsTable_IsLive(table, id) ? table.slots[id] : nullptr;
}
// Stores a container in an allocated slot (id below count).
void DsTable_Store(SDsIdTable& table, int32_t id, void* container);
// Nulls the slot and then destroys its container through the table's release;
// false when the id is not live. Nulling first means a cycle of containers
// that reaches this one again finds it gone.
bool DsTable_Free(SDsIdTable& table, int32_t id);
// Frees every live container of the table; the count stays.
void DsTable_FreeAll(SDsIdTable& table);
// Releases the table's own arrays (after DsTable_FreeAll); the table is empty again.
void DsTable_ReleaseArrays(SDsIdTable& table);
// Marks the values of every live container of every kind (under "DsMutex").
void DS_MarkAll(uint32_t* bitmap, int32_t bitCount);

// Precision of every equality test of the containers (1e-8 at start).
void DS_SetPrecision(double x);
double DS_GetPrecision();

// -1, 0 or 1; see the comparison table in ds_core.cpp.
int32_t DS_CompareValues(const SValue* a, const SValue* b, double epsilon);

// The nested-container release of one value of a list or map being cleared or
// destroyed: a marked real naming a live map or list destroys it (and what it
// owns in turn, one container after another rather than recursively), then
// the value is released and becomes undefined. Takes "DsMutex".
void DS_ReleaseNested(SValue& value);
// A container whose contents are being cleared is not destroyed by a nested
// release that reaches it again through a cycle; clears bracket themselves.
void DS_BeginClear(const void* container);
void DS_EndClear(const void* container);
bool DS_IsClearing(const void* container);
// Scope form of DS_BeginClear / DS_EndClear.
class DsClearGuard {
 public:
  explicit DsClearGuard(const void* container) : m_container(container) { DS_BeginClear(container); }
  ~DsClearGuard() { DS_EndClear(m_container); }
  DsClearGuard(const DsClearGuard&) = delete;
  DsClearGuard& operator=(const DsClearGuard&) = delete;

 private:
  const void* m_container;
};

// Appends one value record.
void WriteValue(CStream& stream, const SValue& value);
// Releases what the value held and reads one record into it. False when the
// record cannot be outside input we accept (a negative length or count, one
// larger than the bytes left, nesting too deep); the value is then undefined.
// Reads past the end give zeros, so a text cut short reads real 0.
bool ReadValue(SValue& value, CStream& stream, int32_t layout);
// Reads a count of items that need at least minBytesEach bytes each: false
// when it is negative or more than the bytes left could hold.
bool DS_ReadCount(CStream& stream, int32_t& count, int32_t minBytesEach);
// Bytes between the stream's position and its end (0 when outside).
int64_t DS_BytesLeft(const CStream& stream);

// The text form of the bytes written so far (upper-case hex).
std::string DS_StreamToText(const CStream& stream);
// Decodes a hex text (either case) into the stream at position 0.
void DS_TextToStream(CStream& stream, const char* text);

// Built-in helpers.
// "Data structure with index does not exist." as a non-fatal runtime error.
void DS_ReportMissing();
// Releases the result and stores a copy of the value with its marks masked off.
void DS_SetResultValueSlow(SValue& result, const SValue& value);
inline void DS_SetResultValue(SValue& result, const SValue& value) {
  // A number over a result that holds nothing to release is its bytes.
  const uint32_t kind = value.kind & KIND_MASK;
  if ((kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT64) && !SValue_NeedsRelease(result)) {
    result.v64 = value.v64;
    result.flags = value.flags;
    result.kind = kind;
    return;
  }
  DS_SetResultValueSlow(result, value);
}
void DS_SetResultReal(SValue& result, double value);
void DS_SetResultString(SValue& result, const char* text);
void DS_SetResultUndefined(SValue& result);
// A copy of the value, or undefined when there is none.
inline void DS_SetResultValueOrUndefined(SValue& result, const SValue* value) {
  if (value != nullptr)
    DS_SetResultValue(result, *value);
  else
    DS_SetResultUndefined(result);
}
// A copy of a value for a script: kind word masked to the low 24 bits.
inline void DS_CopyMasked(SValue& destination, const SValue& source) {
  SValue_Copy(destination, source);
  destination.kind &= KIND_MASK;
}
// Replaces a stored value by a copy (the old string or array released).
// Safe when the value is the slot itself.
void DS_Store(SValue& slot, const SValue& value);
