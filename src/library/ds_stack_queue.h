// ds_stack and ds_queue: the last-in-first-out and first-in-first-out
// containers of script values, and their hex text forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

class CDsStack {
 public:
  CDsStack() = default;
  virtual ~CDsStack();
  CDsStack(const CDsStack&) = delete;
  CDsStack& operator=(const CDsStack&) = delete;

  void Push(const SValue& value);
  // Moves the top value into out (releasing what out held); false when empty.
  bool Pop(SValue& out);
  // The top value, or null when empty.
  SValue* Top();
  bool Empty() const { return m_count == 0; }
  int32_t Size() const { return m_count; }
  void Clear();
  // Copies of the source's values replace this stack's; null clears; itself changes nothing.
  void Assign(const CDsStack* source);
  std::string WriteToString() const;
  // Header 102 (or 101, older records); an unknown header or a count the text
  // cannot hold leaves the stack as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  // values[0] is the bottom, values[count - 1] the top.
  const SValue* Values() const { return m_values; }

 private:
  void Reserve(int32_t slots);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  SValue* m_values = nullptr;
};

// The live values are slots[head] .. slots[end - 1], oldest first. Slots below
// head keep the values already dequeued and slots from end to capacity keep
// what they held (real 0 in fresh storage, undefined after a clear): the text
// form writes every slot below capacity. The storage behind the slots may be
// larger than capacity; capacity is what scripts see through the text form.
// Storage is one block while the queue is small and blocks of kChunkSlots
// slots past that, so a long queue never moves its values to grow.
class CDsQueue {
 public:
  static constexpr int32_t kChunkShift = 10;
  static constexpr int32_t kChunkSlots = 1 << kChunkShift;

  CDsQueue() = default;
  virtual ~CDsQueue();
  CDsQueue(const CDsQueue&) = delete;
  CDsQueue& operator=(const CDsQueue&) = delete;

  void Enqueue(const SValue& value);
  // The oldest value, which leaves the queue; null when empty. The pointer is
  // valid until the next change of the queue.
  const SValue* Dequeue();
  const SValue* Head() const { return m_end == m_head ? nullptr : &Slot(m_head); }
  const SValue* Tail() const { return m_end == m_head ? nullptr : &Slot(m_end - 1); }
  bool Empty() const { return m_end == m_head; }
  int32_t Size() const { return m_end - m_head; }
  void Clear();
  void Assign(const CDsQueue* source);
  std::string WriteToString() const;
  // Header 202 (or 201); a text whose head, end and slot count disagree, or
  // that cannot hold its slots, leaves the queue as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  int32_t HeadIndex() const { return m_head; }
  int32_t EndIndex() const { return m_end; }
  int32_t Capacity() const { return m_capacity; }
  // Slot i, below the storage's size (at least capacity).
  const SValue& Slot(int32_t i) const { return m_chunks[size_t(i >> kChunkShift)][i & (kChunkSlots - 1)]; }

 private:
  SValue& At(int32_t i) { return m_chunks[size_t(i >> kChunkShift)][i & (kChunkSlots - 1)]; }
  // Makes at least slots storage slots exist; new storage holds real 0.
  void Reserve(int32_t slots);
  void ReleaseSlots(int32_t from, int32_t to);

  int32_t m_end = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  int32_t m_allocated = 0;
  std::vector<SValue*> m_chunks;
};

// The stack and queue tables (ids per kind; see library/ds_core.h).
// Installs the tables' release and mark handlers; runs before the first store.
void DsStack_InstallTable();
void DsQueue_InstallTable();
// A new empty container in the first free id; answers the id.
int32_t DsStack_Create();
int32_t DsQueue_Create();
// The live container with that id, or null.
CDsStack* DsStack_Get(int32_t id);
CDsQueue* DsQueue_Get(int32_t id);
