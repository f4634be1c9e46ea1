// Rectangles, disks and grid-to-grid operations of ds_grid, and the queries
// over them. Every area is visited column by column (x outer, y inner), so
// the first cell found is the one with the smallest x, then the smallest y.
#include <algorithm>
#include <cmath>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"

namespace {

// An area to visit, with inclusive bounds already clipped to a grid. For a disk the bounds are
// only the enclosing box, and Holds decides cell by cell; for a rectangle xm, ym and r are unused.
struct SZone {
  int32_t x0, y0, x1, y1;
  bool disk;
  double xm, ym, r;
  bool Empty() const { return x0 > x1 || y0 > y1; }
  bool Holds(int32_t x, int32_t y) const {
    if (!disk) return true;
    double dx = x - xm, dy = y - ym;
    // Comparing squares avoids a root and includes the rim: with centre (2, 2) and r 1, cell (3,
    // 2) gives 1 <= 1 and is in, while (3, 3) gives 2 and is out.
    return dx * dx + dy * dy <= r * r;
  }
};

// Accepts corners in either order. On a grid 4 wide, x1 = 5 and x2 = 2 give columns 2 to 3; x1 = 6
// and x2 = 8 give 6 to 3, which Empty() reports as no area.
SZone Rectangle(const CDsGrid& grid, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  return SZone{std::max(std::min(x1, x2), 0), std::max(std::min(y1, y2), 0),
               std::min(std::max(x1, x2), grid.Width() - 1), std::min(std::max(y1, y2), grid.Height() - 1),
               false, 0, 0, 0};
}

// Bounds computed in doubles and clamped before the conversion, so a centre
// or radius far outside the int32 range still clips to the grid.
int32_t Bound(double value, int32_t low, int32_t high) {
  // The negated test is what catches NaN, since every ordered comparison with NaN is false; value
  // <= low would let it through to the integer conversion.
  if (!(value > low)) return low;  // NaN falls here too
  if (value > high) return high;
  return int32_t(value);
}

// Rounds the box outwards, so no cell of the disk is lost, and leaves the exact test to Holds. For
// xm = 2.5 and r = 1 the box spans columns 1 to 4, of which only 2 and 3 can pass.
SZone Disk(const CDsGrid& grid, double xm, double ym, double r) {
  SZone area{Bound(std::floor(xm - r), 0, INT32_MAX), Bound(std::floor(ym - r), 0, INT32_MAX), 0, 0, true, xm, ym, r};
  // The lower clamp is -1 here, not 0, so a disk wholly left of or above the grid ends before it
  // starts and counts as empty. A NaN centre or radius ends up the same way.
  area.x1 = std::min(grid.Width() - 1, Bound(std::ceil(xm + r), -1, INT32_MAX));
  area.y1 = std::min(grid.Height() - 1, Bound(std::ceil(ym + r), -1, INT32_MAX));
  return area;
}

// Calls visit(x, y, cell) for every cell of the area in visiting order until it answers false.
template <typename Grid, typename Visit>
void ForEach(Grid& grid, const SZone& area, Visit visit) {
  if (area.Empty()) return;
  for (int32_t x = area.x0; x <= area.x1; ++x)
    for (int32_t y = area.y0; y <= area.y1; ++y)
      if (area.Holds(x, y) && !visit(x, y, grid.Cell(x, y))) return;
}

// An area without cells still writes 0. With realsOnly false each cell goes through Arg_GetReal,
// so other kinds are converted or reported there; with true they are passed over.
void Sum(const CDsGrid& grid, const SZone& area, SValue& result, bool realsOnly) {
  double sum = 0;
  ForEach(grid, area, [&](int32_t, int32_t, const SValue& cell) {
    if (!realsOnly)
      sum += Arg_GetReal(&cell, 0);
    else if (SValue_Kind(cell) == VALUE_REAL)
      sum += cell.val;
    return true;
  });
  SValue_SetReal(result, sum);
}

// Cells that are not real add to neither the sum nor the count: 2, 4 and a string average to 3,
// not 2.
void Mean(const CDsGrid& grid, const SZone& area, SValue& result) {
  double sum = 0;
  int64_t count = 0;
  ForEach(grid, area, [&](int32_t, int32_t, const SValue& cell) {
    if (SValue_Kind(cell) == VALUE_REAL) {
      sum += cell.val;
      ++count;
    }
    return true;
  });
  // The check avoids dividing by zero when the area is empty or holds no reals; the answer is then
  // 0.
  SValue_SetReal(result, count > 0 ? sum / double(count) : 0.0);
}

// Keeps a pointer to the best cell so far and copies the value out once, after the walk. The
// pointer stays good because nothing writes to the grid in between.
void Extreme(const CDsGrid& grid, const SZone& area, SValue& result, bool largest, const char* name) {
  const SValue* best = nullptr;
  bool mixed = false;
  bool checks = Run_ChecksFlag != 0;
  double epsilon = DS_GetPrecision();
  ForEach(grid, area, [&](int32_t, int32_t, const SValue& cell) {
    if (best == nullptr) {
      best = &cell;
      return true;
    }
    // Only remembers that strings met non-strings, so the warning is printed once per call rather
    // than once per cell.
    if (checks && ((SValue_Kind(*best) == VALUE_STRING) != (SValue_Kind(cell) == VALUE_STRING))) mixed = true;
    int32_t order = DS_CompareValues(best, &cell, epsilon);
    // The comparison is strict, so among equal values the first one visited stays.
    if (largest ? order < 0 : order > 0) best = &cell;
    return true;
  });
  if (mixed)
    DebugConsole->Output("Warning:: %s called on grid with mix of strings and numerical values\n", name);
  // With no cell visited, result keeps what the caller had put there.
  if (best != nullptr) DS_Store(result, *best);
}

enum class EFound { Exists, Column, Row };

// Stops at the first cell equal to value within the current precision and answers 1, its column or
// its row, as what asks.
void Search(const CDsGrid& grid, const SZone& area, SValue& result, const SValue& value, EFound what) {
  // Column and row 0 are real positions, so a failed search for them answers -1, while Exists
  // answers 0.
  double found = what == EFound::Exists ? 0 : -1;
  double epsilon = DS_GetPrecision();
  ForEach(grid, area, [&](int32_t x, int32_t y, const SValue& cell) {
    if (DS_CompareValues(&cell, &value, epsilon) != 0) return true;
    found = what == EFound::Exists ? 1 : what == EFound::Column ? x : y;
    return false;
  });
  SValue_SetReal(result, found);
}

}  // namespace

// The visitor gets a writable reference to each cell, so DsGrid_CellOp changes the grid in place;
// op selects what it does.
void CDsGrid::RegionOp(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) {
  ForEach(*this, Rectangle(*this, x1, y1, x2, y2), [&](int32_t, int32_t, SValue& cell) {
    DsGrid_CellOp(op, cell, value);
    return true;
  });
}

void CDsGrid::DiskOp(int32_t op, const SValue& value, double xm, double ym, double r) {
  ForEach(*this, Disk(*this, xm, ym, r), [&](int32_t, int32_t, SValue& cell) {
    DsGrid_CellOp(op, cell, value);
    return true;
  });
}

// Applies op to cells of this grid with the matching source cells as operands. The position (xpos,
// ypos) receives the corner of the rectangle after clipping to the source: with x1 = -2 and xpos =
// 5, source column 0 lands in column 5.
void CDsGrid::GridRegionOp(int32_t op, const CDsGrid& source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t xpos, int32_t ypos) {
  SZone area = Rectangle(source, x1, y1, x2, y2);
  if (area.Empty()) return;
  // Offsets from source to destination, in 64 bits so that no position overflows.
  int64_t dx = int64_t(xpos) - area.x0, dy = int64_t(ypos) - area.y0;
  int64_t sx0 = area.x0, sy0 = area.y0, sx1 = area.x1, sy1 = area.y1;
  // Drops source cells whose destination would fall off this grid. With width 4, source columns 0
  // to 3 and xpos = -1, dx is -1, so columns 1 to 3 remain and land in 0 to 2.
  sx0 = std::max(sx0, -dx);
  sy0 = std::max(sy0, -dy);
  sx1 = std::min(sx1, int64_t(m_width) - 1 - dx);
  sy1 = std::min(sy1, int64_t(m_height) - 1 - dy);
  if (sx0 > sx1 || sy0 > sy1) return;
  // Walking away from the direction of the move reads every source cell
  // before a write reaches it when both grids are one.
  bool xDown = xpos > area.x0, yDown = ypos > area.y0;
  // Moving columns 0 to 2 one step right within one grid visits 2, 1, 0; going upwards would
  // overwrite column 1 before it was read.
  for (int64_t i = 0; i <= sx1 - sx0; ++i) {
    int64_t sx = xDown ? sx1 - i : sx0 + i;
    for (int64_t j = 0; j <= sy1 - sy0; ++j) {
      int64_t sy = yDown ? sy1 - j : sy0 + j;
      DsGrid_CellOp(op, Cell(int32_t(sx + dx), int32_t(sy + dy)), source.Cell(int32_t(sx), int32_t(sy)));
    }
  }
}

void CDsGrid::GetSum(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Sum(*this, Rectangle(*this, x1, y1, x2, y2), result, false);
}
void CDsGrid::GetMean(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Mean(*this, Rectangle(*this, x1, y1, x2, y2), result);
}
void CDsGrid::GetMax(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(*this, Rectangle(*this, x1, y1, x2, y2), result, true, "ds_grid_get_max");
}
void CDsGrid::GetMin(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(*this, Rectangle(*this, x1, y1, x2, y2), result, false, "ds_grid_get_min");
}
// Passes realsOnly as true, where GetSum passes false, so a string cell inside a disk is skipped.
void CDsGrid::GetDiskSum(SValue& result, double xm, double ym, double r) const {
  Sum(*this, Disk(*this, xm, ym, r), result, true);
}
void CDsGrid::GetDiskMean(SValue& result, double xm, double ym, double r) const {
  Mean(*this, Disk(*this, xm, ym, r), result);
}
void CDsGrid::GetDiskMax(SValue& result, double xm, double ym, double r) const {
  Extreme(*this, Disk(*this, xm, ym, r), result, true, "ds_grid_get_disk_max");
}
void CDsGrid::GetDiskMin(SValue& result, double xm, double ym, double r) const {
  Extreme(*this, Disk(*this, xm, ym, r), result, false, "ds_grid_get_disk_min");
}

// The six searches below differ only in the area and in the EFound they pass, so a change to
// matching belongs in Search.
void CDsGrid::ValueExists(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const {
  Search(*this, Rectangle(*this, x1, y1, x2, y2), result, value, EFound::Exists);
}
void CDsGrid::ValueX(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const {
  Search(*this, Rectangle(*this, x1, y1, x2, y2), result, value, EFound::Column);
}
void CDsGrid::ValueY(SValue& result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const SValue& value) const {
  Search(*this, Rectangle(*this, x1, y1, x2, y2), result, value, EFound::Row);
}
void CDsGrid::ValueDiskExists(SValue& result, const SValue& value, double xm, double ym, double r) const {
  Search(*this, Disk(*this, xm, ym, r), result, value, EFound::Exists);
}
void CDsGrid::ValueDiskX(SValue& result, const SValue& value, double xm, double ym, double r) const {
  Search(*this, Disk(*this, xm, ym, r), result, value, EFound::Column);
}
void CDsGrid::ValueDiskY(SValue& result, const SValue& value, double xm, double ym, double r) const {
  Search(*this, Disk(*this, xm, ym, r), result, value, EFound::Row);
}
