/*
 * Keeps motion grids in a table addressed by id, finds paths through them, and steers instances
 * towards a goal. The MPGrid functions look up a grid and pass the work to CMotionGrid. Its cells
 * double as distance marks during a search: FindPath numbers them outward from the start,
 * BuildPath follows the numbers back from the goal, and the marks are wiped afterwards. The
 * steppers move an instance once PlaceIsFree accepts the new place. The path planners repeat those
 * steps on the real instance, record its positions in a CPath, then put the instance back.
 */
#include "world/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/console.h"
#include "library/ds_grid.h"
#include "rendering/rendering_services.h"
#include "world/collision_queries.h"
#include "world/instance.h"
#include "world/path.h"

// One set of settings for every instance: written by MP_PotentialSettings, read by the potential
// steppers.
SPotentialSettings MP_Potential;

namespace {

// Owns the grids. The index is the id given to scripts, and a destroyed grid leaves a null slot so
// that the other ids keep their meaning.
std::vector<CMotionGrid*> Grids;

// The cells taken by the running search, in the order they were reached.
// It survives between searches, so repeated searches allocate nothing.
std::vector<int32_t> SearchQueue;

// Largest cell count a grid may hold (the cell array is indexed by i32).
constexpr int64_t kMaxGridCells = std::numeric_limits<int32_t>::max() / 2;

}  // namespace

// Cells lie column by column: cell (h, v) is at h * vcells + v. The constructor checks nothing;
// MPGrid_Create refuses bad sizes beforehand, and the cell sizes must not be 0 because they are
// divisors later.
CMotionGrid::CMotionGrid(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                         int32_t cellHeight)
    : m_left(left),
      m_top(top),
      m_cellWidth(cellWidth),
      m_cellHeight(cellHeight),
      m_hcells(hcells),
      m_vcells(vcells),
      m_cells(size_t(hcells) * size_t(vcells), MP_CELL_FREE) {}

void CMotionGrid::ClearAll() { std::fill(m_cells.begin(), m_cells.end(), MP_CELL_FREE); }

void CMotionGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
  // Truncating divisions: a rectangle reaching a little left of the grid
  // still starts in column 0.
  int32_t h1 = std::max<int32_t>(int32_t((int64_t(std::min(x1, x2)) - m_left) / m_cellWidth), 0);
  int32_t h2 = std::min<int32_t>(int32_t((int64_t(std::max(x1, x2)) - m_left) / m_cellWidth), m_hcells - 1);
  int32_t v1 = std::max<int32_t>(int32_t((int64_t(std::min(y1, y2)) - m_top) / m_cellHeight), 0);
  int32_t v2 = std::min<int32_t>(int32_t((int64_t(std::max(y1, y2)) - m_top) / m_cellHeight), m_vcells - 1);
  // Clamping leaves an empty range when the rectangle lies beyond the grid or the grid has no
  // cells, so Cell is only asked for cells inside.
  if (h2 < h1 || v2 < v1) return;
  for (int32_t h = h1; h <= h2; ++h)
    for (int32_t v = v1; v <= v2; ++v) *Cell(h, v) = value;
}

// Forbids the cells the instance's box touches, or with precise only those its collision test also
// hits. It only ever adds forbidden cells. With left 0 and cells 32 wide, a box from 40 to 70
// covers columns 1 and 2. A box outside the grid gives an empty range and the loops do not run.
void CMotionGrid::AddInstance(CGameInstance* instance, bool precise) {
  if (!instance) return;
  if (instance->m_bboxDirty) Compute_BoundingBox(instance, true);
  const SInstanceBox& box = instance->m_bbox;
  int32_t h1 = std::max<int32_t>(int32_t((int64_t(box.left) - m_left) / m_cellWidth), 0);
  int32_t h2 = std::min<int32_t>(int32_t((int64_t(box.right) - m_left) / m_cellWidth), m_hcells - 1);
  int32_t v1 = std::max<int32_t>(int32_t((int64_t(box.top) - m_top) / m_cellHeight), 0);
  int32_t v2 = std::min<int32_t>(int32_t((int64_t(box.bottom) - m_top) / m_cellHeight), m_vcells - 1);
  for (int32_t h = h1; h <= h2; ++h) {
    for (int32_t v = v1; v <= v2; ++v) {
      int32_t* cell = Cell(h, v);
      if (!precise) {
        *cell = MP_CELL_FORBIDDEN;
        continue;
      }
      // Already taken, so the costlier collision test would change nothing.
      if (*cell == MP_CELL_FORBIDDEN) continue;
      float x1 = float(m_left + h * m_cellWidth), y1 = float(m_top + v * m_cellHeight);
      // The far edge is the cell's last unit, one short of the next cell: with left 0 and width
      // 16, column 2 spans 32 to 47. Without the -1 an instance in the neighbouring cell could
      // count as touching this one.
      float x2 = float(m_left - 1 + (h + 1) * m_cellWidth), y2 = float(m_top - 1 + (v + 1) * m_cellHeight);
      if (instance->CollisionRectangle(true, x1, y1, x2, y2)) *cell = MP_CELL_FORBIDDEN;
    }
  }
}

// The right and bottom bounds are exclusive. Points outside are refused before dividing, since
// truncation would put a point just left of the grid into column 0. The sums are in 64 bits
// because the grid's far edge may exceed an i32.
bool CMotionGrid::CellOf(int32_t x, int32_t y, int32_t& h, int32_t& v) const {
  if (int64_t(x) < m_left || int64_t(x) >= int64_t(m_left) + int64_t(m_hcells) * m_cellWidth) return false;
  if (int64_t(y) < m_top || int64_t(y) >= int64_t(m_top) + int64_t(m_vcells) * m_cellHeight) return false;
  h = int32_t((int64_t(x) - m_left) / m_cellWidth);
  v = int32_t((int64_t(y) - m_top) / m_cellHeight);
  return true;
}

// A breadth-first search: cells are taken in order of distance, so the first time the goal is
// taken its number is the smallest. Diagonal and straight steps both count as one. It returns
// false, with the path untouched, if either end is outside the grid or blocked, or if no route
// exists.
bool CMotionGrid::FindPath(CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                           bool allowDiagonal) {
  m_expanded = 0;
  if (!path) return false;
  SearchQueue.clear();
  int32_t hs, vs, hg, vg;
  // A negative cell is blocked. Nothing has been marked yet, so returning here leaves no marks
  // behind.
  if (!CellOf(xstart, ystart, hs, vs) || *Cell(hs, vs) < 0) return false;
  if (!CellOf(xgoal, ygoal, hg, vg) || *Cell(hg, vg) < 0) return false;

  int32_t* cells = m_cells.data();
  const int32_t stride = m_vcells;  // one column
  const int32_t start = hs * stride + vs, goal = hg * stride + vg;
  // Marks start at 1, because 0 means free and not reached; the start would otherwise be entered
  // again.
  cells[start] = 1;
  SearchQueue.push_back(start);
  bool found = false;
  // Indexed rather than iterated, because the loop body appends to the vector and may move its
  // storage.
  for (size_t head = 0; head < SearchQueue.size(); ++head) {
    const int32_t c = SearchQueue[head];
    ++m_expanded;
    if (c == goal) {
      found = true;
      break;
    }
    // Turns the index back into column and row: with 5 rows, cell 13 is column 2, row 3.
    // Neighbours get a mark one higher than this cell's.
    const int32_t h = c / stride, v = c - h * stride, next = cells[c] + 1;
    // Whether each neighbour is free and not yet reached, read before any is set.
    const bool hasLeft = h > 0, hasRight = h < m_hcells - 1, hasUp = v > 0, hasDown = v < m_vcells - 1;
    const bool left = hasLeft && cells[c - stride] == 0;
    const bool right = hasRight && cells[c + stride] == 0;
    const bool up = hasUp && cells[c - 1] == 0;
    const bool down = hasDown && cells[c + 1] == 0;
    // Marking on reaching, not on taking, keeps a cell from entering the queue twice.
    auto reach = [&](int32_t cell) {
      cells[cell] = next;
      SearchQueue.push_back(cell);
    };
    if (left) reach(c - stride);
    if (right) reach(c + stride);
    if (up) reach(c - 1);
    if (down) reach(c + 1);
    if (allowDiagonal) {
      // A diagonal needs both straight neighbours beside it to have been free and unreached, so a
      // step never squeezes past a blocked corner here. Their being true also proves the diagonal
      // index is inside the grid.
      if (left && down && cells[c - stride + 1] == 0) reach(c - stride + 1);
      if (left && up && cells[c - stride - 1] == 0) reach(c - stride - 1);
      if (right && down && cells[c + stride + 1] == 0) reach(c + stride + 1);
      if (right && up && cells[c + stride - 1] == 0) reach(c + stride - 1);
    }
  }
  // Must come before the marks are wiped, since BuildPath reads them.
  if (found) BuildPath(path, goal, xstart, ystart, xgoal, ygoal, allowDiagonal);
  // Every reached cell goes back to free; forbidden cells were never reached.
  for (int32_t cell : SearchQueue) cells[cell] = MP_CELL_FREE;
  return found;
}

// Builds the path backwards, from goal to start, and reverses it at the end. The two ends use the
// exact coordinates asked for; the cells between them give their centres. If start and goal share
// a cell, the path is just those two points.
void CMotionGrid::BuildPath(CPath* path, int32_t goal, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                            bool allowDiagonal) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(float(xgoal), float(ygoal), 100);
  const int32_t stride = m_vcells;
  int32_t c = goal;
  // Each round goes to a neighbour whose mark is one lower. A goal marked 4 leads through cells
  // marked 3 and 2, whose centres are added, and stops at 1.
  while (m_cells[size_t(c)] > 1) {
    const int32_t h = c / stride, v = c - h * stride, want = m_cells[size_t(c)] - 1;
    // The order settles ties between equally short ways: straight steps come before diagonal ones,
    // so the break below can skip all diagonals at once.
    const struct {
      int32_t dh, dv;
      bool diagonal;
    } order[] = {{-1, 0, false}, {1, 0, false}, {0, -1, false}, {0, 1, false},
                 {-1, 1, true},  {1, 1, true},  {-1, -1, true}, {1, -1, true}};
    int32_t step = -1;
    for (const auto& o : order) {
      if (o.diagonal && !allowDiagonal) break;
      const int32_t* cell = Cell(h + o.dh, v + o.dv);
      if (cell && *cell == want) {
        step = (h + o.dh) * stride + v + o.dv;
        break;
      }
    }
    if (step < 0) break;  // cannot happen: every reached cell has a parent one closer
    c = step;
    if (m_cells[size_t(c)] == 1) break;  // the start cell
    const int32_t ch = c / stride, cv = c - ch * stride;
    // The cell's centre, with the half size truncated: left 0, width 32 and column 2 give x 80.
    path->AddPoint(float(m_left + m_cellWidth / 2 + ch * m_cellWidth), float(m_top + m_cellHeight / 2 + cv * m_cellHeight),
                   100);
  }
  path->AddPoint(float(xstart), float(ystart), 100);
  path->Reverse();
}

// ---------------------------------------------------------------- grid table

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
  // SetRectangle, AddInstance and CellOf divide by these sizes.
  if (cellWidth <= 0 || cellHeight <= 0) {
    Error_ShowRuntime("mp_grid_create() - cell width and height must be above 0", false);
    return -1;
  }
  // The product is taken in 64 bits: 50000 by 50000 cells would overflow an i32 before it could be
  // refused. A count of 0 is allowed and gives a grid without cells.
  if (hcells < 0 || vcells < 0 || int64_t(hcells) * int64_t(vcells) > kMaxGridCells) {
    Error_ShowRuntime("mp_grid_create() - invalid number of cells", false);
    return -1;
  }
  auto* grid = new CMotionGrid(left, top, hcells, vcells, cellWidth, cellHeight);
  // The lowest empty slot is used first, so the id of a destroyed grid may later name a new one.
  for (size_t i = 0; i < Grids.size(); ++i) {
    if (!Grids[i]) {
      Grids[i] = grid;
      return int32_t(i);
    }
  }
  Grids.push_back(grid);
  return int32_t(Grids.size() - 1);
}

// Null for an id out of range and for a destroyed grid; the functions below rely on this to ignore
// such ids.
CMotionGrid* MPGrid_Get(int32_t id) {
  return id >= 0 && size_t(id) < Grids.size() ? Grids[size_t(id)] : nullptr;
}

void MPGrid_Destroy(int32_t id) {
  if (CMotionGrid* grid = MPGrid_Get(id)) {
    delete grid;
    Grids[size_t(id)] = nullptr;
  }
}

// Also drops the empty slots, so ids start again from 0.
void MPGrid_DeleteAll() {
  for (CMotionGrid* grid : Grids) delete grid;
  Grids.clear();
  Grids.shrink_to_fit();
}

void MPGrid_ClearAll(int32_t id) {
  if (CMotionGrid* grid = MPGrid_Get(id)) grid->ClearAll();
}

void MPGrid_ClearCell(int32_t id, int32_t h, int32_t v) {
  CMotionGrid* grid = MPGrid_Get(id);
  if (int32_t* cell = grid ? grid->Cell(h, v) : nullptr) *cell = MP_CELL_FREE;
}

void MPGrid_AddCell(int32_t id, int32_t h, int32_t v) {
  CMotionGrid* grid = MPGrid_Get(id);
  if (int32_t* cell = grid ? grid->Cell(h, v) : nullptr) *cell = MP_CELL_FORBIDDEN;
}

int32_t MPGrid_GetCell(int32_t id, int32_t h, int32_t v) {
  CMotionGrid* grid = MPGrid_Get(id);
  const int32_t* cell = grid ? grid->Cell(h, v) : nullptr;
  // An unknown grid and a cell that Cell does not find both read as -1.
  return cell ? *cell : -1;
}

void MPGrid_ClearRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CMotionGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, MP_CELL_FREE);
}

void MPGrid_AddRectangle(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (CMotionGrid* grid = MPGrid_Get(id)) grid->SetRectangle(x1, y1, x2, y2, MP_CELL_FORBIDDEN);
}

void MPGrid_AddInstances(int32_t id, CGameInstance* instance, bool precise) {
  if (CMotionGrid* grid = MPGrid_Get(id)) grid->AddInstance(instance, precise);
}

bool MPGrid_Path(int32_t id, CPath* path, int32_t xstart, int32_t ystart, int32_t xgoal, int32_t ygoal,
                 bool allowDiagonal) {
  CMotionGrid* grid = MPGrid_Get(id);
  return grid && grid->FindPath(path, xstart, ystart, xgoal, ygoal, allowDiagonal);
}

void MPGrid_Draw(int32_t id) {
  CMotionGrid* grid = MPGrid_Get(id);
  if (!grid) return;
  for (int32_t h = 0; h < grid->m_hcells; ++h) {
    for (int32_t v = 0; v < grid->m_vcells; ++v) {
      const int32_t colour = *grid->Cell(h, v) == MP_CELL_FORBIDDEN ? 255 : 0x8000;
      const float x1 = float(grid->m_left + h * grid->m_cellWidth), y1 = float(grid->m_top + v * grid->m_cellHeight);
      GR_DrawRectangleColour(colour, colour, colour, colour, false, x1, y1, x1 + float(grid->m_cellWidth),
                             y1 + float(grid->m_cellHeight));
    }
  }
}

void MPGrid_ToDsGrid(int32_t source, int32_t destination) {
  CMotionGrid* grid = MPGrid_Get(source);
  CDsGrid* target = DsGrid_Get(destination);
  if (!grid || !target) {
    Error_ShowRuntime("Invalid source or destination grid", false);
    return;
  }
  // Sizes must match exactly, so that each cell has one counterpart and no write falls outside the
  // target.
  if (target->Width() != grid->m_hcells || target->Height() != grid->m_vcells) {
    Error_ShowRuntime("Error, grid sizes do not match (mp_grid_to_ds_grid) ", false);
    return;
  }
  for (int32_t v = 0; v < grid->m_vcells; ++v) {
    for (int32_t h = 0; h < grid->m_hcells; ++h) {
      SValue value{};
      value.val = double(*grid->Cell(h, v));
      value.kind = VALUE_REAL;
      target->SetCell(h, v, value);
    }
  }
}

// ---------------------------------------------------------------- steppers

namespace {

// For a particular object only a meeting with that object blocks the place, and checkAll is
// ignored. Object -3 uses the general tests: the empty test with checkAll, the free test without
// it.
bool PlaceIsFree(CGameInstance* instance, int32_t object, bool checkAll, float x, float y) {
  if (object != -3) return !Command_PlaceMeeting(instance, object, x, y);
  return checkAll ? Command_PlaceEmpty(instance, x, y) : Command_PlaceFree(instance, x, y);
}

float Distance(const CGameInstance* instance, float x, float y) {
  const double dx = double(x) - instance->m_x, dy = double(y) - instance->m_y;
  return float(std::sqrt(dx * dx + dy * dy));
}

// Brings an angle into 0..360 (a non-finite one is left alone).
float NormaliseAngle(float angle, bool zeroIsFull) {
  if (!std::isfinite(angle)) return angle;
  angle = std::fmod(angle, 360.0f);
  // The remainder keeps the sign of the angle, so -90 becomes 270 here. The next line brings a sum
  // of 360 back to 0, which a tiny negative angle can also reach by rounding.
  if (zeroIsFull ? angle <= 0.0f : angle < 0.0f) angle += 360.0f;
  if (angle >= 360.0f) angle -= 360.0f;
  return angle;
}

// What a path planner must put back after moving the instance about on trial.
struct SSavedPlace {
  float x, y, direction;
};

SSavedPlace Remember(const CGameInstance* instance) { return {instance->m_x, instance->m_y, instance->m_direction}; }

void Restore(CGameInstance* instance, const SSavedPlace& place) {
  instance->SetPosition(place.x, place.y);
  instance->SetDirection(place.direction);
}

// Empties the path and begins it at the instance's present position, before any trial step is
// made.
void StartPath(CPath* path, const CGameInstance* instance) {
  path->Clear();
  path->SetKind(0);
  path->SetClosed(false);
  path->AddPoint(instance->m_x, instance->m_y, 100);
}

}  // namespace

// Angles run counter-clockwise from the right while y grows downwards, hence the reversed sign: a
// point at dx 1, dy 1 gives atan2 45 degrees and the result 315, and dx 1, dy -1 gives 45. A point
// at the instance itself gives 0.
float MP_DirectionTo(const CGameInstance* instance, float px, float py) {
  const float dx = px - instance->m_x, dy = py - instance->m_y;
  if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
  const float a = float(std::atan2(double(dy), double(dx)) * 57.2957763671875);
  return a > 0.0f ? 360.0f - a : -a;
}

// Returns whether the goal was within one step, not whether the instance moved: a blocked place
// leaves it where it was and does not change the answer.
bool MP_LinearStep(CGameInstance* instance, int32_t object, bool checkAll, float xgoal, float ygoal, float stepSize) {
  if (!instance) return false;
  if (instance->m_x == xgoal && instance->m_y == ygoal) return true;
  const float dist = Distance(instance, xgoal, ygoal);
  float nx = xgoal, ny = ygoal;
  bool reached = true;
  if (dist > stepSize) {
    // Scales the way to the goal down to one step: from (0, 0) towards (30, 40) with step 5 the
    // distance is 50 and the new place is (3, 4).
    nx = instance->m_x + (xgoal - instance->m_x) * stepSize / dist;
    ny = instance->m_y + (ygoal - instance->m_y) * stepSize / dist;
    reached = false;
  }
  if (PlaceIsFree(instance, object, checkAll, nx, ny)) {
    // The direction is worked out from the old position, so it must be set before the move.
    instance->SetDirection(MP_DirectionTo(instance, nx, ny));
    instance->SetPosition(nx, ny);
  }
  return reached;
}

bool MP_LinearPath(CGameInstance* instance, CPath* path, int32_t object, bool checkAll, float xgoal, float ygoal,
                   float stepSize) {
  // Written as a negated comparison so that a NaN step is refused along with 0 and negative ones.
  if (!instance || !path || !(stepSize > 0.0f)) return false;
  const SSavedPlace saved = Remember(instance);
  StartPath(path, instance);
  while (true) {
    const float x = instance->m_x, y = instance->m_y;
    if (MP_LinearStep(instance, object, checkAll, xgoal, ygoal, stepSize)) break;
    // No movement means the way is blocked, and repeating the step would loop forever. The path
    // keeps the points gathered so far.
    if (instance->m_x == x && instance->m_y == y) {
      Restore(instance, saved);
      return false;
    }
    path->AddPoint(instance->m_x, instance->m_y, 100);
  }
  path->AddPoint(xgoal, ygoal, 100);
  Restore(instance, saved);
  return true;
}

// Each value is raised to at least 1. For rotationStep this matters most: the scan in
// MP_PotentialStep advances by it and would never end with 0.
void MP_PotentialSettings(bool onSpot, float maxRotation, float rotationStep, float ahead) {
  MP_Potential.maxRotation = std::max(maxRotation, 1.0f);
  MP_Potential.rotationStep = std::max(rotationStep, 1.0f);
  MP_Potential.ahead = std::max(ahead, 1.0f);
  MP_Potential.onSpot = onSpot;
}

// Moves one step in the direction if the turn is small enough and both the next place and the one
// further ahead are free. On false the instance is unchanged.
bool MP_PotentialTryDirection(CGameInstance* instance, int32_t object, bool checkAll, float direction,
                              float stepSize) {
  if (!instance) return false;
  const float a = NormaliseAngle(direction, true);
  const float current = NormaliseAngle(instance->m_direction, false);
  float diff = std::fabs(current - a);
  // Takes the shorter way round: 350 against 10 differs by 340, which is a turn of 20.
  if (diff > 180.0f) diff = 360.0f - diff;
  if (!(diff <= MP_Potential.maxRotation)) return false;
  const float c = float(std::cos(double(a) * 0.017453292)), n = float(std::sin(double(a) * 0.017453292));
  const float x = instance->m_x, y = instance->m_y;
  // Looks ahead first, so an obstacle is avoided before the instance is against it: ahead 3 with
  // step 4 tests 12 units away. y is subtracted because it grows downwards.
  if (!PlaceIsFree(instance, object, checkAll, x + MP_Potential.ahead * stepSize * c,
                   y - MP_Potential.ahead * stepSize * n))
    return false;
  if (!PlaceIsFree(instance, object, checkAll, x + stepSize * c, y - stepSize * n)) return false;
  instance->SetDirection(a);
  instance->SetPosition(x + stepSize * c, y - stepSize * n);
  return true;
}

bool MP_PotentialStep(CGameInstance* instance, int32_t object, bool checkAll, float xgoal, float ygoal,
                      float stepSize) {
  if (!instance) return false;
  if (instance->m_x == xgoal && instance->m_y == ygoal) return true;
  const float dist = Distance(instance, xgoal, ygoal);
  if (dist <= stepSize) {
    if (PlaceIsFree(instance, object, checkAll, xgoal, ygoal)) {
      instance->SetDirection(MP_DirectionTo(instance, xgoal, ygoal));
      instance->SetPosition(xgoal, ygoal);
    }
    return true;
  }
  const float goal = MP_DirectionTo(instance, xgoal, ygoal);
  // Fans out from the goal's direction and takes the first one that works, trying the lower angle
  // first. With a rotationStep of 10 the offsets are 0, -10, 10, -20, 20 and so on up to 170. A
  // step taken still returns false, as the goal was further than one step away.
  for (float k = 0.0f; k < 180.0f; k += MP_Potential.rotationStep) {
    if (MP_PotentialTryDirection(instance, object, checkAll, goal - k, stepSize)) return false;
    if (MP_PotentialTryDirection(instance, object, checkAll, goal + k, stepSize)) return false;
  }
  // Every direction failed. Turning on the spot brings other directions within maxRotation for the
  // next call.
  if (MP_Potential.onSpot) instance->SetDirection(instance->m_direction + MP_Potential.maxRotation);
  return false;
}

bool MP_PotentialPath(CGameInstance* instance, CPath* path, int32_t object, bool checkAll, float xgoal, float ygoal,
                      float stepSize, float factor) {
  if (!instance || !path || !(stepSize > 0.0f) || !(factor >= 1.0f)) return false;
  const SSavedPlace saved = Remember(instance);
  StartPath(path, instance);
  // The path may be at most factor times the straight distance: factor 4 over a distance of 100
  // gives up beyond 400. A factor below 1 was refused, since even a straight path would exceed it.
  const float limit = factor * Distance(instance, xgoal, ygoal);
  bool reached = MP_PotentialStep(instance, object, checkAll, xgoal, ygoal, stepSize);
  float previous = 0.0f;
  int32_t unchanged = 0;
  while (!reached) {
    path->AddPoint(instance->m_x, instance->m_y, 100);
    const float length = path->GetLength();
    if (length > limit) break;
    // The length stands still while the instance only turns on the spot, so up to 100 such rounds
    // in a row are allowed before the search is given up.
    if (length == previous) {
      if (unchanged > 99) break;
      ++unchanged;
    } else {
      unchanged = 0;
    }
    previous = length;
    reached = MP_PotentialStep(instance, object, checkAll, xgoal, ygoal, stepSize);
  }
  if (reached) path->AddPoint(xgoal, ygoal, 100);
  // Done on success and failure alike; on failure the path still holds the points tried.
  Restore(instance, saved);
  return reached;
}
