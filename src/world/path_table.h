// The path table: every path of the running game by index, with its name.
// Slots of the PATH chunk come first; paths made while the game runs are
// appended, and slot numbers are never reused.
#pragma once

#include <cstdint>

#include "world/world_services.h"  // Path_Reset, Path_Init, Path_FreeAll, Path_Load

class CPath;

int32_t Path_Count();
// True when 0 <= index < count and the slot holds a path.
bool Path_Exists(int32_t index);
// The slot's path (possibly null); null for an index outside the table.
CPath* Path_Get(int32_t index);
// The name of an existing path, else "<undefined>".
const char* Path_GetName(int32_t index);
// Index of the first path named exactly so, -1 when none.
int32_t Path_Find(const char* name);
// Appends a slot named "__newpath<index>" holding a new empty path; its index.
int32_t Path_Add();
// Frees an existing path and its name and leaves the slot empty; false when
// the index names no path.
bool Path_Delete(int32_t index);
// A new slot as Path_Add holding a copy of the path; -1 when the index names no path.
int32_t Path_Duplicate(int32_t index);
// Makes target (0..count-1; an empty slot gets a new path) a copy of the
// source path; false when the source names no path, the target lies outside
// the table, or both are the same (reported as a runtime error).
bool Path_Assign(int32_t target, int32_t source);
