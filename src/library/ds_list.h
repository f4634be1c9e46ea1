// ds_list: the script-visible growable array of values, and the list table.
// Main thread only; only Clear takes "DsMutex" (it may destroy nested maps).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

class CDsList {
 public:
  CDsList() = default;
  virtual ~CDsList();
  CDsList(const CDsList&) = delete;
  CDsList& operator=(const CDsList&) = delete;

  // Appends a copy; the capacity grows by max(16, capacity / 8) slots when full.
  void Add(const SValue& value) {
    SValue* end = m_end;
    // The slot at count holds nothing to release (slots past the count hold
    // real 0, undefined or zero bytes, or were never written), so a plain
    // value is written over it.
    if (end != m_limit && IsPlain(value)) {
      m_end = end + 1;
      // Field by field: values are often built by separate stores just before,
      // and one 16-byte load of them would wait for those stores to retire.
      end->v64 = value.v64;
      end->flags = value.flags;
      end->kind = value.kind;
      return;
    }
    AddSlow(value);
  }
  // pos in 0..count; values from pos move up one slot.
  void Insert(int32_t pos, const SValue& value);
  // pos >= 0; past the end the count becomes pos + 1. oldOut (optional)
  // receives a copy of what the slot held.
  void Set(int32_t pos, const SValue& value, SValue* oldOut);
  // pos in 0..count - 1.
  void Replace(int32_t pos, const SValue& value);
  // pos in 0..count - 1; the vacated last slot becomes real 0 (zero bytes, so
  // the written mark need not cover it).
  void Delete(int32_t pos) {
    SValue* end = m_end;
    // The new end is taken from the old one rather than from pos, so that a
    // run of deletes waits on one subtraction per step, not on the position's
    // arithmetic. A last value with no reference to drop is only overwritten.
    if (pos >= 0 && pos == int32_t(end - m_items) - 1 && !SValue_NeedsRelease(end[-1])) {
      SValue& last = end[-1];
      m_end = &last;
      last = SValue{};  // real 0: one 16-byte store of zeros
      return;
    }
    DeleteSlow(pos);
  }
  // First position comparing equal under the current precision, else -1.
  int32_t FindIndex(const SValue& value) const;
  // The slot, or null outside 0..count - 1.
  SValue* Get(int32_t pos) { return pos >= 0 && pos < Size() ? &m_items[pos] : nullptr; }
  int32_t Size() const { return int32_t(m_end - m_items); }
  bool IsEmpty() const { return m_end == m_items; }
  int32_t Capacity() const { return int32_t(m_limit - m_items); }
  // Ascending is stable; descending puts equal values in reverse order.
  void Sort(bool ascending);
  void Shuffle();
  // Nested release of every value (marked maps and lists go); count 0, storage kept.
  void Clear();
  // Copies every slot of the source (marks included); a list copied onto itself is unchanged.
  void Assign(const CDsList& source);
  void Mark(uint32_t* bitmap, int32_t bitCount);
  // Upper-case hex of header 302, the count and the value records.
  std::string WriteToString() const;
  // Headers 302 and 301 (older layout); legacy reads the oldest records. A
  // foreign header or a malformed text leaves the list unchanged (false).
  bool ReadFromString(const char* text, bool legacy);

 private:
  // Values whose copy is their bytes (no reference to count or release).
  static bool IsPlain(const SValue& v) {
    uint32_t kind = v.kind & KIND_MASK;
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
  }
  // The value comes by value: in registers, so that the fast path of Add never
  // needs it in memory (and a value of this list's storage survives its move).
  [[gnu::cold]] void AddSlow(SValue value);
  [[gnu::cold]] void DeleteSlow(int32_t pos);
  // Raises the capacity; the storage underneath grows by doubling, so the
  // capacity's small steps do not copy the values each time.
  void Reserve(int32_t capacity);
  // Slots from used up to end become zero bytes (the contents of storage never written).
  void Touch(int32_t end);
  // Points the marks at the same positions of new storage.
  void Rebase(SValue* items, int32_t count, int32_t capacity, int32_t used);
  // The slots written so far: those below the written mark or the count.
  int32_t Used() const { return int32_t((m_written > m_end ? m_written : m_end) - m_items); }
  // Raises the written mark to the count, before the count goes down over
  // slots that do not read as zero bytes.
  void NoteWritten() {
    if (m_written < m_end) m_written = m_end;
  }

  // The positions are pointers into the storage, which the 32-bit and 64-bit
  // stores of values cannot alias: a run of adds and deletes keeps them in
  // registers rather than reloading them after every slot written.
  SValue* m_items = nullptr;
  // One past the last value (count). Slots from it on never hold a value to
  // release: the vacated ones hold real 0 (delete), undefined (clear) or zero
  // bytes (never written).
  SValue* m_end = nullptr;
  SValue* m_limit = nullptr;  // the capacity the list's rules give
  // With the count, the slots written so far (Used); those past both are raw
  // storage that reads as zero bytes. Add leaves it behind the count.
  SValue* m_written = nullptr;
  int32_t m_allocated = 0;  // slots of storage (>= capacity)
};

// A free list id (the allocation rule of the id tables).
int32_t DsList_AllocateId();
// Stores a new list in an allocated id.
void DsList_Store(int32_t id, CDsList* list);
// A new empty list; its id.
int32_t DsList_Create();
// The live list of that id, or null.
CDsList* DsList_Get(int32_t id);
// Destroys the list (nested containers go with it); false when not live.
bool DsList_Destroy(int32_t id);
