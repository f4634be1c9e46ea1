// The index the pair-list collision pass keeps over the second type's
// instances while it walks one entry of the pair list: the instances in list
// order (their positions), a uniform grid of the boxes they hold, and the
// loose ones whose boxes are not known (dirty, or changed by an event) and so
// meet every instance of the first type. A query answers, in list order, the
// positions after a given one whose boxes may meet a box: every instance the
// walk over all of them would find overlapping, and perhaps a few more, so
// the pass tests exactly the pairs that can collide, in the same order.
//
// The index stays true while events run because every change of an
// instance's box goes through Collision_MarkMoved (which tells the running
// index) and every instance that leaves goes through Collision_RemoveInstance.
#pragma once

#include <cstdint>
#include <vector>

#include "world/instance.h"
#include "world/linked_list.h"

class CCollisionPairIndex {
 public:
  // The list's instances in order; boxes already computed go into the grid,
  // the others are loose.
  void Build(const SLinkedList<CGameInstance>& list);
  // Drops everything (the storage stays for the next entry).
  void Reset();

  int32_t Count() const { return int32_t(m_order.size()); }
  // The instance at a position, or null when it has left the room.
  CGameInstance* At(int32_t position) const { return m_order[size_t(position)]; }
  // The first position after `after` that holds an instance other than self
  // that is live in the pass (Instance_Eligible with stamp); -1 for none.
  int32_t NextEligible(int32_t after, const CGameInstance* self, int64_t stamp);
  // Fills out, ascending, with the positions after `after` whose instances may
  // meet the box: loose ones, and held boxes that overlap it.
  void Query(const SInstanceBox& box, int32_t after, std::vector<int32_t>& out);

  // An instance's box changed or will be recomputed: it becomes loose.
  void Moved(CGameInstance* instance);
  // An instance leaves the room.
  void Removed(CGameInstance* instance);
  // Grows with every Moved or Removed of an instance of the index.
  uint64_t Changes() const { return m_changes; }

 private:
  enum : uint8_t { kGrid, kLoose, kBig, kGone };
  struct SEntry {
    int32_t position;
    int32_t next;
  };
  struct SCell {
    uint64_t key;
    int32_t head;  // -1: free slot
  };

  template <typename F>
  void ForEachPosition(const CGameInstance* instance, F&& visit);
  // Loose instances whose boxes are known now go into the grid.
  void Settle();
  void Insert(int32_t position);
  void Take(int32_t position);
  void ChooseCellSize();
  SCell* Cell(uint64_t key, bool make);
  void GrowCells();
  // Skips positions whose instances are gone or marked (which never come back).
  int32_t NextLive(int32_t position);

  std::vector<CGameInstance*> m_order;
  std::vector<uint8_t> m_state;
  std::vector<SInstanceBox> m_box;  // the box held in the grid
  std::vector<int32_t> m_skip;      // NextLive's links (path-compressed)
  std::vector<uint32_t> m_seen;     // query stamps, against duplicates
  uint32_t m_query = 0;
  std::vector<int32_t> m_loose;
  std::vector<int32_t> m_big;
  // Instance -> position: open addressing, at most half full.
  std::vector<std::pair<const CGameInstance*, int32_t>> m_where;
  // The grid: cells of 2^m_shift pixels, each a chain of entries.
  int32_t m_shift = -1;
  std::vector<SCell> m_cells;
  int32_t m_cellsUsed = 0;
  std::vector<SEntry> m_entries;
  int32_t m_freeEntry = -1;
  int64_t m_inGrid = 0;
  uint64_t m_changes = 0;
};

// The index of the entry being walked, told of moves and removals; null
// outside the pair-list pass.
extern CCollisionPairIndex* Collision_RunningPairIndex;
