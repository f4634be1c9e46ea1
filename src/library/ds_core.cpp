/*
 * Keeps the containers of six kinds in id tables, compares and copies their values, and reads and
 * writes those values as stream records. An id comes from DsTable_Allocate, names a container once
 * DsTable_Store fills its slot, and returns to a heap of free ids when DsTable_Free or a nested
 * release empties the slot. Destroying a container goes through its table's release handler, which
 * can lead back here through DS_ReleaseNested for containers it owns; a pending list and a list of
 * running clears keep long chains and cycles under control. The table operations share one mutex,
 * which the same thread takes again in nested calls.
 */
#include "library/ds_core.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/value_helpers.h"

// Declared ahead because ReadArray and this function call each other for arrays inside arrays.
bool DS_ReadValueAt(SValue& value, CStream& stream, int32_t layout, int depth);

namespace {

// Arrays nest inside value records; deeper texts are refused rather than
// recursed into.
constexpr int kMaxNesting = 256;

// Indexed by kind number minus 1: map, list, stack, queue, grid, priority.
SDsIdTable g_dsTables[6] = {};
double g_precision = 0.00000001;
// Containers whose clear is running (few at a time; guarded by "DsMutex").
std::vector<const void*> g_clearing;

// Nested containers taken out of their tables by a release, waiting to be
// destroyed by the outermost release (guarded by "DsMutex"): destroying one
// releases its own values, which only adds to the list, so a chain of
// nested containers of any length never deepens the call stack.
struct SPendingDestroy {
  TDsRelease release;
  void* container;
};
std::vector<SPendingDestroy> g_pendingDestroys;
// True while the loop in DestroyNested runs; a DestroyNested reached from inside a release then
// only queues its container and returns.
bool g_destroyingNested = false;

void PushFreeId(SDsIdTable& table, int32_t id);

// Takes the live container out of its table (its id is free from here on)
// and destroys it, at once when no release is under way, else after the
// release under way; the newest waiting container goes first.
void DestroyNested(SDsIdTable& table, int32_t id) {
  void* container = table.slots[id];
  table.slots[id] = nullptr;
  PushFreeId(table, id);
  if (table.release == nullptr) return;
  g_pendingDestroys.push_back({table.release, container});
  if (g_destroyingNested) return;
  g_destroyingNested = true;
  // Example: list A owns map B, which owns list C. Releasing A's value queues B and starts the
  // loop; releasing B calls back for C, which is only queued, and the next pass destroys C with
  // the stack no deeper than before.
  while (!g_pendingDestroys.empty()) {
    // Copied and popped before the release runs, since the release may push more entries and move
    // the vector's storage.
    SPendingDestroy next = g_pendingDestroys.back();
    g_pendingDestroys.pop_back();
    next.release(next.container);
  }
  g_destroyingNested = false;
}

// Zero gives 1, so callers rule out equality before they ask for the sign.
int SignOf(double d) { return d < 0 ? -1 : 1; }

// Compares instead of subtracting, as a difference of far-apart values could overflow.
int CompareInt64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int64_t ToInt64(const SValue& v) {
  switch (SValue_Kind(v)) {
    case VALUE_INT32: return v.v32;
    case VALUE_INT64: return v.v64;
    default: {
      double d = v.val;
      // Casting a NaN or an out-of-range double to an integer is undefined in C++, so NaN becomes
      // 0 and the rest is clamped to the 64-bit limits.
      if (std::isnan(d)) return 0;
      if (d >= 9.2233720368547758e18) return INT64_MAX;
      if (d <= -9.2233720368547758e18) return INT64_MIN;
      return int64_t(d);
    }
  }
}

// Drops the fraction toward zero, 3.9 to 3 and -3.9 to -3, with NaN as 0 and values beyond the
// range clamped. Container ids held as reals are read through this.
int32_t TruncToInt32(double d) {
  if (std::isnan(d)) return 0;
  if (d >= 2147483647.0) return INT32_MAX;
  if (d <= -2147483648.0) return INT32_MIN;
  return int32_t(d);
}

void WriteValueAt(CStream& stream, const SValue& value, int depth);

void WriteArray(CStream& stream, const SRefArray* record, int depth) {
  // Bounds the recursion: a missing array, or one at nesting level 256, is written as a row count
  // of 0 and nothing more.
  if (record == nullptr || depth >= kMaxNesting) {
    stream.WriteInt32(0);
    return;
  }
  // The form is the row count, then for each row its length and its items as full value records.
  // Rows may differ in length, so each length is written even when it is 0.
  stream.WriteInt32(record->rowCount);
  for (int32_t r = 0; r < record->rowCount; ++r) {
    const SRefArrayRow& row = record->rows[r];
    stream.WriteInt32(row.length);
    for (int32_t c = 0; c < row.length; ++c) WriteValueAt(stream, row.items[c], depth + 1);
  }
}

void WriteValueAt(CStream& stream, const SValue& value, int depth) {
  stream.WriteInt32(int32_t(value.kind));
  // The switch sees the whole kind word, ownership marks included. A marked word therefore reaches
  // the default case, which writes the word without a payload and reports it on the console.
  switch (value.kind) {
    case VALUE_REAL:
    case VALUE_BOOL: stream.WriteReal(value.val); break;
    case VALUE_STRING: stream.WriteString(Ds_TextOf(value)); break;
    case VALUE_ARRAY: WriteArray(stream, value.pRefArray, depth); break;
    case VALUE_PTR:
    case VALUE_INT64: stream.WriteInt64(value.v64); break;
    case VALUE_INT32: stream.WriteInt32(value.v32); break;
    case VALUE_UNDEFINED: break;
    default:
      DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n", int32_t(value.kind));
      break;
  }
}

// A counted string: false for a negative length or one beyond the bytes left.
bool ReadCountedString(SValue& value, CStream& stream) {
  int32_t length = stream.ReadInt32();
  // Checked before the buffer is made, so a length of 1000 with 20 bytes left is refused without
  // allocating.
  if (length < 0 || length > DS_BytesLeft(stream)) return false;
  std::string text(size_t(length), '\0');
  if (length > 0) stream.ReadBytes(text.data(), length);
  value.kind = VALUE_STRING;
  SValue_InitString(value, text.c_str());
  return true;
}

bool ReadArray(SValue& value, CStream& stream, int32_t layout, int depth) {
  value.kind = VALUE_ARRAY;
  // Made before any check can fail, so on every false return the value is a proper array that
  // DS_ReadValueAt can clear.
  value.pRefArray = SRefArray_Create(&value);
  if (depth >= kMaxNesting) return false;
  int32_t rows = 0;
  // Each row needs at least its 4-byte length, so 10 rows are accepted only with 40 or more bytes
  // left. This bounds the allocation that follows.
  if (!DS_ReadCount(stream, rows, 4)) return false;
  SRefArray* record = value.pRefArray;
  if (rows > 0) {
    record->rows = static_cast<SRefArrayRow*>(
        MemoryManager::Alloc(uint64_t(rows) * sizeof(SRefArrayRow), kDataStructuresTag, __LINE__, true));
    record->rowCount = rows;
  }
  for (int32_t r = 0; r < rows; ++r) {
    int32_t length = 0;
    // Each item starts with a 4-byte kind word, which gives the same kind of bound for the items
    // of a row.
    if (!DS_ReadCount(stream, length, 4)) return false;
    if (length == 0) continue;
    SRefArrayRow& row = record->rows[r];
    row.items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(length) * sizeof(SValue), kDataStructuresTag, __LINE__, true));
    row.capacity = length;
    for (int32_t c = 0; c < length; ++c) {
      // Items not yet read are real zeros, so a failure leaves a releasable array.
      row.length = c + 1;
      // Read into a local value and then moved to its slot, because DS_ReadValueAt clears its
      // target first.
      SValue item = SValue_MakeUndefined();
      bool ok = DS_ReadValueAt(item, stream, layout, depth + 1);
      row.items[c] = item;
      // A nested array was created with the local item as its owner. The item dies at the end of
      // this pass, so the owner must be moved to the slot that now holds the array.
      if (SValue_Kind(item) == VALUE_ARRAY && item.pRefArray != nullptr && item.pRefArray->owner == &item)
        item.pRefArray->owner = &row.items[c];
      if (!ok) return false;
    }
  }
  return true;
}

}  // namespace

bool DS_ReadValueAt(SValue& value, CStream& stream, int32_t layout, int depth) {
  SValue_Clear(value);
  uint32_t word = uint32_t(stream.ReadInt32());
  value.kind = word;
  value.flags = 0;
  // Clears the payload, so a kind that reads none, or an early-layout bool or integer, holds zero
  // rather than leftover bits.
  value.v64 = 0;
  bool ok = true;
  if (layout == DS_LAYOUT_OLDEST) {
    // This layout stores a real and a string in every record whatever its kind, so both must be
    // read to reach the next record. Any kind word other than string gives the real.
    double real = stream.ReadReal();
    SValue text = SValue_MakeUndefined();
    ok = ReadCountedString(text, stream);
    if (ok && word == VALUE_STRING) {
      value = text;
    } else {
      SValue_Clear(text);
      value.kind = VALUE_REAL;
      value.val = real;
    }
  } else if (layout == DS_LAYOUT_EARLY) {
    switch (word) {
      case VALUE_REAL: value.val = stream.ReadReal(); break;
      case VALUE_STRING: ok = ReadCountedString(value, stream); break;
      case VALUE_ARRAY: ok = ReadArray(value, stream, layout, depth); break;
      // Other plain words keep their kind with a zero payload; words that
      // would need a payload to be safe (pointers, objects, marks) do not.
      case VALUE_BOOL:
      case VALUE_INT32:
      case VALUE_INT64:
      case VALUE_UNDEFINED:
      case VALUE_NULL: break;
      default: value = SValue_MakeUndefined(); break;
    }
  } else {
    switch (word) {
      case VALUE_REAL:
      case VALUE_BOOL: value.val = stream.ReadReal(); break;
      case VALUE_STRING: ok = ReadCountedString(value, stream); break;
      case VALUE_ARRAY: ok = ReadArray(value, stream, layout, depth); break;
      case VALUE_PTR:
      case VALUE_INT64: value.v64 = stream.ReadInt64(); break;
      case VALUE_INT32: value.v32 = stream.ReadInt32(); break;
      case VALUE_UNDEFINED: break;
      // An unknown word has no known payload size, so nothing more is read and the stream stays
      // just after the word. The result is undefined, yet the record counts as read.
      default:
        DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n", int32_t(word));
        value = SValue_MakeUndefined();
        break;
    }
  }
  // Releases a half-read array with everything in it, so the caller gets undefined together with
  // false.
  if (!ok) SValue_Clear(value);
  return ok;
}

SDsIdTable& DS_MapTable() { return g_dsTables[0]; }
SDsIdTable& DS_ListTable() { return g_dsTables[1]; }
SDsIdTable& DS_StackTable() { return g_dsTables[2]; }
SDsIdTable& DS_QueueTable() { return g_dsTables[3]; }
SDsIdTable& DS_GridTable() { return g_dsTables[4]; }
SDsIdTable& DS_PriorityTable() { return g_dsTables[5]; }

SDsIdTable* DS_TableOf(int32_t kind) {
  // The range test comes first, so a script's arbitrary number gives null and never an index
  // outside the six tables.
  return kind >= DS_KIND_MAP && kind <= DS_KIND_PRIORITY ? &g_dsTables[kind - 1] : nullptr;
}

// The array may hold nulls below count, for ids that were freed. It is valid only until the table
// grows or releases its arrays, either of which frees or moves it.
void** DS_GetStackTable(int32_t* count) {
  if (count != nullptr) *count = DS_StackTable().count;
  return DS_StackTable().slots;
}
void** DS_GetQueueTable(int32_t* count) {
  if (count != nullptr) *count = DS_QueueTable().count;
  return DS_QueueTable().slots;
}
void** DS_GetPriorityTable(int32_t* count) {
  if (count != nullptr) *count = DS_PriorityTable().count;
  return DS_PriorityTable().slots;
}
void** DS_GetGridTable(int32_t* count) {
  if (count != nullptr) *count = DS_GridTable().count;
  return DS_GridTable().slots;
}

void DsTable_SetHandlers(SDsIdTable& table, TDsRelease release, TDsMark mark) {
  table.release = release;
  // DS_MarkAll passes over a table whose mark is null, so values in such containers are not marked
  // from here.
  table.mark = mark;
}

namespace {

// freeIds is a min-heap: the lowest freed id on top.
void PushFreeId(SDsIdTable& table, int32_t id) {
  if (table.freeCount == table.freeCapacity) {
    // Grows 16, 32, 64 and so on; entries are kept since the block is reallocated.
    int32_t capacity = table.freeCapacity < 16 ? 16 : table.freeCapacity * 2;
    table.freeIds = static_cast<int32_t*>(
        MemoryManager::ReAlloc(table.freeIds, uint64_t(capacity) * sizeof(int32_t), kDataStructuresTag, __LINE__));
    table.freeCapacity = capacity;
  }
  table.freeIds[table.freeCount++] = id;
  // std::push_heap expects the new id in the last place; std::greater turns the standard max-heap
  // into one with the lowest id on top.
  std::push_heap(table.freeIds, table.freeIds + table.freeCount, std::greater<int32_t>());
}

// Needs at least one waiting id. With 5, 2 and 9 freed it gives 2, then 5, then 9; pop_heap moves
// the lowest to the end, where the decrement takes it off.
int32_t PopFreeId(SDsIdTable& table) {
  std::pop_heap(table.freeIds, table.freeIds + table.freeCount, std::greater<int32_t>());
  return table.freeIds[--table.freeCount];
}

}  // namespace

int32_t DsTable_Allocate(SDsIdTable& table) {
  DsMutexLock lock;
  // Every null slot below count is a freed id waiting in the heap (an id is
  // freed only while live, and leaves the heap when handed out again).
  if (table.freeCount > 0) return PopFreeId(table);
  int32_t id = table.count;
  if (table.count >= table.capacity) {
    // Doubling is capped at INT32_MAX, because past half of that the product would overflow.
    int32_t capacity = table.capacity < 16 ? 16 : (table.capacity > INT32_MAX / 2 ? INT32_MAX : table.capacity * 2);
    table.slots = static_cast<void**>(
        MemoryManager::ReAlloc(table.slots, uint64_t(capacity) * sizeof(void*), kDataStructuresTag, __LINE__));
    // The new slots must be null because reallocated memory is not cleared and a non-null slot is
    // taken for a container.
    for (int32_t slot = table.capacity; slot < capacity; ++slot) table.slots[slot] = nullptr;
    table.capacity = capacity;
  }
  // The id counts as handed out but not as live until its container is stored.
  table.slots[id] = nullptr;
  table.count = id + 1;
  return id;
}

void DsTable_Store(SDsIdTable& table, int32_t id, void* container) {
  DsMutexLock lock;
  // An id that was never handed out is ignored. Whatever the slot held is overwritten, not
  // released.
  if (id >= 0 && id < table.count) table.slots[id] = container;
}

bool DsTable_Free(SDsIdTable& table, int32_t id) {
  DsMutexLock lock;
  // Also keeps the heap right: a second free of the same id stops here, so no id waits in it
  // twice.
  if (!DsTable_IsLive(table, id)) return false;
  void* container = table.slots[id];
  table.slots[id] = nullptr;
  PushFreeId(table, id);
  // Runs with the mutex held and the id already free, so the handler must work from the pointer
  // and not look itself up by id.
  if (table.release != nullptr) table.release(container);
  return true;
}

void DsTable_FreeAll(SDsIdTable& table) {
  DsMutexLock lock;
  // Releasing one container can free others in the same table through ownership; their ids are
  // then no longer live and DsTable_Free simply returns false for them.
  for (int32_t id = 0; id < table.count; ++id) DsTable_Free(table, id);
}

void DsTable_ReleaseArrays(SDsIdTable& table) {
  DsMutexLock lock;
  MemoryManager::Free(table.slots);
  MemoryManager::Free(table.freeIds);
  table.slots = nullptr;
  table.freeIds = nullptr;
  // The handlers are left in place, so the table can be used again and starts over at id 0.
  // Containers still in the slots would be lost, hence the need to free them first.
  table.capacity = table.count = table.freeCount = table.freeCapacity = 0;
}

void DS_MarkAll(uint32_t* bitmap, int32_t bitCount) {
  // Held over the whole walk, so other threads that take the mutex cannot free a container or move
  // a slot array while it is being marked.
  DsMutexLock lock;
  for (SDsIdTable& table : g_dsTables) {
    if (table.mark == nullptr) continue;
    for (int32_t id = 0; id < table.count; ++id)
      if (table.slots[id] != nullptr) table.mark(table.slots[id], bitmap, bitCount);
  }
}

// The sign is dropped because no absolute difference is at or below a negative tolerance, so even
// equal numbers would fail to match.
void DS_SetPrecision(double x) { g_precision = std::fabs(x); }
double DS_GetPrecision() { return g_precision; }

// Pairs of kinds (low 24 bits):
//   real/bool with real/bool: difference in double; equal within epsilon or NaN
//   real with int32 (either order): difference in single precision
//   int32 with int32, int32 with bool: integer order (the bool truncated)
//   int64 with any number: 64-bit order (reals truncated)
//   string with string: strcmp sign; missing texts as told below
//   array with array: 0 for the same record, else 1
//   pointer with pointer: 0 equal, 1 when a is lower, -1 when higher
//   undefined with undefined: 0
//   anything else: -1 when a is a real, else 1 (objects never equal)
int32_t DS_CompareValues(const SValue* a, const SValue* b, double epsilon) {
  // Marks are ignored here, so a marked real compares as the plain number of its id. The tests
  // below run in order and the first fitting pair decides.
  uint32_t ka = SValue_Kind(*a), kb = SValue_Kind(*b);
  auto isRealOrBool = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_BOOL; };
  if (isRealOrBool(ka) && isRealOrBool(kb)) {
    double d = a->val - b->val;
    if (std::isnan(d) || std::fabs(d) <= epsilon) return 0;
    return SignOf(d);
  }
  if ((ka == VALUE_REAL && kb == VALUE_INT32) || (ka == VALUE_INT32 && kb == VALUE_REAL)) {
    // Both sides are rounded to float first, so large integers can match a neighbour: int32
    // 16777217 against real 16777216.0 becomes 16777216 on both sides and gives 0.
    float fa = ka == VALUE_REAL ? float(a->val) : float(a->v32);
    float fb = kb == VALUE_REAL ? float(b->val) : float(b->v32);
    float d = fa - fb;
    if (std::isnan(d) || std::fabs(double(d)) <= epsilon) return 0;
    return SignOf(double(d));
  }
  if (ka == VALUE_INT32 && kb == VALUE_INT32) return CompareInt64(a->v32, b->v32);
  if (ka == VALUE_INT32 && kb == VALUE_BOOL) return CompareInt64(a->v32, TruncToInt32(b->val));
  if (ka == VALUE_BOOL && kb == VALUE_INT32) return CompareInt64(TruncToInt32(a->val), b->v32);
  auto isNumber = [](uint32_t k) {
    return k == VALUE_REAL || k == VALUE_BOOL || k == VALUE_INT32 || k == VALUE_INT64;
  };
  // The tolerance plays no part here: int64 5 against real 5.9 compares 5 with 5 and gives 0.
  if ((ka == VALUE_INT64 && isNumber(kb)) || (kb == VALUE_INT64 && isNumber(ka)))
    return CompareInt64(ToInt64(*a), ToInt64(*b));
  if (ka == VALUE_STRING && kb == VALUE_STRING) {
    // A string value with no string record gives 1 in either order, even against another such
    // value. The null texts handled further down belong to records that do exist.
    if (a->pRefString == nullptr || b->pRefString == nullptr) return 1;
    const char* ta = Ds_TextOf(*a);
    const char* tb = Ds_TextOf(*b);
    if (ta != nullptr && tb != nullptr) {
      int c = std::strcmp(ta, tb);
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ta == nullptr && tb == nullptr) return 0;
    const char* present = ta != nullptr ? ta : tb;
    // A null text equals an empty one; against any other text the answer is 1 whichever side is
    // null.
    return present[0] == '\0' ? 0 : 1;
  }
  if (ka == VALUE_ARRAY && kb == VALUE_ARRAY)
    return a->pRefArray != nullptr && a->pRefArray == b->pRefArray ? 0 : 1;
  if (ka == VALUE_PTR && kb == VALUE_PTR) {
    auto pa = reinterpret_cast<uintptr_t>(a->ptr), pb = reinterpret_cast<uintptr_t>(b->ptr);
    return pa == pb ? 0 : (pa < pb ? 1 : -1);
  }
  if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
  return ka == VALUE_REAL ? -1 : 1;
}

void DS_BeginClear(const void* container) {
  // The mutex stays locked when this returns and is let go only in DS_EndClear, so the two must be
  // paired on the same thread. DsClearGuard does this by scope.
  DsMutex_Lock();
  g_clearing.push_back(container);
}

void DS_EndClear(const void* container) {
  // Searches from the newest entry and removes just one, so if clears of the same container nest,
  // the outer one stays listed.
  for (size_t i = g_clearing.size(); i-- > 0;) {
    if (g_clearing[i] == container) {
      g_clearing.erase(g_clearing.begin() + std::ptrdiff_t(i));
      break;
    }
  }
  DsMutex_Unlock();
}

bool DS_IsClearing(const void* container) {
  DsMutexLock lock;
  for (const void* c : g_clearing)
    if (c == container) return true;
  return false;
}

void DS_ReleaseNested(SValue& value) {
  uint32_t word = value.kind;
  // Unmarked values own no container, so this common case skips the mutex.
  if ((word & DS_MARKS) == 0) {  // nothing nested: no table to touch
    value.kind &= KIND_MASK;
    if (SValue_NeedsRelease(value)) SValue_Free(value);
    value = SValue_MakeUndefined();
    return;
  }
  DsMutexLock lock;
  // Only a word whose low 16 bits are 0 is read as a marked id; with another kind there the marks
  // are just masked off below.
  if ((word & DS_MARKS) != 0 && (word & 0xFFFF) == 0) {
    int32_t id = TruncToInt32(value.val);
    SDsIdTable& maps = DS_MapTable();
    SDsIdTable& lists = DS_ListTable();
    if ((word & DS_MARK_MAP) != 0 && DsTable_IsLive(maps, id)) {
      // Breaks cycles. If list 3 owns map 7 and map 7 owns list 3, clearing list 3 destroys map 7,
      // whose value leads back to list 3; that list is being cleared, so it stays in its table and
      // only the value is reset.
      if (!DS_IsClearing(maps.slots[id])) DestroyNested(maps, id);
    } else if ((word & DS_MARK_LIST) != 0 && DsTable_IsLive(lists, id)) {
      if (!DS_IsClearing(lists.slots[id])) DestroyNested(lists, id);
    }
  }
  // Comes after the id was read from the value. Masking the marks first lets the release below see
  // the plain kind.
  value.kind &= KIND_MASK;
  if (SValue_NeedsRelease(value)) SValue_Free(value);
  value = SValue_MakeUndefined();
}

void WriteValue(CStream& stream, const SValue& value) { WriteValueAt(stream, value, 0); }

bool ReadValue(SValue& value, CStream& stream, int32_t layout) { return DS_ReadValueAt(value, stream, layout, 0); }

int64_t DS_BytesLeft(const CStream& stream) {
  int64_t left = int64_t(stream.GetSize()) - int64_t(stream.GetPosition());
  // A position before the start or past the end gives 0, so the length checks then refuse any
  // nonempty claim.
  return stream.GetPosition() < 0 || left < 0 ? 0 : left;
}

bool DS_ReadCount(CStream& stream, int32_t& count, int32_t minBytesEach) {
  count = stream.ReadInt32();
  if (count < 0) return false;
  // Multiplied in 64 bits, as a count of 1000000000 at 4 bytes each would overflow 32. With 12
  // bytes left and 4 per item, a count of 3 passes and 4 fails; a minimum below 1 is treated as 1.
  return int64_t(count) * std::max<int64_t>(minBytesEach, 1) <= DS_BytesLeft(stream);
}

std::string DS_StreamToText(const CStream& stream) { return stream.ToHex(); }

void DS_TextToStream(CStream& stream, const char* text) {
  stream.FromHex(text);
  // Puts reading at the first decoded byte, wherever decoding left the position.
  stream.SetPosition(0);
}

void DS_ReportMissing() { Error_ShowRuntime("Data structure with index does not exist.", false); }

void DS_Store(SValue& slot, const SValue& value) {
  SValue copy;
  // The copy is made before the old value is released, since value may be the slot itself.
  SValue_Copy(copy, value);
  if (SValue_NeedsRelease(slot)) SValue_Free(slot);
  slot = copy;
  // If the copied array names the local copy as its owner, the owner is moved to the slot, because
  // the local is gone on return.
  if (SValue_Kind(slot) == VALUE_ARRAY && slot.pRefArray != nullptr && slot.pRefArray->owner == &copy)
    slot.pRefArray->owner = &slot;
}

void DS_SetResultValueSlow(SValue& result, const SValue& value) {
  DS_Store(result, value);
  // Masked after the copy, so a script's value never carries an ownership mark and releasing it
  // cannot destroy a nested container.
  result.kind &= KIND_MASK;
}

void DS_SetResultReal(SValue& result, double value) { SValue_SetReal(result, value); }

void DS_SetResultString(SValue& result, const char* text) {
  // The old result is released first, so text must not point into the string that result holds.
  SValue_Clear(result);
  SValue_InitString(result, text);
}

void DS_SetResultUndefined(SValue& result) { SValue_Clear(result); }
