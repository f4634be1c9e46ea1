/*
 * Implements the priority queue as two parallel slot arrays, where position i holds one entry's
 * value and priority. Minimum and maximum come from an index built on demand, or from a linear
 * scan while some priority is not a plain number. Adding, changing and removing entries keep the
 * count, the irregular counter and the index in step; wholesale changes drop the index and let the
 * next query rebuild it. Removal moves the last entry into the gap, so a position is valid only
 * until the next removal. The free functions connect queues to the shared id table.
 */
#include "library/ds_priority.h"

#include <cmath>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/prefetch.h"
#include "library/ds_core.h"
#include "library/ds_slots.h"


CDsPriority::~CDsPriority() { ReleaseAll(); }

// Walks all allocated slots, not just the first m_count, so it also serves a queue whose reading
// stopped halfway. The slots are not reset, so their storage must be discarded right afterwards,
// as Clear and the destructor do.
void CDsPriority::ReleaseAll() {
  for (CDsSlotBlocks* slots : {&m_values, &m_priorities})
    for (int32_t i = 0; i < slots->Allocated(); ++i)
      if (SValue_NeedsRelease((*slots)[i])) SValue_Free((*slots)[i]);
}

// NaN is excluded because it has no order against other numbers. A priority of another kind, such
// as a string, sends queries to Scan.
bool CDsPriority::Plain(const SValue& priority) {
  uint32_t kind = SValue_Kind(priority);
  return (kind == VALUE_REAL || kind == VALUE_BOOL) && !std::isnan(priority.val);
}

void CDsPriority::DropIndex() { m_index.reset(); }

void CDsPriority::Clear() {
  ReleaseAll();
  // Swapping with a temporary hands it the old blocks, which go away at the end of the statement.
  CDsSlotBlocks().Swap(m_values);
  CDsSlotBlocks().Swap(m_priorities);
  m_count = 0;
  m_irregular = 0;
  DropIndex();
}

void CDsPriority::Reserve(int32_t entries) {
  m_values.Reserve(entries);
  m_priorities.Reserve(entries);
}

void CDsPriority::Assign(const CDsPriority* source) {
  // Without this test, assigning a queue to itself would clear the very entries to be copied.
  if (source == this) return;
  Clear();
  if (source == nullptr) return;
  Reserve(source->m_count);
  for (int32_t i = 0; i < source->m_count; ++i) {
    SValue_Copy(m_values[i], source->m_values[i]);
    SValue_Copy(m_priorities[i], source->m_priorities[i]);
  }
  m_count = source->m_count;
  // The index is not copied; Clear has dropped this queue's own, and the next query makes a new
  // one.
  m_irregular = source->m_irregular;
}

void CDsPriority::Add(const SValue& value, const SValue& priority) {
  // Grows by 16 entries past the count: an empty queue without storage reserves 16, a full one of
  // 16 reserves 32. Both arrays are checked because they must stay usable at the same positions.
  if (m_count >= m_values.Allocated() || m_count >= m_priorities.Allocated()) Reserve(m_count + 16);
  DsSlot_Store(m_values[m_count], value);
  DsSlot_Store(m_priorities[m_count], priority);
  if (!Plain(priority)) {
    ++m_irregular;
    DropIndex();
  } else if (m_index) {
    // Uses m_count before it is raised, which is the new entry's position.
    m_index->Add(m_count, priority.val);
  }
  ++m_count;
}

// A linear search under the current ds precision. With duplicates the lowest position wins, so
// changing, finding or deleting by value affects just that entry.
int32_t CDsPriority::FindValue(const SValue& value) const {
  double epsilon = DS_GetPrecision();
  for (int32_t i = 0; i < m_count; ++i)
    if (DS_CompareValues(&m_values[i], &value, epsilon) == 0) return i;
  return -1;
}

void CDsPriority::ChangePriority(const SValue& value, const SValue& priority) {
  int32_t i = FindValue(value);
  if (i < 0) return;
  // Must run before the store, as it reads the old priority. Replacing a string with 5 adds 0 - 1
  // = -1; replacing 5 with a string adds 1.
  m_irregular += (Plain(priority) ? 0 : 1) - (Plain(m_priorities[i]) ? 0 : 1);
  DS_Store(m_priorities[i], priority);
  if (m_irregular != 0) {
    DropIndex();
    return;
  }
  if (m_index) m_index->Change(i, priority.val);
}

const SValue* CDsPriority::FindPriority(const SValue& value) const {
  int32_t i = FindValue(value);
  return i < 0 ? nullptr : &m_priorities[i];
}

// With 5 entries, removing position 1 moves entry 4 there and leaves a count of 4. The index is
// told first, while both positions still have their old meaning.
void CDsPriority::RemoveAt(int32_t i, bool indexed) {
  int32_t last = m_count - 1;
  if (m_index) {
    if (!indexed) m_index->Remove(i, last);
    // Past many removals the index starts afresh on the next query.
    if (m_index->Worn(last)) DropIndex();
  }
  // While every priority is a plain number there is nothing to release or count.
  if (m_irregular != 0) {
    if (!Plain(m_priorities[i])) --m_irregular;
    SValue_Free(m_priorities[i]);
  }
  SValue_Free(m_values[i]);
  // The last entry moves whole; its old slots no longer own anything.
  m_values[i] = m_values[last];
  m_priorities[i] = m_priorities[last];
  // Emptied without being freed, because ownership has passed to position i; otherwise ReleaseAll
  // would free the same contents twice. If i is the last position, this clears the slot just
  // released.
  m_values[last] = SValue{};
  m_priorities[last] = SValue{};
  if (i != last) {
    // An array moved out of the slot that owned it follows to its new slot.
    SValue& value = m_values[i];
    // The owner is compared with the old slot's address, so an array owned from elsewhere keeps
    // its owner.
    if (SValue_Kind(value) == VALUE_ARRAY && value.pRefArray != nullptr && value.pRefArray->owner == &m_values[last])
      value.pRefArray->owner = &value;
    SValue& priority = m_priorities[i];
    if (SValue_Kind(priority) == VALUE_ARRAY && priority.pRefArray != nullptr &&
        priority.pRefArray->owner == &m_priorities[last])
      priority.pRefArray->owner = &priority;
  }
  m_count = last;
}

void CDsPriority::DeleteValue(const SValue& value) {
  int32_t i = FindValue(value);
  if (i >= 0) RemoveAt(i);
}

int32_t CDsPriority::Scan(bool largest) const {
  if (m_count == 0) return -1;
  double epsilon = DS_GetPrecision();
  int32_t a = 0;
  for (int32_t i = 1; i < m_count; ++i) {
    int32_t order = DS_CompareValues(&m_priorities[i], &m_priorities[a], epsilon);
    // The strict comparison keeps the earlier entry on a tie. For priorities 3, 1, 1 the minimum
    // is position 1 and the maximum position 0.
    if (largest ? order > 0 : order < 0) a = i;
  }
  return a;
}

// Irregular priorities are ruled out first, since the index cannot order them. The index reads
// priorities by position through the lambda, and a negative answer from it falls back to the scan.
int32_t CDsPriority::Extreme(bool largest) {
  if (m_count == 0) return -1;
  if (m_irregular != 0) return Scan(largest);
  if (!m_index) {
    m_index = std::make_unique<CDsPriorityIndex>();
    m_index->Reset(m_count);
  }
  int32_t winner =
      m_index->Winner(largest, DS_GetPrecision(), m_count, [this](int32_t i) { return m_priorities[i].val; });
  return winner >= 0 ? winner : Scan(largest);
}

const SValue* CDsPriority::FindMin() {
  int32_t a = Extreme(false);
  return a < 0 ? nullptr : &m_values[a];
}

const SValue* CDsPriority::FindMax() {
  int32_t a = Extreme(true);
  return a < 0 ? nullptr : &m_values[a];
}

void CDsPriority::DeleteExtreme(SValue& result, bool largest) {
  SValue_SetReal(result, 0);
  int32_t a = Extreme(largest);
  if (a < 0) return;
  // The winner's slots load while the index drops its pair.
  Cache_Prefetch(&m_values[a]);
  Cache_Prefetch(&m_priorities[a]);
  if (m_index) {
    // The index is updated here, so RemoveAt is called with indexed true; a second removal there
    // would take out another entry's pair.
    m_index->Remove(a, m_count - 1);
    m_index->Settle(largest);
  }
  // The value has to reach the result before RemoveAt frees its slot.
  DsSlot_Store(result, m_values[a]);
  RemoveAt(a, true);
}

void CDsPriority::DeleteMin(SValue& result) { DeleteExtreme(result, false); }
void CDsPriority::DeleteMax(SValue& result) { DeleteExtreme(result, true); }

// Writes header, count, all priorities and then all values. ReadFromString relies on this order.
std::string CDsPriority::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_PRIORITY);
  stream.WriteInt32(m_count);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_priorities[i]);
  for (int32_t i = 0; i < m_count; ++i) WriteValue(stream, m_values[i]);
  return DS_StreamToText(stream);
}

bool CDsPriority::ReadFromString(const char* text, bool legacy) {
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_PRIORITY && header != DS_HEADER_PRIORITY_OLD) return false;
  int32_t layout = DsText_Layout(legacy, header == DS_HEADER_PRIORITY_OLD);
  int32_t count = 0;
  // Each entry is two records: a priority and a value.
  if (!DS_ReadCount(stream, count, layout == DS_LAYOUT_OLDEST ? 32 : 8)) return false;
  // Read aside, so that a damaged text leaves this queue as it was.
  CDsPriority read;
  read.Reserve(count);
  // If a record fails, the early return destroys the temporary queue, which releases the records
  // already read.
  read.m_count = count;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadValue(read.m_priorities[i], stream, layout)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!ReadValue(read.m_values[i], stream, layout)) return false;
  for (int32_t i = 0; i < count; ++i)
    if (!Plain(read.m_priorities[i])) ++read.m_irregular;
  // After the swaps the temporary holds the old entries and releases them on return. The index
  // describes the old priorities, so it is dropped.
  std::swap(m_count, read.m_count);
  m_values.Swap(read.m_values);
  m_priorities.Swap(read.m_priorities);
  std::swap(m_irregular, read.m_irregular);
  DropIndex();
  return true;
}

// Priorities are marked as well as values, because either may refer to collected data.
void CDsPriority::Mark(uint32_t* bitmap, int32_t bitCount) {
  for (int32_t i = 0; i < m_count; ++i) {
    GC_MarkValue(&m_values[i], bitmap, bitCount);
    GC_MarkValue(&m_priorities[i], bitmap, bitCount);
  }
}

void DsPriority_InstallTable() {
  DsTable_SetHandlers(
      DS_PriorityTable(), [](void* queue) { delete static_cast<CDsPriority*>(queue); },
      [](void* queue, uint32_t* bitmap, int32_t bitCount) {
        static_cast<CDsPriority*>(queue)->Mark(bitmap, bitCount);
      });
}

int32_t DsPriority_Create() {
  // Run on every creation, so the table has its delete and mark handlers before a queue is stored.
  // Repeating it sets the same handlers again.
  DsPriority_InstallTable();
  int32_t id = DsTable_Allocate(DS_PriorityTable());
  DsTable_Store(DS_PriorityTable(), id, new CDsPriority());
  return id;
}

CDsPriority* DsPriority_Get(int32_t id) { return static_cast<CDsPriority*>(DsTable_Get(DS_PriorityTable(), id)); }

// The index needs no update, as it follows priorities only. A position out of range is ignored.
void CDsPriority::ReplaceValue(int32_t i, const SValue& value) {
  if (i < 0 || i >= m_count) return;
  DS_Store(m_values[i], value);
}
