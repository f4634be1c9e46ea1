// ds_grid: a two-dimensional table of script values, its cell operations,
// rectangle, disk and grid-to-grid operations and the queries over them.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

// The cell operations: 1 set, 2 add, 3 multiply (any other does nothing).
enum EDsGridOp : int32_t { DSGRID_SET = 1, DSGRID_ADD = 2, DSGRID_MULTIPLY = 3 };

void DsGrid_CellOp(int32_t op, SValue& cell, const SValue& value);

// Whether a grid of that size can exist: both dimensions at least 0 and
// width x height cells within an int32.
bool DsGrid_SizeFits(int64_t width, int64_t height);

class CDsGrid {
 public:
  // Negative dimensions count as 0.
  CDsGrid(int32_t width, int32_t height);
  ~CDsGrid();
  CDsGrid(const CDsGrid&) = delete;
  CDsGrid& operator=(const CDsGrid&) = delete;

  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
  // Cell (x, y), which must be inside.
  SValue& Cell(int32_t x, int32_t y) { return m_cells[x + int64_t(y) * m_width]; }
  const SValue& Cell(int32_t x, int32_t y) const { return m_cells[x + int64_t(y) * m_width]; }

  // Every cell becomes real 0 at the new size (the caller checks DsGrid_SizeFits).
  void SetSize(int32_t width, int32_t height);
  // Keeps the cells that lie inside both sizes; new cells are real 0.
  void Resize(int32_t width, int32_t height);
  // Copies of the source's cells at its size; itself changes nothing.
  void Assign(const CDsGrid& source);
  void Clear(const SValue& value);
  void SetCell(int32_t x, int32_t y, const SValue& value);
  // Inside: the op on the cell; outside: the out-of-bounds line (naming id) and nothing changes.
  void CellOp(int32_t id, int32_t op, int32_t x, int32_t y, const SValue& value);
  void Shuffle();
  // Orders whole rows by the cells of a column (direction 1 ascending, -1
  // descending); a column outside the grid leaves it unchanged.
  void Sort(int32_t column, int32_t direction);
  std::string WriteToString() const;
  // Header 602 (or 601); an unknown header, a size that cannot exist or more
  // cells than the text can hold leave the grid as it was and answer false.
  bool ReadFromString(const char* text, bool legacy);
  void Mark(uint32_t* bitmap, int32_t bitCount);

  // Regions (corners in any order, clipped) and disks (boundary included).
  void RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value);
  void DiskOp(int32_t op, const SValue& value, double xm, double ym, double r);
  void GridRegionOp(int32_t op, const CDsGrid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                    int32_t ypos);

  // Queries write into result; extremes leave it untouched over an empty area.
  // name is the built-in named by the mixed strings and numbers warning.
  void GetSum(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMean(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMax(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskSum(SValue& result, double xm, double ym, double r) const;
  void GetDiskMean(SValue& result, double xm, double ym, double r) const;
  void GetDiskMax(SValue& result, double xm, double ym, double r) const;
  void GetDiskMin(SValue& result, double xm, double ym, double r) const;
  // 1/0, the column or -1, the row or -1 of the first cell equal to value.
  void ValueExists(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const;
  void ValueX(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const;
  void ValueY(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const;
  void ValueDiskExists(SValue& result, const SValue& value, double xm, double ym, double r) const;
  void ValueDiskX(SValue& result, const SValue& value, double xm, double ym, double r) const;
  void ValueDiskY(SValue& result, const SValue& value, double xm, double ym, double r) const;

 private:
  void ReleaseCells();

  SValue* m_cells = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
};

// The grid table (ids per kind; see library/ds_core.h).
void DsGrid_InstallTable();
// A new grid of that size (the caller checks DsGrid_SizeFits) in the first
// free id, as ds_grid_create makes it; also used by the CSV loader.
int32_t DsGrid_CreateId(int32_t width, int32_t height);
CDsGrid* DsGrid_Get(int32_t id);
