#include "library/ds_stack_queue.h"

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "library/ds_core.h"
#include "library/ds_slots.h"

#include <algorithm>
#include <utility>

namespace {
// The least bytes a value record of a layout takes.
int32_t RecordBytes(int32_t layout) { return layout == DS_LAYOUT_OLDEST ? 16 : 4; }
}  // namespace

// ---- stack ----

CDsStack::~CDsStack() { Clear(); }

SValue* CDsStack::Top() { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDsStack::Clear() {
  for (int32_t i = 0; i < m_count; ++i)
    if (SValue_NeedsRelease(m_values[i])) SValue_Free(m_values[i]);
  CDsSlotBlocks().Swap(m_values);
  m_count = 0;
}

void CDsStack::Assign(const CDsStack* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  m_values.Reserve(source->m_values.Allocated(), false);
  for (int32_t i = 0; i < source->m_count; ++i) {
    m_values[i] = SValue{};
    SValue_Copy(m_values[i], source->m_values[i]);
  }
  m_count = source->m_count;
}

std::string CDsStack::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_STACK);
  stream.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_values[i]);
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
  read.m_values.Reserve(count, false);
  for (int32_t i = 0; i < count; ++i) read.m_values[i] = SValue{};
  read.m_count = count;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadValue(read.m_values[i], stream, layout)) return false;
  std::swap(m_count, read.m_count);
  m_values.Swap(read.m_values);
  return true;
}

void CDsStack::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_values[i], bitmap, bitCount);
}

// ---- queue ----

CDsQueue::~CDsQueue() {
  for (int32_t i = 0; i < m_slots.Allocated(); ++i)
    if (SValue_NeedsRelease(At(i))) SValue_Free(At(i));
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
  for (int32_t i = 0; i < live; ++i) DsSlot_Store(At(i), At(m_head + i));
  m_end = live;
  m_head = 0;
}

void CDsQueue::Clear() {
  m_end = 0;
  m_head = 0;
  ReleaseSlots(0, m_capacity);
  m_capacity = 0;
}

void CDsQueue::Assign(const CDsQueue* source) {
  if (source == this) return;
  if (source == nullptr) {
    Clear();
    return;
  }
  m_slots.Reserve(source->m_capacity);
  for (int32_t i = 0; i < source->m_capacity; ++i) DS_Store(At(i), source->Slot(i));
  // Slots past the source's capacity are beyond this queue's capacity now;
  // their values are let go rather than kept out of sight.
  for (int32_t i = source->m_capacity; i < m_capacity; ++i) SValue_Clear(At(i));
  m_end = source->m_end;
  m_head = source->m_head;
  m_capacity = source->m_capacity;
}

std::string CDsQueue::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_QUEUE);
  stream.WriteInt32(m_end);
  stream.WriteInt32(m_head);
  stream.WriteInt32(m_capacity);
  for (int32_t i = 0; i < m_capacity; ++i) WriteValue(stream, Slot(i));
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
  read.m_slots.Reserve(slots);
  for (int32_t i = 0; i < slots; ++i)
    if (!ReadValue(read.At(i), stream, layout)) return false;
  m_slots.Swap(read.m_slots);
  std::swap(m_end, read.m_end);
  std::swap(m_head, read.m_head);
  std::swap(m_capacity, read.m_capacity);
  m_end = end;
  m_head = head;
  m_capacity = slots;
  return true;
}

void CDsQueue::Mark(uint32_t* bitmap, int32_t bitCount) {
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
