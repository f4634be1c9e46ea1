/*
 * Translates script calls on grids into CDsGrid operations. A handler usually resolves argument 0
 * to a grid, reports a missing one and stops, then converts the remaining arguments and passes
 * them on. Families with the same argument layout share one helper, which receives the operation
 * code or a member function pointer, so the built-ins themselves differ only in that choice.
 * Single-cell access also checks the bounds here, since SetCell and Cell index the block without a
 * test.
 */
#include "library/ds_grid_functions.h"

#include "foundation/args.h"
#include "foundation/console.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"
#include "library/ds_handler.h"

namespace {

// Reports a missing grid itself, so callers only have to stop on null and must not report again.
CDsGrid* GridArg(SValue* args, int index) {
  CDsGrid* grid = DsGrid_Get(Arg_GetInt32(args, index));
  if (grid == nullptr) DS_ReportMissing();
  return grid;
}

// The checked cell access: x >= 0, y >= 0, x < width, y < height, else the
// out-of-bounds line (the getter's says "writing" too) and false.
bool CellInside(const CDsGrid& grid, int32_t id, int32_t x, int32_t y) {
  if (grid.Inside(x, y)) return true;
  DebugConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, grid.Width(),
                       grid.Height());
  return false;
}

// Looks the grid up directly instead of through GridArg because CellOp needs the id for its
// out-of-bounds line. The bounds check is left to CellOp.
void CellOpHandler(int32_t op, SValue* args) {
  int32_t id = Arg_GetInt32(args, 0);
  CDsGrid* grid = DsGrid_Get(id);
  if (grid == nullptr) {
    DS_ReportMissing();
    return;
  }
  grid->CellOp(id, op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), args[3]);
}

// Arguments 1 to 4 are the two corners as x1, y1, x2, y2, and argument 5 is the value.
void RegionHandler(int32_t op, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  grid->RegionOp(op, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                 args[5]);
}

// Scripts pass centre x, centre y, radius and then the value, while DiskOp wants the value first;
// hence args[4] ahead of 1 to 3. The three numbers stay real, so a centre or radius may be
// fractional.
void DiskHandler(int32_t op, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  grid->DiskOp(op, args[4], Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
}

// The destination is argument 0 and the source argument 1. The destination is resolved first, so
// two missing grids give one report. Arguments 2 to 5 are the source rectangle, 6 and 7 the target
// position.
void GridRegionHandler(int32_t op, SValue* args) {
  CDsGrid* destination = GridArg(args, 0);
  if (destination == nullptr) return;
  CDsGrid* source = GridArg(args, 1);
  if (source == nullptr) return;
  destination->GridRegionOp(op, *source, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                            Arg_GetInt32(args, 5), Arg_GetInt32(args, 6), Arg_GetInt32(args, 7));
}

using TRectQuery = void (CDsGrid::*)(SValue&, int32_t, int32_t, int32_t, int32_t) const;
using TDiskQuery = void (CDsGrid::*)(SValue&, double, double, double) const;
using TRectSearch = void (CDsGrid::*)(SValue&, int32_t, int32_t, int32_t, int32_t, const SValue&) const;
using TDiskSearch = void (CDsGrid::*)(SValue&, const SValue&, double, double, double) const;

// With a missing grid the result is left as it came in. Otherwise the query chosen by the built-in
// writes it.
void RectQuery(TRectQuery query, SValue& result, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  (grid->*query)(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4));
  // Only the bits covered by KIND_MASK stay in the kind, so extra flag bits do not travel to the
  // script with the result.
  result.kind &= KIND_MASK;
}

void DiskQuery(TDiskQuery query, SValue& result, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  (grid->*query)(result, Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
  result.kind &= KIND_MASK;
}

// Needs no masking of the kind, unlike RectQuery: a search yields 1 or 0, a column, a row or -1,
// not a cell's value.
void RectSearch(TRectSearch search, SValue& result, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  (grid->*search)(result, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), Arg_GetInt32(args, 4),
                  args[5]);
}

// As in DiskHandler, the value is the last script argument but the first one of the search after
// the result.
void DiskSearch(TDiskSearch search, SValue& result, SValue* args) {
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  (grid->*search)(result, args[4], Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3));
}

}  // namespace

// ---- whole grids ----

VANTOR_BUILTIN(F_DS_Grid_Create) {
  DS_ARGS(2);
  int32_t width = Arg_GetInt32(args, 0), height = Arg_GetInt32(args, 1);
  // A negative dimension makes a grid without cells in that direction.
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  // DsGrid_CreateId relies on this check. 50000 x 50000 is 2500000000 cells, more than an int32
  // can count, so the script gets -1 and no id is used up.
  if (!DsGrid_SizeFits(width, height)) {
    Error_ShowRuntime("Error: Can not create a grid of that many cells\n", false);
    DS_SetResultReal(result, -1);
    return;
  }
  DS_SetResultReal(result, DsGrid_CreateId(width, height));
}

// Freeing the id also deletes the grid, through the callback set by DsGrid_InstallTable. An id
// that cannot be freed is reported as missing.
VANTOR_BUILTIN(F_DS_Grid_Destroy) {
  DS_ARGS(1);
  if (!DsTable_Free(DS_GridTable(), Arg_GetInt32(args, 0))) DS_ReportMissing();
}

VANTOR_BUILTIN(F_DS_Grid_Copy) {
  DS_ARGS(2);
  CDsGrid* destination = GridArg(args, 0);
  if (destination == nullptr) return;
  // The destination keeps its id but takes on the source's size and cells. Naming the same grid
  // twice changes nothing.
  if (CDsGrid* source = GridArg(args, 1)) destination->Assign(*source);
}

VANTOR_BUILTIN(F_DS_Grid_Resize) {
  DS_ARGS(3);
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  int32_t width = Arg_GetInt32(args, 1), height = Arg_GetInt32(args, 2);
  // Stricter than creation: ds_grid_create accepts a dimension of 0, but a resize to 0 or less is
  // refused and the grid keeps its cells.
  if (width < 1 || height < 1) {
    Error_ShowRuntime("Error: Can not resize a grid with a dimension of <=0\n", true);
    return;
  }
  if (!DsGrid_SizeFits(width, height)) {
    Error_ShowRuntime("Error: Can not resize a grid to that many cells\n", false);
    return;
  }
  grid->Resize(width, height);
}

VANTOR_BUILTIN(F_DS_Grid_Width) {
  DS_ARGS(1);
  // Written before the lookup, so a missing grid still answers 0 after its report.
  DS_SetResultReal(result, 0);
  if (CDsGrid* grid = GridArg(args, 0)) DS_SetResultReal(result, grid->Width());
}

VANTOR_BUILTIN(F_DS_Grid_Height) {
  DS_ARGS(1);
  DS_SetResultReal(result, 0);
  if (CDsGrid* grid = GridArg(args, 0)) DS_SetResultReal(result, grid->Height());
}

VANTOR_BUILTIN(F_DS_Grid_Clear) {
  DS_ARGS(2);
  if (CDsGrid* grid = GridArg(args, 0)) grid->Clear(args[1]);
}

VANTOR_BUILTIN(F_DS_Grid_Shuffle) {
  DS_ARGS(1);
  if (CDsGrid* grid = GridArg(args, 0)) grid->Shuffle();
}

VANTOR_BUILTIN(F_DS_Grid_Write) {
  DS_ARGS(1);
  // The temporary string lives until the end of the statement, long enough for its c_str() to be
  // used by the call.
  if (CDsGrid* grid = GridArg(args, 0)) DS_SetResultString(result, grid->WriteToString().c_str());
}

VANTOR_BUILTIN(F_DS_Grid_Read) {
  DS_ARGS(2);
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  // legacy: exactly three arguments and the third above 0.
  bool legacy = argc == 3 && Arg_GetInt32(args, 2) > 0;
  // The answer is not passed on: a text that cannot be read leaves the grid as it was, and the
  // script gets no result that says so.
  grid->ReadFromString(Arg_GetString(args, 1), legacy);
}

VANTOR_BUILTIN(F_DS_Grid_Sort) {
  DS_ARGS(3);
  CDsGrid* grid = GridArg(args, 0);
  if (grid == nullptr) return;
  int32_t column = Arg_GetInt32(args, 1);
  // A true third argument means ascending. Sort multiplies the comparison by this 1 or -1.
  grid->Sort(column, Arg_GetBool(args, 2) ? 1 : -1);
}

// ---- single cells ----

namespace {

// The grid of argument 0 and the cell at arguments 1 and 2: a missing grid
// is reported (grid null), a cell outside it too (inside false).
struct SCellArg {
  CDsGrid* grid = nullptr;
  int32_t x = 0, y = 0;
  // True only when grid is set too, so a handler may test this field alone before using grid, x
  // and y.
  bool inside = false;
};

// For a missing grid x and y stay 0 and no bounds line is printed, so a bad call gives one
// message, not two.
SCellArg CellArg(SValue* args) {
  SCellArg c;
  const int32_t id = Arg_GetInt32(args, 0);
  c.grid = DsGrid_Get(id);
  if (c.grid == nullptr) {
    DS_ReportMissing();
    return c;
  }
  c.x = Arg_GetInt32(args, 1);
  c.y = Arg_GetInt32(args, 2);
  c.inside = CellInside(*c.grid, id, c.x, c.y);
  return c;
}

}  // namespace

VANTOR_BUILTIN(F_DS_Grid_Set) {
  DS_ARGS(4);
  SCellArg c = CellArg(args);
  if (c.inside) c.grid->SetCell(c.x, c.y, args[3]);
}

// Release mode: no message, but a missing grid or a cell outside it still
// changes nothing.
VANTOR_BUILTIN(F_DS_Grid_Set_Release) {
  DS_ARGS(4);
  CDsGrid* grid = DsGrid_Get(Arg_GetInt32(args, 0));
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (grid != nullptr && grid->Inside(x, y)) grid->SetCell(x, y, args[3]);
}

// Yields the value just stored; ds_grid_set_post yields the one it replaced. With 3 in the cell
// and 7 passed in, this returns 7 and the other returns 3.
VANTOR_BUILTIN(F_DS_Grid_Set_Pre) {
  DS_ARGS(4);
  SCellArg c = CellArg(args);
  if (!c.inside) return;
  c.grid->SetCell(c.x, c.y, args[3]);
  DS_SetResultValue(result, args[3]);
}

VANTOR_BUILTIN(F_DS_Grid_Set_Post) {
  DS_ARGS(4);
  SCellArg c = CellArg(args);
  if (!c.inside) return;
  // The old value must be taken before SetCell overwrites it.
  DS_SetResultValue(result, c.grid->Cell(c.x, c.y));
  c.grid->SetCell(c.x, c.y, args[3]);
}

VANTOR_BUILTIN(F_DS_Grid_Get) {
  DS_ARGS(3);
  SCellArg c = CellArg(args);
  // A cell outside the grid gives undefined after its message. A missing grid is only reported,
  // and the result is not written.
  if (c.grid != nullptr) DS_SetResultValueOrUndefined(result, c.inside ? &c.grid->Cell(c.x, c.y) : nullptr);
}

// Quiet counterpart of F_DS_Grid_Get: a missing grid and a cell outside it both end in undefined.
VANTOR_BUILTIN(F_DS_Grid_Get_Release) {
  DS_ARGS(3);
  CDsGrid* grid = DsGrid_Get(Arg_GetInt32(args, 0));
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2);
  if (grid != nullptr && grid->Inside(x, y))
    DS_SetResultValue(result, grid->Cell(x, y));
  else
    DS_SetResultUndefined(result);
}

// Follows the rules of DsGrid_CellOp, so adding text to text joins and adding a number to text
// replaces it.
VANTOR_BUILTIN(F_DS_Grid_Add) {
  DS_ARGS(4);
  CellOpHandler(DSGRID_ADD, args);
}

VANTOR_BUILTIN(F_DS_Grid_Multiply) {
  DS_ARGS(4);
  CellOpHandler(DSGRID_MULTIPLY, args);
}

// ---- regions, disks and grid-to-grid ----

VANTOR_BUILTIN(F_DS_Grid_Set_Region) {
  DS_ARGS(6);
  RegionHandler(DSGRID_SET, args);
}
VANTOR_BUILTIN(F_DS_Grid_Add_Region) {
  DS_ARGS(6);
  RegionHandler(DSGRID_ADD, args);
}
VANTOR_BUILTIN(F_DS_Grid_Multiply_Region) {
  DS_ARGS(6);
  RegionHandler(DSGRID_MULTIPLY, args);
}
VANTOR_BUILTIN(F_DS_Grid_Set_Disk) {
  DS_ARGS(5);
  DiskHandler(DSGRID_SET, args);
}
VANTOR_BUILTIN(F_DS_Grid_Add_Disk) {
  DS_ARGS(5);
  DiskHandler(DSGRID_ADD, args);
}
VANTOR_BUILTIN(F_DS_Grid_Multiply_Disk) {
  DS_ARGS(5);
  DiskHandler(DSGRID_MULTIPLY, args);
}
VANTOR_BUILTIN(F_DS_Grid_Set_Grid_Region) {
  DS_ARGS(8);
  GridRegionHandler(DSGRID_SET, args);
}
VANTOR_BUILTIN(F_DS_Grid_Add_Grid_Region) {
  DS_ARGS(8);
  GridRegionHandler(DSGRID_ADD, args);
}
VANTOR_BUILTIN(F_DS_Grid_Multiply_Grid_Region) {
  DS_ARGS(8);
  GridRegionHandler(DSGRID_MULTIPLY, args);
}

// ---- queries ----

VANTOR_BUILTIN(F_DS_Grid_Get_Sum) {
  DS_ARGS(5);
  RectQuery(&CDsGrid::GetSum, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Max) {
  DS_ARGS(5);
  // Over an empty area the extremes write nothing, so the result keeps what it held on entry,
  // apart from the masked kind.
  RectQuery(&CDsGrid::GetMax, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Min) {
  DS_ARGS(5);
  RectQuery(&CDsGrid::GetMin, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Mean) {
  DS_ARGS(5);
  RectQuery(&CDsGrid::GetMean, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Disk_Sum) {
  DS_ARGS(4);
  DiskQuery(&CDsGrid::GetDiskSum, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Disk_Max) {
  DS_ARGS(4);
  DiskQuery(&CDsGrid::GetDiskMax, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Disk_Min) {
  DS_ARGS(4);
  DiskQuery(&CDsGrid::GetDiskMin, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Get_Disk_Mean) {
  DS_ARGS(4);
  DiskQuery(&CDsGrid::GetDiskMean, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_Exists) {
  DS_ARGS(6);
  RectSearch(&CDsGrid::ValueExists, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_X) {
  DS_ARGS(6);
  // Gives the column of the first equal cell or -1. Column 0 is a valid hit, so scripts must
  // compare with -1 and not test for truth.
  RectSearch(&CDsGrid::ValueX, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_Y) {
  DS_ARGS(6);
  RectSearch(&CDsGrid::ValueY, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_Disk_Exists) {
  DS_ARGS(5);
  DiskSearch(&CDsGrid::ValueDiskExists, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_Disk_X) {
  DS_ARGS(5);
  DiskSearch(&CDsGrid::ValueDiskX, result, args);
}
VANTOR_BUILTIN(F_DS_Grid_Value_Disk_Y) {
  DS_ARGS(5);
  DiskSearch(&CDsGrid::ValueDiskY, result, args);
}
