/*
 * Implements a growable array of script values and the table functions that hand such lists out by
 * id. Four pointers describe the block: its start, the end of the live values, the capacity limit
 * and the end of the slots written so far, while m_allocated keeps the true block size. Slots
 * between the live end and the written end must stay valid values, because later calls inspect and
 * release them. Growth goes through Reserve and then Touch before a new slot is used, and
 * NoteWritten runs before the live end is lowered.
 */
#include "library/ds_list.h"

#include <cstring>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/random.h"
#include "library/ds_core.h"

namespace {

// A position this large cannot be given room (the capacity would overflow).
constexpr int32_t kMaxPosition = INT32_MAX - 32;

// The table holds its entries as untyped pointers, so DsList_Store gives it these two functions to
// delete and mark lists.
void ReleaseList(void* list) { delete static_cast<CDsList*>(list); }
void MarkList(void* list, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsList*>(list)->Mark(bitmap, bitCount); }

// Touch fills new slots with memset, and the rest of the code then reads them as real 0.
static_assert(VALUE_REAL == 0, "a vacated slot's real 0 is zero bytes");

// Moves a value into a slot without the copy rule (the slot's old contents are gone).
void MoveSlot(SValue& destination, SValue& source) {
  // Source and destination now share one reference, so the source must be abandoned, not released.
  // An array that names its old slot as owner is pointed at the new one.
  destination = source;
  if (SValue_Kind(destination) == VALUE_ARRAY && destination.pRefArray != nullptr &&
      destination.pRefArray->owner == &source)
    destination.pRefArray->owner = &destination;
}

}  // namespace

CDsList::~CDsList() {
  Clear();  // the slots past the count hold nothing to release
  MemoryManager::Free(m_items);
}

// Sets all four pointers together, since each one refers to the block. m_allocated is not touched,
// so a caller that changes the block updates it separately.
void CDsList::Rebase(SValue* items, int32_t count, int32_t capacity, int32_t used) {
  m_items = items;
  m_end = items + count;
  m_limit = items + capacity;
  m_written = items + used;
}

// The limit may lie below the true block size, and then only the limit moves. With a full block of
// 32, Reserve(48) allocates 64 and sets the limit to 48; a later Reserve(64) allocates nothing.
void CDsList::Reserve(int32_t capacity) {
  const int32_t count = Size(), used = Used();
  if (capacity <= Capacity()) return;
  SValue* items = m_items;
  if (capacity > m_allocated) {
    int64_t allocated = std::min<int64_t>(std::max<int64_t>(capacity, int64_t(m_allocated) * 2), INT32_MAX);
    items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(allocated) * sizeof(SValue), kDataStructuresTag, __LINE__, false));
    // Copies every written slot, not just the live ones, so the written end keeps its meaning in
    // the new block.
    if (used > 0) std::memcpy(static_cast<void*>(items), m_items, size_t(used) * sizeof(SValue));
    MemoryManager::Free(m_items);
    m_allocated = int32_t(allocated);
  }
  Rebase(items, count, capacity, used);
}

// Zeroes the slots from the written end up to end, so that they can be inspected as values. The
// capacity must already reach end.
void CDsList::Touch(int32_t end) {
  const int32_t used = Used();
  if (end <= used) return;
  std::memset(static_cast<void*>(m_items + used), 0, size_t(end - used) * sizeof(SValue));
  m_written = m_items + end;
}

// Takes the value as its own copy because Reserve may free the block that the caller's reference
// pointed into.
void CDsList::AddSlow(SValue value) {
  const int32_t count = Size(), capacity = Capacity();
  if (count == capacity) {
    if (capacity > kMaxPosition) return;
    // Grows by an eighth but at least 16: from 40 to 56, from 800 to 900.
    Reserve(capacity + std::max(16, capacity / 8));
  }
  Touch(count + 1);
  DS_Store(m_items[count], value);
  ++m_end;
}

// A pos equal to the count appends; a negative or larger one changes nothing.
void CDsList::Insert(int32_t pos, const SValue& value) {
  const int32_t count = Size();
  if (pos < 0 || pos > count || count > kMaxPosition) return;
  SValue copy;
  SValue_Copy(copy, value);  // before the move: the value may live in this list
  if (count >= Capacity()) Reserve(count + 16);
  Touch(count + 1);
  // The slot at count is free (real 0, undefined or zero bytes) once values are moved over it.
  if (SValue_NeedsRelease(m_items[count])) SValue_Free(m_items[count]);
  // After inserting at 1 in [a, b, c], b and c sit in slots 2 and 3 and slot 1 still holds stale
  // bytes of b, so it is overwritten without a release.
  std::memmove(static_cast<void*>(m_items + pos + 1), m_items + pos, size_t(count - pos) * sizeof(SValue));
  MoveSlot(m_items[pos], copy);
  ++m_end;
}

// Extends the list when pos lies past its end: setting position 5 in a list of 2 makes the count
// 6.
void CDsList::Set(int32_t pos, const SValue& value, SValue* oldOut) {
  if (pos < 0 || pos > kMaxPosition) return;
  SValue copy;
  SValue_Copy(copy, value);
  const int32_t count = std::max(Size(), pos + 1);
  if (count >= Capacity()) Reserve(count + 16);
  Touch(count);
  m_end = m_items + count;
  SValue& slot = m_items[pos];
  // The old value has to be stored for the caller before the slot is released.
  if (oldOut != nullptr) DS_Store(*oldOut, slot);
  if (SValue_NeedsRelease(slot)) SValue_Free(slot);
  MoveSlot(slot, copy);
}

// Unlike Set, never extends the list.
void CDsList::Replace(int32_t pos, const SValue& value) {
  if (pos < 0 || pos >= Size()) return;
  DS_Store(m_items[pos], value);
}

void CDsList::DeleteSlow(int32_t pos) {
  const int32_t count = Size();
  if (pos < 0 || pos >= count) return;
  NoteWritten();
  if (SValue_NeedsRelease(m_items[pos])) SValue_Free(m_items[pos]);
  std::memmove(static_cast<void*>(m_items + pos), m_items + pos + 1, size_t(count - pos - 1) * sizeof(SValue));
  // The last slot still holds the bytes that moved down one place. Overwriting it without a
  // release keeps that value from being released twice.
  m_items[count - 1] = SValue_MakeReal(0.0);
  --m_end;
}

// Gives the lowest index that matches within the precision, or -1.
int32_t CDsList::FindIndex(const SValue& value) const {
  const double epsilon = DS_GetPrecision();
  for (int32_t i = 0, count = Size(); i < count; ++i)
    if (DS_CompareValues(&m_items[i], &value, epsilon) == 0) return i;
  return -1;
}

void CDsList::Sort(bool ascending) {
  // A stable merge sort: for every consistent order it gives what an
  // insertion sort gives, and it stays within the list whatever the
  // comparisons answer (NaN, mixed kinds). Descending is the reverse of the
  // stable ascending order, so equal values come out reversed.
  const int32_t count = Size();
  if (count < 2) return;
  const double epsilon = DS_GetPrecision();
  std::vector<SValue> scratch(static_cast<size_t>(count));
  SValue* from = m_items;
  SValue* to = scratch.data();
  for (int32_t width = 1; width < count; width *= 2) {
    // Merges neighbouring runs of width values. The right one is taken only when the left is
    // strictly greater, which keeps equal values in order.
    for (int32_t left = 0; left < count; left += 2 * width) {
      int32_t mid = std::min(left + width, count), right = std::min(left + 2 * width, count);
      int32_t i = left, j = mid, k = left;
      while (i < mid && j < right) to[k++] = DS_CompareValues(&from[i], &from[j], epsilon) > 0 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < right) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  // The buffers swap after each pass, so an odd number of passes leaves the result in scratch: 5
  // values take widths 1, 2 and 4, three passes, and are copied back.
  if (from != m_items) std::memcpy(static_cast<void*>(m_items), from, size_t(count) * sizeof(SValue));
  if (!ascending)
    for (int32_t i = 0, j = count - 1; i < j; ++i, --j) std::swap(m_items[i], m_items[j]);
}

// Makes eight random swaps per value, 24 for a list of 3. The count is 64-bit because count * 8
// can exceed int32, and the unsigned remainder keeps both indices inside the list.
void CDsList::Shuffle() {
  const int32_t count = Size();
  if (count <= 0) return;
  for (int64_t n = int64_t(count) * 8; n > 0; --n) {
    int32_t j = int32_t(uint32_t(Random_Int(count)) % uint32_t(count));
    int32_t k = int32_t(uint32_t(Random_Int(count)) % uint32_t(count));
    std::swap(m_items[j], m_items[k]);
  }
}

// Keeps the block and its capacity for reuse; only the live end goes back to the start.
void CDsList::Clear() {
  DsClearGuard guard(this);
  for (int32_t i = 0; i < Size(); ++i) DS_ReleaseNested(m_items[i]);
  NoteWritten();  // the slots left hold undefined
  m_end = m_items;
}

// Takes over the source's capacity as well as its values. With 20 slots written here and a source
// of capacity 16, slots 16 to 19 are released and zeroed before the limit drops to 16.
void CDsList::Assign(const CDsList& source) {
  if (&source == this) return;
  NoteWritten();
  // A copy onto a list lowers its capacity below the slots it wrote: only
  // those below the capacity are the source's to give.
  const int32_t capacity = source.Capacity(), used = std::min(source.Used(), capacity);
  for (int32_t i = capacity; i < Used(); ++i) {
    if (SValue_NeedsRelease(m_items[i])) SValue_Free(m_items[i]);
    m_items[i] = SValue_MakeReal(0.0);
  }
  if (capacity > Capacity()) Reserve(capacity);
  else m_limit = m_items + capacity;  // the slots past it were emptied above
  Touch(capacity);
  for (int32_t i = 0; i < used; ++i) DS_Store(m_items[i], source.m_items[i]);
  for (int32_t i = used; i < capacity; ++i) {
    if (SValue_NeedsRelease(m_items[i])) SValue_Free(m_items[i]);
    m_items[i] = SValue_MakeReal(0.0);
  }
  m_end = m_items + source.Size();
}

// Stops at the live end, so leftovers in later slots keep nothing alive.
void CDsList::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (SValue* value = m_items; value != m_end; ++value) GC_MarkValue(value, bitmap, bitCount);
}

// Header, count, then the values: ReadFromString reads them back in this order.
std::string CDsList::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_LIST);
  stream.WriteInt32(Size());
  for (const SValue* value = m_items; value != m_end; ++value) WriteValue(stream, *value);
  return DS_StreamToText(stream);
}

bool CDsList::ReadFromString(const char* text, bool legacy) {
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_LIST && header != DS_HEADER_LIST_OLD) return false;
  const int32_t layout = legacy ? DS_LAYOUT_OLDEST : (header == DS_HEADER_LIST_OLD ? DS_LAYOUT_EARLY : DS_LAYOUT_CURRENT);
  int32_t count = 0;
  if (!DS_ReadCount(stream, count, legacy ? 16 : 4)) return false;
  // Read whole before anything changes, so a refused text leaves the list as it was.
  auto* items = static_cast<SValue*>(
      MemoryManager::Alloc(uint64_t(std::max(count, 1)) * sizeof(SValue), kDataStructuresTag, __LINE__, true));
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    SValue value = SValue_MakeUndefined();
    ok = ReadValue(value, stream, layout);
    // Stored even when the read failed, so the cleanup below also releases a partly read value.
    MoveSlot(items[i], value);
  }
  if (!ok) {
    for (int32_t i = 0; i < count; ++i) SValue_Clear(items[i]);
    MemoryManager::Free(items);
    return false;
  }
  // The new values are complete by now. Clear handles the live values and the loop releases
  // whatever the written slots still hold, both before the block is freed.
  Clear();
  for (SValue* value = m_items, *end = m_items + Used(); value != end; ++value)
    if (SValue_NeedsRelease(*value)) SValue_Free(*value);
  MemoryManager::Free(m_items);
  m_allocated = std::max(count, 1);
  Rebase(items, count, count, count);
  // An empty list keeps no block; the one-slot allocation made above for count 0 is given back.
  if (count == 0) {
    MemoryManager::Free(m_items);
    m_allocated = 0;
    Rebase(nullptr, 0, 0, 0);
  }
  return true;
}

int32_t DsList_AllocateId() { return DsTable_Allocate(DS_ListTable()); }

// The handlers are set before the list goes in, so the table can release and mark it from the
// start.
void DsList_Store(int32_t id, CDsList* list) {
  DsTable_SetHandlers(DS_ListTable(), ReleaseList, MarkList);
  DsTable_Store(DS_ListTable(), id, list);
}

int32_t DsList_Create() {
  int32_t id = DsList_AllocateId();
  DsList_Store(id, new CDsList());
  return id;
}

CDsList* DsList_Get(int32_t id) { return static_cast<CDsList*>(DsTable_Get(DS_ListTable(), id)); }

bool DsList_Destroy(int32_t id) { return DsTable_Free(DS_ListTable(), id); }
