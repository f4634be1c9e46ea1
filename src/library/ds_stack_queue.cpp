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

void CDsStack::Reserve(int32_t slots) {
  if (slots <= m_capacity) return;
  m_capacity = DsSlot_Grow(m_values, m_capacity, slots);
}

void CDsStack::Push(const SValue& value) {
  if (m_count >= m_capacity) Reserve(m_count + 16);
  SValue& slot = m_values[m_count];
  slot = SValue{};
  SValue_Copy(slot, value);
  ++m_count;
}

bool CDsStack::Pop(SValue& out) {
  if (m_count == 0) return false;
  SValue& top = m_values[--m_count];
  DsSlot_Store(out, top);
  SValue_Clear(top);
  top = SValue{};
  return true;
}

SValue* CDsStack::Top() { return m_count == 0 ? nullptr : &m_values[m_count - 1]; }

void CDsStack::Clear() {
  for (int32_t i = 0; i < m_count; ++i) SValue_Free(m_values[i]);
  MemoryManager::Free(m_values);
  m_values = nullptr;
  m_count = 0;
  m_capacity = 0;
}

void CDsStack::Assign(const CDsStack* source) {
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  Reserve(source->m_capacity);
  for (int32_t i = 0; i < source->m_count; ++i) SValue_Copy(m_values[i], source->m_values[i]);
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
  read.Reserve(count);
  read.m_count = count;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadValue(read.m_values[i], stream, layout)) return false;
  std::swap(m_count, read.m_count);
  std::swap(m_capacity, read.m_capacity);
  std::swap(m_values, read.m_values);
  return true;
}

void CDsStack::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (int32_t i = 0; i < m_count; ++i) GC_MarkValue(&m_values[i], bitmap, bitCount);
}

// ---- queue ----

CDsQueue::~CDsQueue() {
  ReleaseSlots(0, m_allocated);
  for (SValue* chunk : m_chunks) MemoryManager::Free(chunk);
}

void CDsQueue::ReleaseSlots(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) SValue_Clear(At(i));
}

void CDsQueue::Reserve(int32_t slots) {
  if (slots <= m_allocated) return;
  if (m_allocated < kChunkSlots) {
    // The first block doubles up to a whole chunk.
    if (m_chunks.empty()) m_chunks.push_back(nullptr);
    int32_t first = int32_t(std::min<int64_t>(kChunkSlots, std::max<int64_t>(slots, int64_t(m_allocated) * 2)));
    m_chunks[0] = static_cast<SValue*>(MemoryManager::ReAlloc(m_chunks[0], uint64_t(first) * sizeof(SValue),
                                                              "Files/Support/Support_Data_Structures", __LINE__));
    m_allocated = first;
  }
  while (m_allocated < slots) {
    m_chunks.push_back(static_cast<SValue*>(MemoryManager::Alloc(
        uint64_t(kChunkSlots) * sizeof(SValue), "Files/Support/Support_Data_Structures", __LINE__, true)));
    m_allocated += kChunkSlots;
  }
}

void CDsQueue::Enqueue(const SValue& value) {
  if (m_end >= m_capacity) {
    Reserve(m_end + 16);
    m_capacity = m_end + 16;
  }
  DsSlot_Store(At(m_end), value);
  ++m_end;
}

const SValue* CDsQueue::Dequeue() {
  if (m_end == m_head) return nullptr;
  int32_t h = m_head++;
  if (h >= 16 && h >= m_end / 2) {
    // Every target lies below h, so the value handed out stays intact.
    int32_t live = m_end - m_head;
    for (int32_t i = 0; i < live; ++i) DsSlot_Store(At(i), At(m_head + i));
    m_end = live;
    m_head = 0;
  }
  return &At(h);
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
  Reserve(source->m_capacity);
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
  read.Reserve(slots);
  for (int32_t i = 0; i < slots; ++i)
    if (!ReadValue(read.At(i), stream, layout)) return false;
  std::swap(m_chunks, read.m_chunks);
  std::swap(m_allocated, read.m_allocated);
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
