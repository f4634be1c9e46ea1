#include "library/ds_list.h"

#include <cstring>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/random.h"
#include "library/ds_core.h"

namespace {

constexpr const char* kTag = "Files/Support/Support_Data_Structures";
// A position this large cannot be given room (the capacity would overflow).
constexpr int32_t kMaxPosition = INT32_MAX - 32;

void ReleaseList(void* list) { delete static_cast<CDsList*>(list); }
void MarkList(void* list, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsList*>(list)->Mark(bitmap, bitCount); }

void SetRealZero(SValue& slot) {
  slot.v64 = 0;
  slot.flags = 0;
  slot.kind = VALUE_REAL;
}

// Moves a value into a slot without the copy rule (the slot's old contents are gone).
void MoveSlot(SValue& destination, SValue& source) {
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

void CDsList::Reserve(int32_t capacity) {
  if (capacity <= m_capacity) return;
  if (capacity > m_allocated) {
    int64_t allocated = std::min<int64_t>(std::max<int64_t>(capacity, int64_t(m_allocated) * 2), INT32_MAX);
    auto* items = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(allocated) * sizeof(SValue), kTag, __LINE__, false));
    if (m_used > 0) std::memcpy(static_cast<void*>(items), m_items, size_t(m_used) * sizeof(SValue));
    MemoryManager::Free(m_items);
    m_items = items;
    m_allocated = int32_t(allocated);
  }
  m_capacity = capacity;
}

void CDsList::Touch(int32_t end) {
  if (end <= m_used) return;
  std::memset(static_cast<void*>(m_items + m_used), 0, size_t(end - m_used) * sizeof(SValue));
  m_used = end;
}

void CDsList::AddSlow(const SValue& value) {
  if (m_count == m_capacity) {
    if (m_capacity > kMaxPosition) return;
    Reserve(m_capacity + std::max(16, m_capacity / 8));
  }
  Touch(m_count + 1);
  DS_Store(m_items[m_count], value);
  ++m_count;
}

void CDsList::Insert(int32_t pos, const SValue& value) {
  if (pos < 0 || pos > m_count || m_count > kMaxPosition) return;
  SValue copy;
  SValue_Copy(copy, value);  // before the move: the value may live in this list
  if (m_count >= m_capacity) Reserve(m_count + 16);
  Touch(m_count + 1);
  // The slot at count is free (real 0, undefined or zero bytes) once values are moved over it.
  if (SValue_NeedsRelease(m_items[m_count])) SValue_Free(m_items[m_count]);
  std::memmove(static_cast<void*>(m_items + pos + 1), m_items + pos, size_t(m_count - pos) * sizeof(SValue));
  MoveSlot(m_items[pos], copy);
  ++m_count;
}

void CDsList::Set(int32_t pos, const SValue& value, SValue* oldOut) {
  if (pos < 0 || pos > kMaxPosition) return;
  SValue copy;
  SValue_Copy(copy, value);
  if (pos >= m_count) m_count = pos + 1;
  if (m_count >= m_capacity) Reserve(m_count + 16);
  Touch(m_count);
  SValue& slot = m_items[pos];
  if (oldOut != nullptr) DS_Store(*oldOut, slot);
  if (SValue_NeedsRelease(slot)) SValue_Free(slot);
  MoveSlot(slot, copy);
}

void CDsList::Replace(int32_t pos, const SValue& value) {
  if (pos < 0 || pos >= m_count) return;
  DS_Store(m_items[pos], value);
}

void CDsList::DeleteSlow(int32_t pos) {
  if (pos < 0 || pos >= m_count) return;
  if (SValue_NeedsRelease(m_items[pos])) SValue_Free(m_items[pos]);
  std::memmove(static_cast<void*>(m_items + pos), m_items + pos + 1, size_t(m_count - pos - 1) * sizeof(SValue));
  SetRealZero(m_items[m_count - 1]);
  --m_count;
}

int32_t CDsList::FindIndex(const SValue& value) const {
  const double epsilon = DS_GetPrecision();
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_CompareValues(&m_items[i], &value, epsilon) == 0) return i;
  return -1;
}

void CDsList::Sort(bool ascending) {
  // A stable merge sort: for every consistent order it gives what an
  // insertion sort gives, and it stays within the list whatever the
  // comparisons answer (NaN, mixed kinds). Descending is the reverse of the
  // stable ascending order, so equal values come out reversed.
  if (m_count < 2) return;
  const double epsilon = DS_GetPrecision();
  std::vector<SValue> scratch(static_cast<size_t>(m_count));
  SValue* from = m_items;
  SValue* to = scratch.data();
  for (int32_t width = 1; width < m_count; width *= 2) {
    for (int32_t left = 0; left < m_count; left += 2 * width) {
      int32_t mid = std::min(left + width, m_count), right = std::min(left + 2 * width, m_count);
      int32_t i = left, j = mid, k = left;
      while (i < mid && j < right) to[k++] = DS_CompareValues(&from[i], &from[j], epsilon) > 0 ? from[j++] : from[i++];
      while (i < mid) to[k++] = from[i++];
      while (j < right) to[k++] = from[j++];
    }
    std::swap(from, to);
  }
  if (from != m_items) std::memcpy(static_cast<void*>(m_items), from, size_t(m_count) * sizeof(SValue));
  if (!ascending)
    for (int32_t i = 0, j = m_count - 1; i < j; ++i, --j) std::swap(m_items[i], m_items[j]);
}

void CDsList::Shuffle() {
  if (m_count <= 0) return;
  for (int64_t n = int64_t(m_count) * 8; n > 0; --n) {
    int32_t j = int32_t(uint32_t(Random_Int(m_count)) % uint32_t(m_count));
    int32_t k = int32_t(uint32_t(Random_Int(m_count)) % uint32_t(m_count));
    std::swap(m_items[j], m_items[k]);
  }
}

void CDsList::Clear() {
  DsClearGuard guard(this);
  for (int32_t i = 0; i < m_count; ++i) DS_ReleaseNested(m_items[i]);
  m_count = 0;
}

void CDsList::Assign(const CDsList& source) {
  if (&source == this) return;
  for (int32_t i = source.m_capacity; i < m_used; ++i) {
    if (SValue_NeedsRelease(m_items[i])) SValue_Free(m_items[i]);
    SetRealZero(m_items[i]);
  }
  if (source.m_capacity > m_capacity) Reserve(source.m_capacity);
  else m_capacity = source.m_capacity;  // the slots past it were emptied above
  Touch(source.m_capacity);
  for (int32_t i = 0; i < source.m_used; ++i) DS_Store(m_items[i], source.m_items[i]);
  for (int32_t i = source.m_used; i < source.m_capacity; ++i) {
    if (SValue_NeedsRelease(m_items[i])) SValue_Free(m_items[i]);
    SetRealZero(m_items[i]);
  }
  m_count = source.m_count;
}

void CDsList::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_items[i], bitmap, bitCount);
}

std::string CDsList::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_LIST);
  stream.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_items[i]);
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
      MemoryManager::Alloc(uint64_t(std::max(count, 1)) * sizeof(SValue), kTag, __LINE__, true));
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    SValue value = SValue_MakeUndefined();
    ok = ReadValue(value, stream, layout);
    MoveSlot(items[i], value);
  }
  if (!ok) {
    for (int32_t i = 0; i < count; ++i) SValue_Clear(items[i]);
    MemoryManager::Free(items);
    return false;
  }
  Clear();
  for (int32_t i = 0; i < m_used; ++i)
    if (SValue_NeedsRelease(m_items[i])) SValue_Free(m_items[i]);
  MemoryManager::Free(m_items);
  m_items = items;
  m_capacity = count;
  m_allocated = std::max(count, 1);
  m_used = count;
  m_count = count;
  if (count == 0) {
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_allocated = 0;
    m_used = 0;
  }
  return true;
}

int32_t DsList_AllocateId() { return DsTable_Allocate(DS_ListTable()); }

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
