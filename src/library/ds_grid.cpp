/*
 * Stores each grid as one block of script values, row after row, and implements its life cycle,
 * cell arithmetic, sorting, shuffling and text form. A grid enters through DsGrid_CreateId, lives
 * in the grid table under its id, and is deleted or marked through the callbacks installed there.
 * The block owns its values, so they are cleared before it is freed or resized, and an array value
 * that records its cell as owner must have that address updated whenever it moves.
 */
#include "library/ds_grid.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <utility>
#include <vector>

#include "foundation/args.h"
#include "foundation/byte_stream.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/random.h"
#include "library/ds_core.h"
#include "library/ds_slots.h"

namespace {

// Turns a missing string object or missing text into "", because %s in the join below needs a
// valid pointer.
const char* CellText(const SValue& value) {
  return value.pRefString != nullptr && value.pRefString->m_pString != nullptr ? value.pRefString->m_pString : "";
}
}  // namespace

// The product is formed in 64 bits: 65536 x 65536 is 4294967296 here, but would wrap to 0 in 32
// bits and pass. A size with one dimension 0 fits whatever the other is.
bool DsGrid_SizeFits(int64_t width, int64_t height) {
  return width >= 0 && height >= 0 && width * height <= VALUE_MAX_ITEMS;
}

// Set stores the value as it is. Add joins two texts, sums two non-texts, and lets the value
// replace the cell when just one of them is text. Multiply does nothing as soon as either side is
// text.
void DsGrid_CellOp(int32_t op, SValue& cell, const SValue& value) {
  switch (op) {
    case DSGRID_SET:
      DS_Store(cell, value);
      break;
    case DSGRID_ADD: {
      bool cellText = SValue_Kind(cell) == VALUE_STRING, valueText = SValue_Kind(value) == VALUE_STRING;
      if (cellText && valueText) {
        // The join is built aside because the cell's own text is one of its sources. It holds at
        // most 1023 bytes plus the terminator; snprintf cuts the rest.
        char joined[1024];
        std::snprintf(joined, sizeof joined, "%s%s", CellText(cell), CellText(value));
        SValue_SetString(cell, joined);
      } else if (cellText || valueText) {
        // Number and text do not mix: cell 5 plus "a" becomes "a", and cell "a" plus 5 becomes 5.
        DS_Store(cell, value);
      } else {
        double sum = Arg_GetReal(&cell, 0) + Arg_GetReal(&value, 0);
        SValue_SetReal(cell, sum);
      }
      break;
    }
    case DSGRID_MULTIPLY: {
      if (SValue_Kind(cell) == VALUE_STRING || SValue_Kind(value) == VALUE_STRING) break;
      double product = Arg_GetReal(&cell, 0) * Arg_GetReal(&value, 0);
      SValue_SetReal(cell, product);
      break;
    }
    default:
      break;
  }
}

CDsGrid::CDsGrid(int32_t width, int32_t height) { SetSize(std::max(width, 0), std::max(height, 0)); }

// The values go first, since clearing them needs both the block and its dimensions.
CDsGrid::~CDsGrid() {
  ReleaseCells();
  MemoryManager::Free(m_cells);
  m_cells = nullptr;
  m_width = m_height = 0;
}

// Clears the values but keeps the block and the dimensions, so the caller must free or refill the
// block next. It has to run before m_width or m_height change.
void CDsGrid::ReleaseCells() {
  if (m_cells == nullptr) return;
  int64_t total = int64_t(m_width) * m_height;
  for (int64_t i = 0; i < total; ++i) SValue_Clear(m_cells[i]);
}

void CDsGrid::SetSize(int32_t width, int32_t height) {
  ReleaseCells();
  if (width > 0 && height > 0) {
    int64_t total = int64_t(width) * height;
    m_cells = static_cast<SValue*>(MemoryManager::ReAlloc(m_cells, uint64_t(total) * sizeof(SValue), kDataStructuresTag, __LINE__));
    // The block may still hold the bytes of cleared values; zeroing them makes every cell real 0
    // and keeps a later store from meeting stale pointers.
    std::memset(static_cast<void*>(m_cells), 0, size_t(total) * sizeof(SValue));
  } else {
    MemoryManager::Free(m_cells);
    m_cells = nullptr;
  }
  // The size is kept even without cells, so a 0 x 5 grid still reports height 5.
  m_width = width;
  m_height = height;
}

// Detaches the old block first, so that SetSize allocates a new one instead of clearing the cells
// still to be copied. Going from 4 x 2 to 3 x 3, old cell (1,1) moves from index 5 to index 4,
// column 3 is dropped and row 2 stays 0.
void CDsGrid::Resize(int32_t width, int32_t height) {
  SValue* oldCells = m_cells;
  int32_t oldWidth = m_width, oldHeight = m_height;
  m_cells = nullptr;
  m_width = m_height = 0;
  SetSize(width, height);
  for (int32_t y = 0; y < std::min(height, oldHeight); ++y)
    for (int32_t x = 0; x < std::min(width, oldWidth); ++x) SetCell(x, y, oldCells[x + int64_t(y) * oldWidth]);
  if (oldCells != nullptr) {
    for (int64_t i = 0; i < int64_t(oldWidth) * oldHeight; ++i) SValue_Clear(oldCells[i]);
    MemoryManager::Free(oldCells);
  }
}

void CDsGrid::Assign(const CDsGrid& source) {
  // Without this test SetSize would wipe the very cells about to be copied.
  if (&source == this) return;
  SetSize(source.m_width, source.m_height);
  int64_t total = m_cells != nullptr ? int64_t(m_width) * m_height : 0;
  for (int64_t i = 0; i < total; ++i) SValue_Copy(m_cells[i], source.m_cells[i]);
}

void CDsGrid::Clear(const SValue& value) {
  for (int32_t x = 0; x < m_width; ++x)
    for (int32_t y = 0; y < m_height; ++y) SetCell(x, y, value);
}

void CDsGrid::SetCell(int32_t x, int32_t y, const SValue& value) { DS_Store(Cell(x, y), value); }

void CDsGrid::CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const SValue& value) {
  if (!Inside(x, y)) {
    DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, m_width,
                         m_height);
    return;
  }
  DsGrid_CellOp(op, Cell(x, y), value);
}

void CDsGrid::Shuffle() {
  // Eight random exchanges per cell, so 96 for a 3 x 4 grid. A grid without cells makes none and
  // never asks for a random number below 0.
  int64_t attempts = int64_t(m_width) * m_height * 8;
  for (int64_t i = 0; i < attempts; ++i) {
    int32_t x1 = Random_Int(m_width), x2 = Random_Int(m_width);
    int32_t y1 = Random_Int(m_height), y2 = Random_Int(m_height);
    if (x1 == x2 && y1 == y2) continue;
    // Whole values change places; no reference count moves, and an array
    // owned by one of the two cells stays owned by that value.
    SValue& a = Cell(x1, y1);
    SValue& b = Cell(x2, y2);
    // Ownership is an address comparison, so it must be read before the swap changes what lies at
    // each address.
    bool aOwned = SValue_Kind(a) == VALUE_ARRAY && a.pRefArray != nullptr && a.pRefArray->owner == &a;
    bool bOwned = SValue_Kind(b) == VALUE_ARRAY && b.pRefArray != nullptr && b.pRefArray->owner == &b;
    std::swap(a, b);
    if (aOwned) b.pRefArray->owner = &b;
    if (bOwned) a.pRefArray->owner = &a;
  }
}

// Sorts row numbers, not rows, then rebuilds the block from a snapshot. Ascending over the column
// values 3, 1, 2 gives rows = 1, 2, 0: new row 0 is old row 1. Rows that compare equal keep their
// order in either direction.
void CDsGrid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_width || m_height == 0) return;
  std::vector<int32_t> rows(static_cast<size_t>(m_height));
  std::iota(rows.begin(), rows.end(), 0);
  double epsilon = DS_GetPrecision();
  // A merge sort stays inside the array even when the comparison (equality
  // within the precision) is not transitive.
  std::stable_sort(rows.begin(), rows.end(), [&](int32_t a, int32_t b) {
    return DS_CompareValues(&Cell(column, a), &Cell(column, b), epsilon) * direction < 0;
  });
  int64_t total = int64_t(m_width) * m_height;
  // Rows are overwritten in place, so a later row may need values that an earlier step has already
  // replaced.
  std::vector<SValue> before(m_cells, m_cells + total);
  std::vector<uint8_t> owned(size_t(total), 0);
  for (int64_t i = 0; i < total; ++i)
    owned[size_t(i)] = SValue_Kind(before[size_t(i)]) == VALUE_ARRAY && before[size_t(i)].pRefArray != nullptr &&
                       before[size_t(i)].pRefArray->owner == &m_cells[i];
  for (int32_t i = 0; i < m_height; ++i) {
    int32_t from = rows[size_t(i)];
    if (from == i) continue;
    std::memcpy(static_cast<void*>(&m_cells[int64_t(i) * m_width]), &before[size_t(from) * size_t(m_width)],
                size_t(m_width) * sizeof(SValue));
    // Arrays owned by a cell follow it to its new place.
    for (int32_t x = 0; x < m_width; ++x)
      if (owned[size_t(x + int64_t(from) * m_width)]) m_cells[x + int64_t(i) * m_width].pRefArray->owner =
          &m_cells[x + int64_t(i) * m_width];
  }
}

// Writes column by column, although memory runs row by row: a 2 x 2 grid gives (0,0), (0,1),
// (1,0), (1,1). ReadFromString relies on this order.
std::string CDsGrid::WriteToString() const {
  CStream stream;
  stream.WriteInt32(DS_HEADER_GRID);
  stream.WriteInt32(m_width);
  stream.WriteInt32(m_height);
  // A grid without cells may still be 2^31 - 1 wide: no column walk then.
  if (m_height > 0)
    for (int32_t x = 0; x < m_width; ++x)
      for (int32_t y = 0; y < m_height; ++y) WriteValue(stream, Cell(x, y));
  return DS_StreamToText(stream);
}

bool CDsGrid::ReadFromString(const char* text, bool legacy) {
  CStream stream;
  DS_TextToStream(stream, text);
  int32_t header = stream.ReadInt32();
  if (header != DS_HEADER_GRID && header != DS_HEADER_GRID_OLD) return false;
  int32_t layout = DsText_Layout(legacy, header == DS_HEADER_GRID_OLD);
  int32_t width = stream.ReadInt32();
  int32_t height = stream.ReadInt32();
  if (!DsGrid_SizeFits(width, height)) return false;
  int64_t cells = int64_t(width) * height;
  // Each cell takes at least 16 bytes in the oldest layout and 4 in the others, so 100 remaining
  // bytes allow 6 or 25 cells. A short text claiming a huge size fails here, before anything is
  // allocated.
  if (cells > DS_BytesLeft(stream) / (layout == DS_LAYOUT_OLDEST ? 16 : 4)) return false;
  // Read aside, so that a damaged text leaves this grid as it was.
  CDsGrid read(width, height);
  if (cells > 0)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t y = 0; y < height; ++y)
        if (!ReadValue(read.Cell(x, y), stream, layout)) return false;
  // The exchange hands the old cells to the local grid, whose destructor releases them. The new
  // block keeps its address, so owner pointers into it remain valid.
  std::swap(m_cells, read.m_cells);
  std::swap(m_width, read.m_width);
  std::swap(m_height, read.m_height);
  return true;
}

void CDsGrid::Mark(uint32_t* bitmap, int32_t bitCount) {
  if (m_cells == nullptr) return;
  for (int64_t i = 0; i < int64_t(m_width) * m_height; ++i) GC_MarkValue(&m_cells[i], bitmap, bitCount);
}

void DsGrid_InstallTable() {
  DsTable_SetHandlers(
      DS_GridTable(), [](void* grid) { delete static_cast<CDsGrid*>(grid); },
      [](void* grid, uint32_t* bitmap, int32_t bitCount) { static_cast<CDsGrid*>(grid)->Mark(bitmap, bitCount); });
}

// Expects a size already accepted by DsGrid_SizeFits; negative dimensions are raised to 0 by the
// constructor. From here on the table holds the grid, and freeing the id deletes it.
int32_t DsGrid_CreateId(int32_t width, int32_t height) {
  DsGrid_InstallTable();
  int32_t id = DsTable_Allocate(DS_GridTable());
  DsTable_Store(DS_GridTable(), id, new CDsGrid(width, height));
  return id;
}

CDsGrid* DsGrid_Get(int32_t id) { return static_cast<CDsGrid*>(DsTable_Get(DS_GridTable(), id)); }
