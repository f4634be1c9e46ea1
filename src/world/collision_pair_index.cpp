/*
 * Keeps each list position in one of four states: loose, held in the grid, big, or gone. Build
 * starts the unmarked ones as loose, and Settle, run there and at the start of each query, moves
 * those with a clean box into the grid or the big list. Moved makes a held position loose again
 * and Removed makes it gone, both finding positions by instance through the hash table m_where.
 * Entries left behind in the loose and big lists are not erased at once; the state tells which
 * still count.
 */
#include "world/collision_pair_index.h"

#include <algorithm>
#include <cstdlib>

CCollisionPairIndex* Collision_RunningPairIndex = nullptr;

namespace {

// A box covering more cells than this is looked at by every query instead.
constexpr int64_t kBigCells = 16;
// A query box covering more cells than this walks the positions instead.
constexpr int64_t kQueryCells = 256;

bool Overlap(const SInstanceBox& p, const SInstanceBox& q) {
  // The box test of Collision_Instance, to the letter.
  return p.right >= q.left && q.right >= p.left && p.bottom >= q.top && q.bottom >= p.top;
}

// The cells a box can meet in: its edges put in order (a box of no width has
// its right edge left of its left one, and still meets what spans both).
struct SCellRange {
  int32_t x0, y0, x1, y1;
  // Both ends are included, so x 0 to 1 and y 0 to 2 make 6 cells. The product is taken in 64 bits
  // because a huge box would overflow 32.
  int64_t Count() const { return (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1); }
};
SCellRange Cells(const SInstanceBox& b, int32_t shift) {
  // The shift rounds towards minus infinity, so cells stay equally wide across zero: with shift 5,
  // -1 falls in cell -1, and edges 30 to 70 cover cells 0 to 2.
  return SCellRange{std::min(b.left, b.right) >> shift, std::min(b.top, b.bottom) >> shift,
                    std::max(b.left, b.right) >> shift, std::max(b.top, b.bottom) >> shift};
}

// Going through uint32_t keeps a negative y from spreading its sign bits over x.
uint64_t CellKey(int32_t x, int32_t y) { return uint64_t(uint32_t(x)) << 32 | uint32_t(y); }

// The mask must be a power of two less one, which is why both tables only ever double in size.
size_t Hash(uint64_t v, size_t mask) { return size_t((v * 0x9E3779B97F4A7C15ull) >> 20) & mask; }

}  // namespace

// m_changes is left alone, so the count keeps growing from one entry to the next.
void CCollisionPairIndex::Reset() {
  m_order.clear();
  m_state.clear();
  m_box.clear();
  m_skip.clear();
  m_seen.clear();
  m_loose.clear();
  m_big.clear();
  m_where.clear();
  m_shift = -1;
  m_cells.clear();
  m_cellsUsed = 0;
  m_entries.clear();
  m_freeEntry = -1;
  m_inGrid = 0;
  m_query = 0;
}

void CCollisionPairIndex::Build(const SLinkedList<CGameInstance>& list) {
  Reset();
  for (auto* node = list.head; node; node = node->next) m_order.push_back(node->item);
  const size_t n = m_order.size();
  m_state.assign(n, kLoose);
  m_box.assign(n, SInstanceBox{});
  m_seen.assign(n, 0);
  // One link more than there are positions: the last points to itself and ends NextLive's search.
  m_skip.resize(n + 1);
  for (size_t p = 0; p <= n; ++p) m_skip[p] = int32_t(p);
  // At least twice the count, so 100 instances get 256 slots. The empty slots are what ends a
  // probe.
  size_t size = 16;
  while (size < 2 * n) size *= 2;
  m_where.assign(size, {nullptr, -1});
  for (size_t p = 0; p < n; ++p) {
    size_t i = Hash(reinterpret_cast<uintptr_t>(m_order[p]), size - 1);
    while (m_where[i].first) i = (i + 1) & (size - 1);
    m_where[i] = {m_order[p], int32_t(p)};
  }
  m_loose.reserve(n);
  for (size_t p = 0; p < n; ++p) {
    if (m_order[p]->m_marked)
      m_state[p] = kGone;  // never meets again
    else
      m_loose.push_back(int32_t(p));
  }
  Settle();
}

// Follows the probe chain up to the first empty slot. Slots of removed instances hold -1 as
// position and are passed over without ending the chain.
template <typename F>
void CCollisionPairIndex::ForEachPosition(const CGameInstance* instance, F&& visit) {
  if (m_where.empty()) return;
  const size_t mask = m_where.size() - 1;
  // Every entry of the instance (a list could hold one twice).
  for (size_t i = Hash(reinterpret_cast<uintptr_t>(instance), mask); m_where[i].first; i = (i + 1) & mask)
    if (m_where[i].first == instance && m_where[i].second >= 0) visit(m_where[i].second);
}

void CCollisionPairIndex::ChooseCellSize() {
  // About the size of the boxes held: most boxes then lie in one to four cells.
  int64_t sum = 0, count = 0;
  for (int32_t p : m_loose) {
    const CGameInstance* i = m_order[size_t(p)];
    if (m_state[size_t(p)] != kLoose || i->m_marked || i->m_bboxDirty) continue;
    const SInstanceBox& b = i->m_bbox;
    // The longer side in pixels, counting both edges: left 0 and right 31 give 32.
    sum += std::max(std::abs(int64_t(b.right) - b.left), std::abs(int64_t(b.bottom) - b.top)) + 1;
    ++count;
  }
  // With no box known the shift stays -1, everything stays loose, and the next Settle tries again.
  if (count == 0) return;
  const int64_t mean = std::min<int64_t>(sum / count, int64_t(1) << 24);
  // Cells are at least 8 pixels wide; a mean of 40 gives shift 6, cells of 64. The cap on the mean
  // keeps the shift at 24 or below.
  m_shift = 3;
  while ((int64_t(1) << m_shift) < mean) ++m_shift;
}

// Compacts m_loose in place while reading it; this works because kept never overtakes the read
// position and Insert does not touch m_loose.
void CCollisionPairIndex::Settle() {
  if (m_shift < 0) ChooseCellSize();
  size_t kept = 0;
  for (int32_t p : m_loose) {
    if (m_state[size_t(p)] != kLoose) continue;
    const CGameInstance* i = m_order[size_t(p)];
    if (i->m_marked) {
      m_state[size_t(p)] = kGone;
      continue;
    }
    if (i->m_bboxDirty || m_shift < 0) {
      m_loose[kept++] = p;
      continue;
    }
    Insert(p);
  }
  m_loose.resize(kept);
}

// Looks a key up by linear probing, and with make set claims a slot for it. The pointer holds only
// until a later call that makes a cell, since that may grow the table.
CCollisionPairIndex::SCell* CCollisionPairIndex::Cell(uint64_t key, bool make) {
  if (m_cells.empty()) {
    if (!make) return nullptr;
    m_cells.assign(1024, SCell{0, -1});
  }
  // Slots ever taken keep their key (head -2 while the chain is empty).
  const size_t mask = m_cells.size() - 1;
  size_t i = Hash(key, mask);
  for (; m_cells[i].head != -1; i = (i + 1) & mask)
    if (m_cells[i].key == key) return &m_cells[i];
  if (!make) return nullptr;
  // Keeps the table at most half full: with 1024 slots, the 513th key makes it grow. The slot
  // found before is then out of date, so the search starts over.
  if (2 * (m_cellsUsed + 1) > int64_t(m_cells.size())) {
    GrowCells();
    return Cell(key, true);
  }
  ++m_cellsUsed;
  m_cells[i].key = key;
  m_cells[i].head = -2;  // taken, no entries yet
  return &m_cells[i];
}

void CCollisionPairIndex::GrowCells() {
  std::vector<SCell> old;
  old.swap(m_cells);
  m_cells.assign(old.size() * 2, SCell{0, -1});
  const size_t mask = m_cells.size() - 1;
  for (const SCell& c : old) {
    // Slots that are taken but empty are carried over too, so m_cellsUsed stays right.
    if (c.head == -1) continue;
    size_t i = Hash(c.key, mask);
    while (m_cells[i].head != -1) i = (i + 1) & mask;
    m_cells[i] = c;
  }
}

void CCollisionPairIndex::Insert(int32_t position) {
  const SInstanceBox& b = m_order[size_t(position)]->m_bbox;
  // The copy records which cells the position is entered in; Take needs it after the instance's
  // own box has changed.
  m_box[size_t(position)] = b;
  const SCellRange r = Cells(b, m_shift);
  // A box of 4 by 4 cells still goes into the grid, one of 5 by 4 becomes big.
  if (r.Count() > kBigCells) {
    m_state[size_t(position)] = kBig;
    m_big.push_back(position);
    return;
  }
  m_state[size_t(position)] = kGrid;
  ++m_inGrid;
  for (int32_t x = r.x0; x <= r.x1; ++x)
    for (int32_t y = r.y0; y <= r.y1; ++y) {
      SCell* cell = Cell(CellKey(x, y), true);
      int32_t e = m_freeEntry;
      if (e >= 0) {
        m_freeEntry = m_entries[size_t(e)].next;
      } else {
        e = int32_t(m_entries.size());
        m_entries.push_back({});
      }
      // A head of -2 must not become a link, so an empty chain ends in -1.
      m_entries[size_t(e)] = SEntry{position, cell->head < 0 ? -1 : cell->head};
      cell->head = e;
    }
}

void CCollisionPairIndex::Take(int32_t position) {
  // Uses the held copy of the box, so it visits the same cells that Insert filled.
  const SCellRange r = Cells(m_box[size_t(position)], m_shift);
  --m_inGrid;
  for (int32_t x = r.x0; x <= r.x1; ++x)
    for (int32_t y = r.y0; y <= r.y1; ++y) {
      SCell* cell = Cell(CellKey(x, y), false);
      if (!cell) continue;
      // Walking by pointer to the link lets the first entry and later ones be unlinked alike.
      for (int32_t *link = &cell->head; *link >= 0; link = &m_entries[size_t(*link)].next) {
        const int32_t e = *link;
        if (m_entries[size_t(e)].position != position) continue;
        *link = m_entries[size_t(e)].next;
        // A head of -1 would mark the slot free and cut off keys that were probed past it.
        if (cell->head == -1) cell->head = -2;  // keeps the slot taken
        m_entries[size_t(e)].next = m_freeEntry;
        m_freeEntry = e;
        break;
      }
    }
}

void CCollisionPairIndex::Moved(CGameInstance* instance) {
  ForEachPosition(instance, [this](int32_t p) {
    // Counted even for a position that is already loose, so the pass still notices the move and
    // queries again.
    ++m_changes;
    uint8_t& state = m_state[size_t(p)];
    if (state == kGrid) Take(p);
    // A big position stays listed in m_big; Query ignores it there while its state differs.
    if (state == kGrid || state == kBig) {
      state = kLoose;
      m_loose.push_back(p);
    }
  });
}

void CCollisionPairIndex::Removed(CGameInstance* instance) {
  ForEachPosition(instance, [this](int32_t p) {
    ++m_changes;
    if (m_state[size_t(p)] == kGrid) Take(p);
    m_state[size_t(p)] = kGone;
    m_order[size_t(p)] = nullptr;
  });
  // A later instance at the same address is none of this index's.
  if (m_where.empty()) return;
  const size_t mask = m_where.size() - 1;
  // The key is kept and only the position dropped, so probes for other instances still pass
  // through this slot.
  for (size_t i = Hash(reinterpret_cast<uintptr_t>(instance), mask); m_where[i].first; i = (i + 1) & mask)
    if (m_where[i].first == instance) m_where[i].second = -1;
}

int32_t CCollisionPairIndex::NextLive(int32_t q) {
  const int32_t n = Count();
  for (;;) {
    while (m_skip[size_t(q)] != q) {
      // Shortens the path while following it: with links 3 to 4 to 5, position 3 then points
      // straight to 5.
      m_skip[size_t(q)] = m_skip[size_t(m_skip[size_t(q)])];
      q = m_skip[size_t(q)];
    }
    if (q >= n) return n;
    // The state is tested first because Removed leaves a null pointer in m_order.
    if (m_state[size_t(q)] != kGone && !m_order[size_t(q)]->m_marked) return q;
    m_skip[size_t(q)] = q + 1;
  }
}

int32_t CCollisionPairIndex::NextEligible(int32_t after, const CGameInstance* self, int64_t stamp) {
  const int32_t n = Count();
  for (int32_t q = NextLive(after + 1); q < n; q = NextLive(q + 1)) {
    const CGameInstance* b = m_order[size_t(q)];
    // Instances failing these tests are only stepped over, not linked past, since the answer
    // depends on self and stamp.
    if (b != self && Instance_Eligible(b, stamp)) return q;
  }
  return -1;
}

void CCollisionPairIndex::Query(const SInstanceBox& box, int32_t after, std::vector<int32_t>& out) {
  Settle();
  out.clear();
  // When the stamp wraps to 0, old marks could match again, so all are cleared and counting
  // restarts at 1.
  if (++m_query == 0) {
    std::fill(m_seen.begin(), m_seen.end(), 0u);
    m_query = 1;
  }
  // Loose positions go in without a box test, as their boxes are not known.
  for (int32_t p : m_loose)
    if (p > after) out.push_back(p);
  // A position that was big, moved and became big again is listed twice; m_seen lets it through
  // once.
  for (int32_t p : m_big)
    if (p > after && m_state[size_t(p)] == kBig && m_seen[size_t(p)] != m_query) {
      m_seen[size_t(p)] = m_query;
      if (Overlap(box, m_box[size_t(p)])) out.push_back(p);
    }
  // Something in the grid also means the cell size has been chosen, which Cells relies on.
  if (m_inGrid > 0) {
    const SCellRange r = Cells(box, m_shift);
    if (r.Count() > kQueryCells) {
      for (int32_t p = after + 1; p < Count(); ++p)
        if (m_state[size_t(p)] == kGrid && Overlap(box, m_box[size_t(p)])) out.push_back(p);
    } else {
      for (int32_t x = r.x0; x <= r.x1; ++x)
        for (int32_t y = r.y0; y <= r.y1; ++y) {
          const SCell* cell = Cell(CellKey(x, y), false);
          if (!cell) continue;
          for (int32_t e = cell->head; e >= 0; e = m_entries[size_t(e)].next) {
            const int32_t p = m_entries[size_t(e)].position;
            // A box lying in several cells turns up once for each, so the stamp keeps it from
            // being added again.
            if (p <= after || m_seen[size_t(p)] == m_query) continue;
            m_seen[size_t(p)] = m_query;
            if (Overlap(box, m_box[size_t(p)])) out.push_back(p);
          }
        }
    }
  }
  std::sort(out.begin(), out.end());
}
