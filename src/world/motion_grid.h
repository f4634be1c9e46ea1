// Motion planning: grids of free and forbidden cells searched breadth-first
// for a path, and the linear and potential-field steppers that move an
// instance towards a goal around obstacles (and their path variants, which
// record the steps into a path and leave the instance where it was).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CGameInstance;
class CPath;

constexpr int32_t MP_CELL_FREE = 0;
constexpr int32_t MP_CELL_FORBIDDEN = -1;

class CMotionGrid {
 public:
  CMotionGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth, int32_t cellHeight);
  virtual ~CMotionGrid() = default;

  // Cell (h, v) lies at index h * vcells + v; null outside the grid.
  int32_t* Cell(int32_t h, int32_t v) {
    return h >= 0 && h < m_hcells && v >= 0 && v < m_vcells ? &m_cells[size_t(h) * size_t(m_vcells) + size_t(v)]
                                                             : nullptr;
  }
  void ClearAll();
  // Sets the cells a rectangle of room pixels covers.
  void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value);
  // Forbids the cells the instance's box covers (precise: only the cells
  // whose rectangle the instance touches).
  void AddInstance(CGameInstance* instance, bool precise);
  // Breadth-first search from the start cell to the goal cell; on success
  // the path holds start, the centres of the cells between and goal.
  bool FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal, bool allowDiagonal);
  // The number of cells the last search took from its queue.
  int64_t LastExpanded() const { return m_expanded; }

  int32_t m_left, m_top, m_cellWidth, m_cellHeight, m_hcells, m_vcells;
  std::vector<int32_t> m_cells;

 private:
  // The cell of a point, or false when the point lies outside the grid.
  bool CellOf(int32_t x, int32_t y, int32_t& h, int32_t& v) const;
  void BuildPath(CPath* path, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiagonal);
  int64_t m_expanded = 0;
};

// The grid table: ids are slots; a destroyed grid leaves its slot to the next one made.
// A new grid's id, or -1 (after a runtime error) for non-positive cell sizes,
// negative cell counts or more cells than can be held.
int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight);
// The grid with that id, or null.
CMotionGrid* MPGrid_Get(int32_t id);
void MPGrid_Destroy(int32_t id);
void MPGrid_DeleteAll();
void MPGrid_ClearAll(int32_t id);
void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v);
void MPGrid_AddCell(int32_t id, int32_t h, int32_t v);
// -1 for a bad id or a cell outside the grid.
int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v);
void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void MPGrid_AddInstances(int32_t id, CGameInstance* instance, bool precise);
bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiagonal);
void MPGrid_Draw(int32_t id);
// Copies the cells into a ds_grid of the same size (runtime errors otherwise).
void MPGrid_ToDsGrid(int32_t source, int32_t destination);

// The steppers. object: an object index, an instance id or -3 (all
// instances; checkall then counts non-solid ones too).
bool MP_LinearStep(CGameInstance* instance, int32_t object, bool checkAll, float xgoal, float ygoal, float stepSize);
bool MP_LinearPath(CGameInstance* instance, CPath* path, int32_t object, bool checkAll, float xgoal, float ygoal,
                   float stepSize);
void MP_PotentialSettings(bool onSpot, float maxRotation, float rotationStep, float ahead);
bool MP_PotentialTryDirection(CGameInstance* instance, int32_t object, bool checkAll, float direction,
                              float stepSize);
bool MP_PotentialStep(CGameInstance* instance, int32_t object, bool checkAll, float xgoal, float ygoal,
                      float stepSize);
bool MP_PotentialPath(CGameInstance* instance, CPath* path, int32_t object, bool checkAll, float xgoal, float ygoal,
                      float stepSize, float factor);

// The potential-field settings (for tests).
struct SPotentialSettings {
  float maxRotation = 30, rotationStep = 10, ahead = 3;
  bool onSpot = true;
};
extern SPotentialSettings MP_Potential;

// The direction from the instance to a point, in degrees counter-clockwise
// on a screen whose y grows downward.
float MP_DirectionTo(const CGameInstance* instance, float px, float py);
