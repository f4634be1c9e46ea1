#include "library/ds_stack_queue.h"

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "library/ds_core.h"
#include "library/ds_slots.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {
// The least bytes a value record of a layout takes.
int32_t RecordBytes(int32_t layout) { return layout == DS_LAYOUT_OLDEST ? 16 : 4; }

// Storage for at least slots values: doubling from 16, the first count slots
// moved over (an array that a moved slot owned is told its new slot).
SValue* MoveStorage(SValue* old, int32_t count, int32_t& allocated, int32_t slots, bool fixOwners) {
  int64_t grown = std::min<int64_t>(std::max<int64_t>({int64_t(slots), int64_t(allocated) * 2, 16}), INT32_MAX);
  auto* storage = static_cast<SValue*>(MemoryManager::Alloc(uint64_t(grown) * sizeof(SValue), kDataStructuresTag, __LINE__, false));
  if (count > 0) std::memcpy(static_cast<void*>(storage), old, size_t(count) * sizeof(SValue));
  if (fixOwners)
    for (int32_t i = 0; i < count; ++i) {
      SValue& slot = storage[i];
      if (SValue_Kind(slot) == VALUE_ARRAY && slot.pRefArray != nullptr && slot.pRefArray->owner == &old[i])
        slot.pRefArray->owner = &slot;
    }
  MemoryManager::Free(old);
  allocated = int32_t(grown);
  return storage;
}

}  // namespace

// ---- stack ----

CDsStack::~CDsStack() { Clear(); }

SValue* CDsStack::Top() { return m_top == m_values ? nullptr : m_top - 1; }

void CDsStack::Grow(int32_t slots) {
  int32_t allocated = int32_t(m_limit - m_values);
  if (slots <= allocated) return;
  int32_t count = Size();
  m_values = MoveStorage(m_values, count, allocated, slots, m_arrays);
  m_top = m_values + count;
  m_limit = m_values + allocated;
}

void CDsStack::PushSlow(const SValue& value) {
  if (m_top == m_limit) {
    if (Size() >= INT32_MAX - 16) return;
    Grow(Size() + 16);
  }
  // Slots above the top are never read: the value is written over them.
  SValue& slot = *m_top;
  if (DsSlot_IsNumber(value)) {
    slot = value;
  } else {
    if (SValue_Kind(value) == VALUE_ARRAY) m_arrays = true;
    slot = SValue{};
    SValue_Copy(slot, value);
  }
  ++m_top;
}

bool CDsStack::PopSlow(SValue& out) {
  SValue& top = *--m_top;
  DsSlot_Store(out, top);
  if (SValue_NeedsRelease(top)) SValue_Free(top);
  return true;
}

void CDsStack::Clear() {
  for (SValue* value = m_values; value != m_top; ++value)
    if (SValue_NeedsRelease(*value)) SValue_Free(*value);
  MemoryManager::Free(m_values);
  m_values = m_top = m_limit = nullptr;
}

void CDsStack::Assign(const CDsStack* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  m_arrays = source->m_arrays;
  Grow(int32_t(source->m_limit - source->m_values));
  for (int32_t i = 0; i < source->Size(); ++i) {
    m_values[i] = SValue{};
    SValue_Copy(m_values[i], source->m_values[i]);
  }
  m_top = m_values + source->Size();
}

std::string CDsStack::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_STACK);
  stream.WriteInt32(Size());
  for (const SValue* value = m_values; value != m_top; ++value) WriteValue(stream, *value);
  return DS_StreamToText(stream);
}

bool CDsStack::ReadFromString(const char* text, bool legacy) {
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_STACK && header != DS_HEADER_STACK_OLD) return false;
  int32_t layout = DsText_Layout(legacy, header == DS_HEADER_STACK_OLD);
  int32_t count = 0;
  if (!DS_ReadCount(stream, count, RecordBytes(layout))) return false;
  // Read aside, so that a damaged text leaves this stack as it was.
  CDsStack read;
  read.m_arrays = true;
  read.Grow(count);
  for (int32_t i = 0; i < count; ++i) read.m_values[i] = SValue{};
  read.m_top = read.m_values + count;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadValue(read.m_values[i], stream, layout)) return false;
  std::swap(m_values, read.m_values);
  std::swap(m_top, read.m_top);
  std::swap(m_limit, read.m_limit);
  std::swap(m_arrays, read.m_arrays);
  return true;
}

void CDsStack::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (SValue* value = m_values; value != m_top; ++value) GC_MarkValue(value, bitmap, bitCount);
}

// ---- queue ----

CDsQueue::~CDsQueue() {
  Sync();
  if (m_mixed)
    for (int32_t i = 0; i < m_defined; ++i)
      if (SValue_NeedsRelease(At(i))) SValue_Free(At(i));
}

void CDsQueue::Sync() {
  const int32_t end = EndAt(), head = HeadAt(), capacity = CapacityAt(), defined = DefinedAt();
  m_end = end;
  m_head = head;
  m_capacity = capacity;
  m_defined = defined;
  m_tailFrom = m_tail;
  m_readFrom = m_read;
}

void CDsQueue::Place() {
  constexpr int32_t kBlock = CDsSlotBlocks::kBlockSlots;
  const int32_t allocated = m_slots.Allocated();
  m_tail = m_tailStop = m_tailFrom = nullptr;
  m_read = m_readStop = m_readFrom = nullptr;
  if (m_end < allocated) {
    // Within the block; below the capacity, or where its step finds storage
    // (end <= allocated - 16); over slots never written when any slot may
    // hold something to release.
    int32_t stop = std::min((m_end | (kBlock - 1)) + 1, std::max(m_capacity, allocated - 15));
    if (m_mixed && m_end < m_defined) stop = m_end;
    m_tail = m_tailFrom = &m_slots[m_end];
    m_tailStop = m_tail + std::max(0, stop - m_end);
  }
  if (m_head < allocated) {
    // Within the block, short of the end, and below the first position whose
    // dequeue compacts (h >= 16 and h >= end / 2).
    int32_t stop = std::min({(m_head | (kBlock - 1)) + 1, m_end, std::max(16, int32_t(uint32_t(m_end) / 2))});
    m_read = m_readFrom = &m_slots[m_head];
    m_readStop = m_read + std::max(0, stop - m_head);
  }
}

void CDsQueue::SetCapacity(int32_t slots) {
  if (slots > m_slots.Allocated()) {
    // Only the first block moves as it grows; an array that a moved slot
    // owned is told its new slot.
    const SValue* first = m_slots.Allocated() > 0 ? &m_slots[0] : nullptr;
    m_slots.Reserve(slots, false);
    if (m_mixed && first != nullptr && first != &m_slots[0])
      for (int32_t i = 0; i < m_defined && i < CDsSlotBlocks::kBlockSlots; ++i) {
        SValue& slot = m_slots[i];
        if (SValue_Kind(slot) == VALUE_ARRAY && slot.pRefArray != nullptr && slot.pRefArray->owner == first + i)
          slot.pRefArray->owner = &slot;
      }
  }
  if (slots > m_capacity) m_capacity = slots;
}

void CDsQueue::Define(int32_t slots) const {
  int32_t defined = DefinedAt();
  for (; defined < slots; ++defined) m_slots[defined] = SValue{};
  m_defined = defined;
}

void CDsQueue::EnqueueSlow(const SValue& value) {
  Sync();
  if (m_end >= m_capacity) {
    if (m_end >= INT32_MAX - 16) return;
    SetCapacity(m_end + 16);
  }
  if (!DsSlot_IsPlain(value)) m_mixed = true;
  Define(m_end + 1);
  DsSlot_Store(m_slots[m_end], value);
  ++m_end;
  Place();
}

const SValue* CDsQueue::DequeueSlow() {
  Sync();
  if (m_end == m_head) return nullptr;
  int32_t h = m_head++;
  // Once at least 16 slots and half the used range lie before the head,
  // the live values move down to slot 0. Every target lies below h, so the
  // value handed out stays intact.
  const SValue* value = &m_slots[h];
  if (h >= 16 && uint32_t(h) >= uint32_t(m_end) / 2) Compact();  // end >= 0
  Place();
  return value;
}

void CDsQueue::ReleaseSlots(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    SValue& slot = At(i);
    if (SValue_NeedsRelease(slot)) SValue_Free(slot);
    slot = SValue_MakeUndefined();
  }
}

void CDsQueue::Compact() {
  int32_t live = m_end - m_head;
  // live <= head: the ranges do not overlap. Plain values move as bytes, a
  // run at a time that stays within one block at both ends.
  constexpr int32_t kBlock = CDsSlotBlocks::kBlockSlots;
  if (!m_mixed)
    for (int32_t i = 0; i < live;) {
      int32_t from = m_head + i;
      int32_t run = std::min({live - i, kBlock - (i & (kBlock - 1)), kBlock - (from & (kBlock - 1))});
      std::memcpy(static_cast<void*>(&At(i)), &At(from), size_t(run) * sizeof(SValue));
      i += run;
    }
  else
    for (int32_t i = 0; i < live; ++i) DsSlot_Store(At(i), At(m_head + i));
  m_end = live;
  m_head = 0;
}

void CDsQueue::Clear() {
  Sync();
  m_end = 0;
  m_head = 0;
  Define(m_capacity);
  ReleaseSlots(0, m_capacity);
  m_capacity = 0;
  // The slots past the capacity hold zero bytes or undefined (an assignment
  // from a smaller queue clears them), so nothing is left to release.
  if (m_mixed) {
    bool mixed = false;
    for (int32_t i = 0; i < m_defined && !mixed; ++i) mixed = !DsSlot_IsPlain(At(i));
    m_mixed = mixed;
  }
  Place();
}

void CDsQueue::Assign(const CDsQueue* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  Sync();
  const int32_t capacity = source->CapacityAt();
  SetCapacity(capacity);  // the capacity is at least both now
  Define(m_capacity);
  source->Define(capacity);
  if (source->m_mixed) m_mixed = true;
  for (int32_t i = 0; i < capacity; ++i) DS_Store(At(i), source->m_slots[i]);
  // Slots past the source's capacity are beyond this queue's capacity now;
  // their values are let go rather than kept out of sight.
  for (int32_t i = capacity; i < m_capacity; ++i) SValue_Clear(At(i));
  m_end = source->EndAt();
  m_head = source->HeadAt();
  m_capacity = capacity;
  Place();
}

std::string CDsQueue::WriteToString() const {
  const int32_t capacity = CapacityAt();
  CStream stream;
  stream.WriteInt32(DS_HEADER_QUEUE);
  stream.WriteInt32(EndAt());
  stream.WriteInt32(HeadAt());
  stream.WriteInt32(capacity);
  Define(capacity);
  for (int32_t i = 0; i < capacity; ++i) WriteValue(stream, m_slots[i]);
  return DS_StreamToText(stream);
}

bool CDsQueue::ReadFromString(const char* text, bool legacy) {
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_QUEUE && header != DS_HEADER_QUEUE_OLD) return false;
  int32_t layout = DsText_Layout(legacy, header == DS_HEADER_QUEUE_OLD);
  int32_t end = stream.ReadInt32();
  int32_t head = stream.ReadInt32();
  int32_t slots = 0;
  if (!DS_ReadCount(stream, slots, RecordBytes(layout)) || head < 0 || head > end || end > slots) return false;
  // Read aside, so that a damaged text leaves this queue as it was.
  CDsQueue read;
  read.m_mixed = true;  // until the values are known
  read.SetCapacity(slots);
  read.Define(slots);
  for (int32_t i = 0; i < slots; ++i)
    if (!ReadValue(read.At(i), stream, layout)) return false;
  read.m_mixed = false;
  for (int32_t i = 0; i < slots && !read.m_mixed; ++i) read.m_mixed = !DsSlot_IsPlain(read.At(i));
  read.m_end = end;
  read.m_head = head;
  read.m_capacity = slots;
  Sync();
  m_slots.Swap(read.m_slots);
  std::swap(m_defined, read.m_defined);
  std::swap(m_mixed, read.m_mixed);
  std::swap(m_end, read.m_end);
  std::swap(m_head, read.m_head);
  std::swap(m_capacity, read.m_capacity);
  Place();
  return true;
}

void CDsQueue::Mark(uint32_t* bitmap, int32_t bitCount) {
  Sync();
  Define(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) GC_MarkValue(&At(i), bitmap, bitCount);
}

// ---- tables ----

void DsStack_InstallTable() {
  DsTable_SetHandlers(
      DS_StackTable(), [](void* stack) { delete static_cast<CDsStack*>(stack); },
      [](void* stack, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsStack*>(stack)->Mark(bitmap, bitCount); });
}

void DsQueue_InstallTable() {
  DsTable_SetHandlers(
      DS_QueueTable(), [](void* queue) { delete static_cast<CDsQueue*>(queue); },
      [](void* queue, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsQueue*>(queue)->Mark(bitmap, bitCount); });
}

int32_t DsStack_Create() {
  DsStack_InstallTable();
  int32_t id = DsTable_Allocate(DS_StackTable());
  DsTable_Store(DS_StackTable(), id, new CDsStack());
  return id;
}

int32_t DsQueue_Create() {
  DsQueue_InstallTable();
  int32_t id = DsTable_Allocate(DS_QueueTable());
  DsTable_Store(DS_QueueTable(), id, new CDsQueue());
  return id;
}

CDsStack* DsStack_Get(int32_t id) { return static_cast<CDsStack*>(DsTable_Get(DS_StackTable(), id)); }
CDsQueue* DsQueue_Get(int32_t id) { return static_cast<CDsQueue*>(DsTable_Get(DS_QueueTable(), id)); }

void CDsStack::ReplaceValue(int32_t i, const SValue& value) {
  if (i < 0 || i >= Size()) return;
  if (SValue_Kind(value) == VALUE_ARRAY) m_arrays = true;
  DS_Store(m_values[i], value);
}

void CDsQueue::ReplaceSlot(int32_t i, const SValue& value) {
  Sync();
  if (i < m_head || i >= m_end) return;
  if (!DsSlot_IsPlain(value)) m_mixed = true;
  DS_Store(At(i), value);
  Place();
}
