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
    // The slot at count holds nothing to release (slots past the count hold
    // real 0, undefined or zero bytes), so a plain value is written over it.
    if (m_count < m_capacity && IsPlain(value)) {
      // Field by field: values are often built by separate stores just before,
      // and one 16-byte load of them would wait for those stores to retire.
      SValue& slot = m_items[m_count++];
      slot.v64 = value.v64;
      slot.flags = value.flags;
      slot.kind = value.kind;
      if (m_count > m_used) m_used = m_count;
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
  // pos in 0..count - 1; the vacated last slot becomes real 0.
  void Delete(int32_t pos) {
    if (pos == m_count - 1 && pos >= 0 && IsPlain(m_items[pos])) {
      m_items[pos].v64 = 0;
      m_items[pos].flags = 0;
      m_items[pos].kind = VALUE_REAL;
      --m_count;
      return;
    }
    DeleteSlow(pos);
  }
  // First position comparing equal under the current precision, else -1.
  int32_t FindIndex(const SValue& value) const;
  // The slot, or null outside 0..count - 1.
  SValue* Get(int32_t pos) { return pos >= 0 && pos < m_count ? &m_items[pos] : nullptr; }
  int32_t Size() const { return m_count; }
  bool IsEmpty() const { return m_count == 0; }
  int32_t Capacity() const { return m_capacity; }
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
  [[gnu::cold]] void AddSlow(const SValue& value);
  [[gnu::cold]] void DeleteSlow(int32_t pos);
  // Raises the capacity; the storage underneath grows by doubling, so the
  // capacity's small steps do not copy the values each time.
  void Reserve(int32_t capacity);
  // Slots from used up to end become zero bytes (the contents of storage never written).
  void Touch(int32_t end);

  // Slots from count on never hold a value to release: the vacated ones hold
  // real 0 (delete), undefined (clear) or zero bytes (never written).
  int32_t m_count = 0;
  int32_t m_capacity = 0;    // the capacity the list's rules give
  int32_t m_allocated = 0;   // slots of storage (>= capacity)
  int32_t m_used = 0;        // slots written so far; those past it read as zero bytes
  SValue* m_items = nullptr;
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
