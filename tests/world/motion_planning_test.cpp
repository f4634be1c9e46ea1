// Motion grids and their breadth-first search (against a plain search on
// random grids), the linear and potential steppers and their paths, and the
// motion built-ins that check their path argument.
#include <deque>
#include <random>

#include "collision_fixture.h"
#include "library/ds_grid.h"
#include "world/motion_builtins.h"
#include "world/motion_grid.h"
#include "world/path.h"
#include "world/path_table.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

// a: 10 x 10; wall: solid 10 x 10; post: not solid 10 x 10.
const std::string kWorld =
    "sprite square size 10 10\n"
    "object a sprite 0\nend\n"
    "object wall sprite 0 solid 1\nend\n"
    "object post sprite 0\nend\n"
    "path route\n  point 0 0\nend\n";

class MotionPlanningTest : public CollisionTest {
 protected:
  void TearDown() override {
    MPGrid_DeleteAll();
    MP_Potential = SPotentialSettings{};
    CollisionTest::TearDown();
  }
};

std::vector<SPathPoint> Points(const CPath& path) {
  std::vector<SPathPoint> points;
  for (int32_t i = 0; i < path.GetNumber(); ++i) points.push_back(path.GetPoint(i));
  return points;
}

bool CellsAreSettled(int32_t id) {
  CMotionGrid* grid = MPGrid_Get(id);
  for (int32_t cell : grid->m_cells)
    if (cell != MP_CELL_FREE && cell != MP_CELL_FORBIDDEN) return false;
  return true;
}

// Steps of a plain four-way breadth-first search from cell (hs, vs) to (hg, vg); -1 when unreachable.
int32_t PlainDistance(const CMotionGrid& grid, int32_t hs, int32_t vs, int32_t hg, int32_t vg) {
  std::vector<int32_t> distance(grid.m_cells.size(), -1);
  auto index = [&](int32_t h, int32_t v) { return size_t(h) * size_t(grid.m_vcells) + size_t(v); };
  std::deque<std::pair<int32_t, int32_t>> queue{{hs, vs}};
  distance[index(hs, vs)] = 0;
  while (!queue.empty()) {
    auto [h, v] = queue.front();
    queue.pop_front();
    if (h == hg && v == vg) return distance[index(h, v)];
    const int32_t steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& s : steps) {
      const int32_t nh = h + s[0], nv = v + s[1];
      if (nh < 0 || nv < 0 || nh >= grid.m_hcells || nv >= grid.m_vcells) continue;
      if (grid.m_cells[index(nh, nv)] != 0 || distance[index(nh, nv)] >= 0) continue;
      distance[index(nh, nv)] = distance[index(h, v)] + 1;
      queue.emplace_back(nh, nv);
    }
  }
  return -1;
}

// Whether the last runtime error report holds the message.
bool LastErrorSays(const SRefString* last, const char* message) {
  return last && last->m_pString && std::string(last->m_pString).find(message) != std::string::npos;
}

}  // namespace

TEST_F(MotionPlanningTest, GridPathsOfTheWorkedExamples) {
  const int32_t id = MPGrid_Create(0, 0, 3, 1, 32, 32);
  CPath path;
  ASSERT_TRUE(MPGrid_Path(id, &path, 10, 10, 80, 10, false));
  const std::vector<SPathPoint> expected = {{10, 10, 100}, {48, 16, 100}, {80, 10, 100}};
  ASSERT_EQ(Points(path).size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Points(path)[i].x, expected[i].x) << i;
    EXPECT_EQ(Points(path)[i].y, expected[i].y) << i;
    EXPECT_EQ(Points(path)[i].speed, 100) << i;
  }
  EXPECT_TRUE(CellsAreSettled(id));

  // The middle cell forbidden: no path, the path and the cells as they were.
  MPGrid_AddCell(id, 1, 0);
  EXPECT_FALSE(MPGrid_Path(id, &path, 10, 10, 80, 10, true));
  EXPECT_EQ(path.GetNumber(), 3);
  EXPECT_TRUE(CellsAreSettled(id));
  EXPECT_EQ(MPGrid_GetCell(id, 1, 0), -1);

  // Start and goal in one cell; start or goal outside or forbidden.
  ASSERT_TRUE(MPGrid_Path(id, &path, 2, 3, 20, 30, false));
  ASSERT_EQ(path.GetNumber(), 2);
  EXPECT_EQ(path.GetPoint(0).x, 2);
  EXPECT_EQ(path.GetPoint(1).y, 30);
  EXPECT_FALSE(MPGrid_Path(id, &path, 10, 10, 96, 10, false));
  EXPECT_FALSE(MPGrid_Path(id, &path, 10, 10, 40, 10, false));
  EXPECT_FALSE(MPGrid_Path(id, nullptr, 10, 10, 20, 10, false));
}

TEST_F(MotionPlanningTest, DiagonalsNeverCutBetweenForbiddenCells) {
  // . X
  // X .   from the top-left to the bottom-right cell: no way through.
  const int32_t id = MPGrid_Create(0, 0, 2, 2, 10, 10);
  MPGrid_AddCell(id, 1, 0);
  MPGrid_AddCell(id, 0, 1);
  CPath path;
  EXPECT_FALSE(MPGrid_Path(id, &path, 5, 5, 15, 15, true));
  // With one of them open the diagonal is still not taken beside a cell the search reached first.
  MPGrid_ClearCell(id, 1, 0);
  ASSERT_TRUE(MPGrid_Path(id, &path, 5, 5, 15, 15, true));
  EXPECT_EQ(path.GetNumber(), 3);  // start, the centre of (1, 0), goal
  EXPECT_EQ(path.GetPoint(1).x, 15);
  EXPECT_EQ(path.GetPoint(1).y, 5);
}

TEST_F(MotionPlanningTest, GridSearchAgreesWithAPlainSearchOnRandomGrids) {
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int32_t hcells = 2 + int32_t(random() % 12), vcells = 2 + int32_t(random() % 12);
    const int32_t id = MPGrid_Create(5, 7, hcells, vcells, 4, 6);
    CMotionGrid* grid = MPGrid_Get(id);
    for (int32_t& cell : grid->m_cells) cell = random() % 100 < 30 ? MP_CELL_FORBIDDEN : MP_CELL_FREE;
    const int32_t hs = int32_t(random() % hcells), vs = int32_t(random() % vcells);
    const int32_t hg = int32_t(random() % hcells), vg = int32_t(random() % vcells);
    *grid->Cell(hs, vs) = *grid->Cell(hg, vg) = MP_CELL_FREE;
    const int32_t plain = PlainDistance(*grid, hs, vs, hg, vg);
    for (bool diagonal : {false, true}) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << (diagonal ? " diagonal" : " straight"));
      CPath path;
      const bool found =
          MPGrid_Path(id, &path, 5 + hs * 4 + 1, 7 + vs * 6 + 2, 5 + hg * 4 + 3, 7 + vg * 6 + 5, diagonal);
      ASSERT_EQ(found, plain >= 0);
      ASSERT_TRUE(CellsAreSettled(id));
      if (!found) continue;
      // Start, a centre for each cell after the start but the goal's, goal.
      const int32_t points = path.GetNumber();
      if (!diagonal) EXPECT_EQ(points, plain == 0 ? 2 : plain + 1);
      else EXPECT_LE(points, plain == 0 ? 2 : plain + 1);
      // Consecutive centres are neighbours on free cells; a diagonal step has both sides free.
      for (int32_t i = 1; i + 2 < points; ++i) {
        const int32_t h1 = (int32_t(path.GetPoint(i).x) - 5) / 4, v1 = (int32_t(path.GetPoint(i).y) - 7) / 6;
        const int32_t h2 = (int32_t(path.GetPoint(i + 1).x) - 5) / 4, v2 = (int32_t(path.GetPoint(i + 1).y) - 7) / 6;
        ASSERT_LE(std::abs(h1 - h2) + std::abs(v1 - v2), diagonal ? 2 : 1);
        ASSERT_EQ(*grid->Cell(h2, v2), MP_CELL_FREE);
        if (h1 != h2 && v1 != v2) {
          EXPECT_EQ(*grid->Cell(h1, v2), MP_CELL_FREE);
          EXPECT_EQ(*grid->Cell(h2, v1), MP_CELL_FREE);
        }
      }
    }
    MPGrid_Destroy(id);
  }
}

TEST_F(MotionPlanningTest, GridTableCellsRectanglesAndRefusals) {
  const int32_t first = MPGrid_Create(0, 0, 4, 3, 10, 10);
  const int32_t second = MPGrid_Create(0, 0, 2, 2, 10, 10);
  EXPECT_EQ(MPGrid_GetCell(first, 4, 0), -1);
  EXPECT_EQ(MPGrid_GetCell(first, 0, 0), 0);
  // Slightly left of the grid still forbids column 0; x2 beyond it stops at the last column.
  MPGrid_AddRectangle(first, -5, 12, 100, 12);
  for (int32_t h = 0; h < 4; ++h) EXPECT_EQ(MPGrid_GetCell(first, h, 1), -1) << h;
  EXPECT_EQ(MPGrid_GetCell(first, 0, 0), 0);
  MPGrid_ClearRectangle(first, 15, 15, 15, 15);
  EXPECT_EQ(MPGrid_GetCell(first, 1, 1), 0);
  MPGrid_Destroy(first);
  EXPECT_EQ(MPGrid_GetCell(first, 0, 0), -1);
  EXPECT_EQ(MPGrid_Create(0, 0, 1, 1, 1, 1), first) << "the first empty slot is reused";
  EXPECT_NE(second, first);

  // Refused sizes give -1 with a runtime error.
  EXPECT_EQ(MPGrid_Create(0, 0, 4, 4, 0, 10), -1);
  EXPECT_EQ(MPGrid_Create(0, 0, 4, 4, 10, -1), -1);
  EXPECT_EQ(MPGrid_Create(0, 0, 100000, 100000, 1, 1), -1);
  EXPECT_EQ(MPGrid_Create(0, 0, -1, 4, 1, 1), -1);
}

TEST_F(MotionPlanningTest, InstancesForbidTheirCellsAndGridsCopyToDsGrids) {
  ASSERT_TRUE(Load(kWorld));
  CGameInstance* post = Make("post", 12, 12);  // box 12..21 by 12..21
  const int32_t id = MPGrid_Create(0, 0, 4, 4, 10, 10);
  MPGrid_AddInstances(id, post, false);
  const int32_t expected[4][4] = {{0, 0, 0, 0}, {0, -1, -1, 0}, {0, -1, -1, 0}, {0, 0, 0, 0}};
  for (int32_t h = 0; h < 4; ++h)
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(MPGrid_GetCell(id, h, v), expected[h][v]) << h << "," << v;

  const int32_t grid = DsGrid_CreateId(4, 4);
  MPGrid_ToDsGrid(id, grid);
  EXPECT_EQ(DsGrid_Get(grid)->Cell(1, 2).val, -1);
  EXPECT_EQ(DsGrid_Get(grid)->Cell(0, 2).val, 0);
  const int32_t small = DsGrid_CreateId(3, 4);
  MPGrid_ToDsGrid(id, small);
  EXPECT_PRED2(LastErrorSays, ErrorLast, "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
  MPGrid_ToDsGrid(id + 1, grid);
  EXPECT_PRED2(LastErrorSays, ErrorLast, "Invalid source or destination grid");
}

TEST_F(MotionPlanningTest, LinearStepsAndPaths) {
  ASSERT_TRUE(Load(kWorld));
  CGameInstance* mover = Make("a", 100, 100);
  // Two pixels away with step 4: onto the goal, true.
  EXPECT_TRUE(MP_LinearStep(mover, -3, false, 102, 100, 4));
  EXPECT_EQ(mover->m_x, 102);
  EXPECT_TRUE(MP_LinearStep(mover, -3, false, 102, 100, 4)) << "standing on the goal";
  // Far away: one step towards it, false; the direction follows.
  EXPECT_FALSE(MP_LinearStep(mover, -3, false, 102, 50, 4));
  EXPECT_EQ(mover->m_y, 96);
  EXPECT_EQ(mover->m_direction, 90);

  // A solid wall on the goal: true without moving (and with checkall a post blocks too).
  Make("wall", 200, 96);
  EXPECT_TRUE(MP_LinearStep(mover, -3, false, 104, 96, 4));
  Make("post", 300, 300);
  mover->SetPosition(296, 300);
  EXPECT_TRUE(MP_LinearStep(mover, -3, true, 298, 300, 4));
  EXPECT_EQ(mover->m_x, 296);
  EXPECT_TRUE(MP_LinearStep(mover, -3, false, 298, 300, 4));
  EXPECT_EQ(mover->m_x, 298);

  // A path that reaches its goal leaves the instance where it was.
  mover->SetPosition(0, 0);
  CPath path;
  ASSERT_TRUE(MP_LinearPath(mover, &path, -3, false, 10, 0, 4));
  const std::vector<float> xs = {0, 4, 8, 10};
  ASSERT_EQ(path.GetNumber(), 4);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(path.GetPoint(i).x, xs[size_t(i)]) << i;
  EXPECT_EQ(mover->m_x, 0);
  // A wall on the way: false, the points so far kept, the instance back.
  Make("wall", 150, -2);
  EXPECT_FALSE(MP_LinearPath(mover, &path, -3, false, 300, 0, 10));
  ASSERT_EQ(path.GetNumber(), 15);  // 0, 10, ..., 140
  EXPECT_EQ(path.GetPoint(14).x, 140);
  EXPECT_EQ(mover->m_x, 0);
  EXPECT_FALSE(MP_LinearPath(mover, &path, -3, false, 10, 0, 0)) << "step size 0";
}

TEST_F(MotionPlanningTest, PotentialSettingsStepsAndPaths) {
  MP_PotentialSettings(false, 0.5f, -3, 0);
  EXPECT_EQ(MP_Potential.maxRotation, 1);
  EXPECT_EQ(MP_Potential.rotationStep, 1);
  EXPECT_EQ(MP_Potential.ahead, 1);
  EXPECT_FALSE(MP_Potential.onSpot);
  MP_Potential = SPotentialSettings{};

  ASSERT_TRUE(Load(kWorld));
  CGameInstance* mover = Make("a", 0, 0);
  CPath path;
  path.AddPoint(1, 2, 3);
  EXPECT_FALSE(MP_PotentialPath(mover, &path, -3, false, 100, 0, 4, 0.9f));
  EXPECT_EQ(path.GetNumber(), 1) << "a factor below 1 touches nothing";

  // Around a wall standing in the straight line to the goal.
  Make("wall", 40, -5);
  ASSERT_TRUE(MP_PotentialPath(mover, &path, -3, false, 100, 0, 4, 4));
  EXPECT_EQ(mover->m_x, 0);
  EXPECT_EQ(path.GetPoint(path.GetNumber() - 1).x, 100);
  bool detoured = false;
  for (int32_t i = 0; i < path.GetNumber(); ++i) detoured |= path.GetPoint(i).y != 0;
  EXPECT_TRUE(detoured);

  // One step: a turn of at most maxrot per step, true within a step of the goal.
  mover->SetDirection(0);
  EXPECT_FALSE(MP_PotentialStep(mover, -3, false, 0, -100, 4));
  EXPECT_LE(mover->m_direction, 30);
  mover->SetPosition(98, 0);
  EXPECT_TRUE(MP_PotentialStep(mover, -3, false, 100, 0, 4));
  EXPECT_EQ(mover->m_x, 100);
}

TEST_F(MotionPlanningTest, PlannerBuiltInsCheckTheirPath) {
  ASSERT_TRUE(Load(kWorld));
  CGameInstance* mover = Make("a", 0, 0);
  SValue args[7];
  for (SValue& a : args) SValue_SetReal(a, 0);
  SValue_SetReal(args[0], 5);  // no path 5
  SValue_SetReal(args[1], 20);
  SValue_SetReal(args[3], 4);
  SValue result{};
  SValue_SetReal(result, 0);
  F_MpLinearPath(result, mover, nullptr, 5, args);
  EXPECT_EQ(result.val, 0);
  EXPECT_PRED2(LastErrorSays, ErrorLast, "Trying to assign to a non-existing path.");
  SValue_SetReal(args[0], Path_Find("route"));
  F_MpLinearPath(result, mover, nullptr, 5, args);
  EXPECT_EQ(result.val, 1);
  EXPECT_EQ(Path_Get(Path_Find("route"))->GetNumber(), 6);  // 0, 4, ..., 16, 20
}

}  }  // namespace
