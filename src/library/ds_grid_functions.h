// Built-in handlers of ds_grid: cells, whole grids, regions, disks and their queries.
#pragma once

#include "foundation/builtins.h"

// In each of these handlers the answer goes out through result, and args holds argc values. A
// script may pass fewer arguments than a handler indexes, so a handler reading fixed positions has
// to run DS_ARGS first, which fills the missing ones with undefined.
void F_DS_Grid_Create(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Destroy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Copy(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Resize(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Width(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Height(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Clear(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// Cell coordinates are zero-based: a grid of width 4 has columns 0 to 3, the range the area code
// clips to.
void F_DS_Grid_Set(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Set_Release(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Set_Pre(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Set_Post(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Release(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Add(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Multiply(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Shuffle(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Write(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Read(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Sort(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid::RegionOp takes the two corners in either order and ignores whatever part of the
// rectangle lies off the grid.
void F_DS_Grid_Set_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Add_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Multiply_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid::DiskOp expects the value ahead of the centre and radius, whereas RegionOp expects it
// after the corners, so the two argument orders must not be mixed up.
void F_DS_Grid_Set_Disk(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Add_Disk(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Multiply_Disk(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid::GridRegionOp runs on the destination and takes the source as a parameter; both may be
// the same grid.
void F_DS_Grid_Set_Grid_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Add_Grid_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Multiply_Grid_Region(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid::GetSum converts each cell with Arg_GetReal, while the mean counts only cells whose kind
// is already real, so sum divided by cell count need not equal the mean.
void F_DS_Grid_Get_Sum(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid::GetMax and GetMin do not write result when the area holds no cell, so a default has to
// be in place before the call.
void F_DS_Grid_Get_Max(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Min(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Mean(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// Unlike the rectangle sum, CDsGrid::GetDiskSum skips cells that are not of real kind instead of
// converting them.
void F_DS_Grid_Get_Disk_Sum(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Disk_Max(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Disk_Min(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Get_Disk_Mean(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Value_Exists(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// The column and row queries each run a separate search. They name the same cell only while the
// grid and the comparison precision stay unchanged between the two calls.
void F_DS_Grid_Value_X(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Value_Y(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
// CDsGrid's disk searches also take the value before the centre, and use the same cell order as
// the rectangle ones.
void F_DS_Grid_Value_Disk_Exists(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Value_Disk_X(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_DS_Grid_Value_Disk_Y(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
