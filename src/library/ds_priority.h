// ds_priority: pairs of a value and a priority kept in insertion order; the
// minimum and maximum are those a scan in entry order finds (the lowest
// position wins ties within the ds precision).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/value.h"
#include "library/ds_priority_heap.h"
#include "library/ds_slot_blocks.h"

class CDsPriority {
 public:
  CDsPriority() = default;
  virtual ~CDsPriority();
  CDsPriority(const CDsPriority&) = delete;
  CDsPriority& operator=(const CDsPriority&) = delete;

  void Clear();
  // Copies of the source's entries replace these; null clears; itself changes nothing.
  void Assign(const CDsPriority* source);
  void Add(const SValue& value, const SValue& priority);
  void ChangePriority(const SValue& value, const SValue& priority);
  // The priority of the first entry whose value equals value, or null.
  const SValue* FindPriority(const SValue& value) const;
  void DeleteValue(const SValue& value);
  const SValue* FindMin();
  const SValue* FindMax();
  // The result takes the winner's value (real 0 when empty); the entry leaves.
  void DeleteMin(SValue& result);
  void DeleteMax(SValue& result);
  bool Empty() const { return m_count == 0; }
  int32_t Size() const { return m_count; }
  std::string WriteToString() const;
  // Header 502 (or 501); an unknown header or a count the text cannot hold
  // leaves the queue as it was and answers false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  // Entry i, below Size().
  const SValue& Value(int32_t i) const { return m_values[i]; }
  const SValue& Priority(int32_t i) const { return m_priorities[i]; }
  // Replaces the value (not the priority) of entry i, below Size().
  void ReplaceValue(int32_t i, const SValue& value);

 private:
  // Position of the minimum (largest false) or maximum entry, -1 when empty.
  int32_t Extreme(bool largest);
  int32_t Scan(bool largest) const;
  int32_t FindValue(const SValue& value) const;
  // Releases entry i and moves the last entry into its position (indexed:
  // the index has already been told).
  void RemoveAt(int32_t i, bool indexed = false);
  void DeleteExtreme(SValue& result, bool largest);
  void DropIndex();
  void Reserve(int32_t entries);
  void ReleaseAll();
  // Priorities the heaps can order: reals and bools that are not NaN.
  static bool Plain(const SValue& priority);

  int32_t m_count = 0;
  CDsSlotBlocks m_values;
  CDsSlotBlocks m_priorities;

  // Entries whose priority is not plain; the index exists only while it is
  // 0, and is made on the first query that needs it.
  int32_t m_irregular = 0;
  std::unique_ptr<CDsPriorityIndex> m_index;
};

// The priority table (ids per kind; see library/ds_core.h).
void DsPriority_InstallTable();
int32_t DsPriority_Create();
CDsPriority* DsPriority_Get(int32_t id);
