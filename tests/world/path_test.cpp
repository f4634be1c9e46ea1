/*
 * Tests paths as single objects and as a table loaded from the PATH chunk. The first half builds
 * CPath objects in memory and checks the polyline computed from their points, with positions,
 * speeds, travel time, editing and transforms. The second half writes games from text, loads them
 * through the fixture and checks lookup, adding, copying, deletion and the refusal of damaged
 * records. Setters limit their values while the loader keeps what the file says, so the same
 * setting can behave differently in the two halves.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "host/dialogs.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"
#include "world/path.h"
#include "world/path_table.h"

namespace { namespace VANTOR_UNITY_ID {

// A bare position, used to compare polylines without their speeds and running lengths.
struct SXY {
  float x, y;
};

// A path of the given kind, closed flag and precision through the points
// (speed 100 each unless given).
CPath MakePath(int32_t kind, bool closed, int32_t precision, const std::vector<SPathPoint>& points) {
  // The values go through the setters, which limit precision to 0 to 8 and turn an unknown kind
  // into 0, so this helper cannot build a path with settings outside those ranges. Only a loaded
  // file can.
  CPath path;
  path.SetKind(kind);
  path.SetClosed(closed);
  path.SetPrecision(precision);
  for (const SPathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
  return path;
}

std::vector<SXY> ComputedXY(const CPath& path) {
  std::vector<SXY> out;
  for (const SPathComputedPoint& p : path.Computed()) out.push_back({p.x, p.y});
  return out;
}

// A size mismatch ends only this helper, before the loop could index past the shorter list; the
// calling test goes on.
void ExpectPoints(const std::vector<SXY>& actual, const std::vector<SXY>& expected, const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-4) << name << " point " << i;
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-4) << name << " point " << i;
  }
}

TEST(Path, ANewPathIsEmptyStraightClosedOfPrecisionFour) {
  CPath path;
  EXPECT_EQ(path.GetKind(), 0);
  EXPECT_TRUE(path.GetClosed());
  EXPECT_EQ(path.GetPrecision(), 4);
  EXPECT_EQ(path.GetNumber(), 0);
  EXPECT_EQ(path.GetLength(), 0);
  // Without points the position is the origin at speed 100 for any t, inside 0 to 1 or not.
  for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 7.0f}) {
    SPathPoint at = path.GetPosition(t);
    EXPECT_EQ(at.x, 0);
    EXPECT_EQ(at.y, 0);
    EXPECT_EQ(at.speed, 100);
  }
  // Asking for a point that does not exist gives speed 1, unlike the 100 that GetPosition answers
  // on an empty path.
  SPathPoint point = path.GetPoint(0);
  EXPECT_EQ(point.x, 0);
  EXPECT_EQ(point.y, 0);
  EXPECT_EQ(point.speed, 1);
}

// The polylines of straight and smooth, open and closed paths.
TEST(Path, ComputedPolylines) {
  struct SCase {
    const char* name;
    int32_t kind;
    bool closed;
    int32_t precision;
    std::vector<SPathPoint> points;
    // The expected polyline. A smooth open path keeps its two end points and rounds the corner
    // between the midpoints of its legs. For (0,0), (100,0), (100,100) these are (50,0) and
    // (100,50), and precision 1 adds the curve's middle: x = (50 + 2 x 100 + 100) / 4 = 87.5, y =
    // (0 + 0 + 50) / 4 = 12.5. Precision 2 halves both parts again, giving three inner points.
    std::vector<SXY> computed;
    // The expected length, or -1 where it is not given. The closed square at precision 1 has four
    // sides of 75, hence 300. A closed smooth path has no end points of its own, so at precision 0
    // nothing is computed and the length is 0.
    float length;
  } cases[] = {
      {"closed straight", 0, true, 4, {{0, 0, 100}, {100, 0, 100}}, {{0, 0}, {100, 0}, {0, 0}}, 200},
      {"open straight", 0, false, 4, {{0, 0, 100}, {30, 40, 100}}, {{0, 0}, {30, 40}}, 50},
      {"closed straight of one point", 0, true, 4, {{5, 6, 100}}, {{5, 6}, {5, 6}}, 0},
      {"open smooth precision 0", 1, false, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
       {{0, 0}, {100, 100}}, float(std::sqrt(20000.0))},
      {"open smooth precision 1", 1, false, 1, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
       {{0, 0}, {87.5f, 12.5f}, {100, 100}}, -1},
      {"open smooth precision 2", 1, false, 2, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}},
       {{0, 0}, {71.875f, 3.125f}, {87.5f, 12.5f}, {96.875f, 28.125f}, {100, 100}}, -1},
      // Legs of 4 pixels or less are not divided further.
      {"open smooth short legs", 1, false, 8, {{0, 0, 100}, {2, 0, 100}, {2, 2, 100}},
       {{0, 0}, {1.75f, 0.25f}, {2, 2}}, -1},
      {"open smooth of one point", 1, false, 4, {{7, 8, 100}}, {{7, 8}, {7, 8}}, 0},
      {"open smooth of two points", 1, false, 4, {{0, 0, 100}, {10, 0, 100}}, {{0, 0}, {10, 0}}, 10},
      {"closed smooth square precision 1", 1, true, 1,
       {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}, {0, 100, 100}},
       {{87.5f, 12.5f}, {87.5f, 87.5f}, {12.5f, 87.5f}, {12.5f, 12.5f}, {87.5f, 12.5f}}, 300},
      {"closed smooth precision 0", 1, true, 0, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}}, {}, 0},
      {"no points", 1, false, 4, {}, {}, 0},
  };
  for (const SCase& c : cases) {
    CPath path = MakePath(c.kind, c.closed, c.precision, c.points);
    ExpectPoints(ComputedXY(path), c.computed, c.name);
    if (c.length >= 0) { EXPECT_NEAR(path.GetLength(), c.length, 1e-3) << c.name; }
    // The field l is the running length from the start, so the last computed point must carry the
    // length of the whole path.
    if (!path.Computed().empty()) { EXPECT_EQ(path.GetLength(), path.Computed().back().l) << c.name; }
  }
}

TEST(Path, PositionsAndSpeedsAlongThePath) {
  // Closed straight path of (0,0), (100,0): length 200, 0.75 is (50, 0).
  CPath closed = MakePath(0, true, 4, {{0, 0, 100}, {100, 0, 50}});
  // One position t and the point expected there. The return leg runs from speed 50 back to 100, so
  // 0.75 is 150 pixels along, halfway on that leg, at speed 75. Values of t below 0 or above 1 are
  // held at the ends, which coincide on a closed path.
  struct SCase {
    float t, x, y, speed;
  } cases[] = {
      {0.75f, 50, 0, 75}, {0.25f, 50, 0, 75}, {0.5f, 100, 0, 50}, {0, 0, 0, 100},
      {-3, 0, 0, 100},    {1, 0, 0, 100},     {9, 0, 0, 100},     {0.125f, 25, 0, 87.5f},
  };
  for (const SCase& c : cases) {
    SPathPoint at = closed.GetPosition(c.t);
    EXPECT_NEAR(at.x, c.x, 1e-4) << c.t;
    EXPECT_NEAR(at.y, c.y, 1e-4) << c.t;
    EXPECT_NEAR(at.speed, c.speed, 1e-4) << c.t;
    // The single getters must agree exactly with GetPosition, so no tolerance is allowed.
    EXPECT_EQ(closed.GetX(c.t), at.x);
    EXPECT_EQ(closed.GetY(c.t), at.y);
    EXPECT_EQ(closed.GetSpeed(c.t), at.speed);
  }
  // A segment of no length answers with its first point.
  CPath repeated = MakePath(0, false, 4, {{0, 0, 10}, {10, 0, 20}, {10, 0, 30}, {20, 0, 40}});
  // The running lengths are 0, 10, 10 and 20, so 0.5 falls at distance 10, shared by the second
  // and third points. The third one's speed, 30, is the answer.
  SPathPoint at = repeated.GetPosition(0.5f);
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.speed, 30);
  // One point, or no length: the first computed point.
  CPath still = MakePath(0, false, 4, {{4, 5, 60}, {4, 5, 70}});
  // The length is 0, so t has nothing to scale and the first point's 60 is returned, not a blend
  // with 70.
  EXPECT_EQ(still.GetPosition(0.7f).speed, 60);
}

TEST(Path, TimeSumsSegmentLengthOverMeanSpeed) {
  // Speeds are percentages: at 100 a path takes one unit of time per pixel. The factor 0.005 is
  // the half of the mean and the hundredth of the percentage in one, so a leg of 100 with speeds
  // 100 and 100 takes 100 / (200 x 0.005) = 100.
  EXPECT_FLOAT_EQ(MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 100}}).GetTime(), 100);
  // 100 / (150 x 0.005) + 100 / (100 x 0.005)
  EXPECT_FLOAT_EQ(MakePath(0, false, 4, {{0, 0, 100}, {100, 0, 50}, {100, 100, 50}}).GetTime(),
                  100 / (150 * 0.005f) + 100 / (100 * 0.005f));
  // An empty path has no segments to sum, so its time is 0.
  EXPECT_EQ(CPath().GetTime(), 0);
}

TEST(Path, SettingsAreCheckedAndRecomputeAtOnce) {
  CPath path = MakePath(1, false, 4, {{0, 0, 100}, {100, 0, 100}, {100, 100, 100}});
  // Too high a precision becomes 8 and a negative one 0. The polyline is already up to date when
  // the setter returns, with no separate call.
  path.SetPrecision(12);
  EXPECT_EQ(path.GetPrecision(), 8);
  path.SetPrecision(-3);
  EXPECT_EQ(path.GetPrecision(), 0);
  ExpectPoints(ComputedXY(path), {{0, 0}, {100, 100}}, "precision 0");
  // A kind other than 0 or 1 falls back to 0, straight.
  path.SetKind(2);
  EXPECT_EQ(path.GetKind(), 0);
  ExpectPoints(ComputedXY(path), {{0, 0}, {100, 0}, {100, 100}}, "straight");
  path.SetClosed(true);
  // Closing adds the leg from (100,100) back to (0,0), about 141.42, to the two legs of 100.
  EXPECT_FLOAT_EQ(path.GetLength(), 200 + float(std::sqrt(20000.0)));
}

TEST(Path, PointOperations) {
  CPath path;
  path.SetClosed(false);
  EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
  EXPECT_EQ(path.AddPoint(10, 0, 100), 1);
  // An index equal to the number of points appends; anything larger, or negative, is ignored. The
  // two rejected points would show up in the polyline below.
  path.InsertPoint(1, 5, 5, 50);   // between
  path.InsertPoint(3, 20, 0, 100);  // at the end
  path.InsertPoint(5, 99, 99, 1);   // past the end: nothing
  path.InsertPoint(-1, 99, 99, 1);
  ExpectPoints(ComputedXY(path), {{0, 0}, {5, 5}, {10, 0}, {20, 0}}, "inserted");
  path.ChangePoint(3, 30, 0, 100);
  // Four points exist here, so index 4 is one too many and changes nothing.
  path.ChangePoint(4, 99, 99, 1);
  path.DeletePoint(0);
  // One point is already gone, so index 3 no longer exists and this call deletes nothing.
  path.DeletePoint(3);
  path.DeletePoint(-1);
  ExpectPoints(ComputedXY(path), {{5, 5}, {10, 0}, {30, 0}}, "changed and deleted");
  // The inserted point has moved to the front with its speed of 50. Index 3 is now past the end
  // and gives the speed 1 of a missing point.
  EXPECT_EQ(path.GetPoint(0).speed, 50);
  EXPECT_EQ(path.GetPoint(3).speed, 1);

  CPath copy;
  copy.Assign(&path);
  EXPECT_FALSE(copy.GetClosed());
  // Source and target are the same list, which grows while it is read. The result must be 3 + 3
  // points, so the count has to be fixed before the first one is added.
  copy.Append(&copy);  // its own points once more
  EXPECT_EQ(copy.GetNumber(), 6);
  copy.Append(nullptr);
  CPath empty;
  copy.Append(&empty);
  EXPECT_EQ(copy.GetNumber(), 6);
  EXPECT_TRUE(empty.GetClosed());
  copy.Clear();
  EXPECT_EQ(copy.GetNumber(), 0);
  EXPECT_EQ(copy.GetLength(), 0);
  EXPECT_TRUE(copy.Computed().empty());
}

// The transforms work about the centre of the points' bounding box.
TEST(Path, Transforms) {
  // The bounding box runs from (0,0) to (40,20). Its centre differs from the average of the
  // points, whose x would be about 26.7, so a transform about the average would fail these rows.
  const std::vector<SPathPoint> points = {{0, 0, 100}, {40, 0, 100}, {40, 20, 100}};  // centre (20, 10)
  struct SCase {
    const char* name;
    void (*apply)(CPath& path);
    // For the rotation, (0,0) lies at (-20,-10) from the centre, turns to (-10,20) and ends at
    // (10,30). Rescaling by 2 and 0.5 takes the same offset to (-40,-5), which is (-20,5).
    std::vector<SXY> expected;
  } cases[] = {
      {"shift", [](CPath& p) { p.Shift(5, -5); }, {{5, -5}, {45, -5}, {45, 15}}},
      {"mirror", [](CPath& p) { p.Mirror(); }, {{40, 0}, {0, 0}, {0, 20}}},
      {"flip", [](CPath& p) { p.Flip(); }, {{0, 20}, {40, 20}, {40, 0}}},
      // 90 degrees turns counter-clockwise on the screen: (dx, dy) -> (dy, -dx).
      {"rotate", [](CPath& p) { p.Rotate(90); }, {{10, 30}, {10, -10}, {30, -10}}},
      {"rescale", [](CPath& p) { p.Rescale(2, 0.5f); }, {{-20, 5}, {60, 5}, {60, 15}}},
      {"reverse", [](CPath& p) { p.Reverse(); }, {{40, 20}, {40, 0}, {0, 0}}},
  };
  for (const SCase& c : cases) {
    CPath path = MakePath(0, false, 4, points);
    c.apply(path);
    ExpectPoints(ComputedXY(path), c.expected, c.name);
  }
  // Without points there is no bounding box; the transforms must leave the path empty.
  CPath none;
  none.Mirror();
  none.Rotate(45);
  none.Reverse();
  EXPECT_EQ(none.GetNumber(), 0);
}

// ---- The table and the PATH chunk ------------------------------------------

class PathTableTest : public ::testing::Test {
 protected:
  // The hook keeps a pointer to this fixture, so TearDown has to clear it before the fixture is
  // destroyed.
  void SetUp() override { Host_SetMessageHook([this](const std::string& text) { shown.push_back(text); }); }
  void TearDown() override {
    Host_SetMessageHook({});
    // The path table, sprites, game data and error state are global and would otherwise carry over
    // into the next test.
    Path_FreeAll();
    Sprite_Free();
    FreeGameData();
    Error_ResetState();
    Run_PendingRoom = -1;
  }
  bool Load(const std::vector<uint8_t>& file) { return LoadWrittenGame(file, report); }
  // Texts of the message dialogs the host was asked to show, in order.
  std::vector<std::string> shown;
  // Filled by Load; holds the load error text that the damage tests search.
  std::string report;
};

// Five paths in index order 0 to 4. Some lines are unusual on purpose: precision 12 and kind 7 lie
// outside what the setters accept, pth_odd has no points, and points without a third number get
// speed 100.
const char* const kPaths =
    "path pth_line closed 0\n"
    "  point 0 0\n"
    "  point 100 0 50\n"
    "end\n"
    "path pth_curve smooth 1 precision 12\n"
    "  point 0 0\n"
    "  point 100 0\n"
    "  point 100 100\n"
    "end\n"
    "path pth_odd kind 7 closed 1 precision 2\n"
    "end\n"
    "path pth_more\n"
    "  point 1 2 3\n"
    "end\n"
    "path pth_last closed 0\n"
    "  point 5 5\n"
    "end\n";

TEST_F(PathTableTest, PathsLoadFromTheGameFile) {
  ASSERT_TRUE(Load(WriteGame(kPaths))) << report;
  ASSERT_EQ(Path_Count(), 5);
  CPath* line = Path_Get(0);
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->GetClosed());
  EXPECT_EQ(line->GetNumber(), 2);
  EXPECT_EQ(line->GetLength(), 100);
  EXPECT_EQ(line->GetPoint(1).speed, 50);
  // Halfway between the default speed 100 and the written 50.
  EXPECT_EQ(line->GetPosition(0.5f).speed, 75);
  CPath* curve = Path_Get(1);
  EXPECT_EQ(curve->GetKind(), 1);
  // The text does not mention closed for this path and it loads open, whereas a CPath made in code
  // starts closed.
  EXPECT_FALSE(curve->GetClosed());
  EXPECT_TRUE(Path_Get(2)->GetClosed());
  EXPECT_EQ(curve->GetPrecision(), 12);  // as loaded, not clamped
  // Kind and precision are kept as loaded; a kind other than 1 computes straight.
  EXPECT_EQ(Path_Get(2)->GetKind(), 7);
  EXPECT_EQ(Path_Get(2)->GetNumber(), 0);
  EXPECT_EQ(Path_Get(3)->GetPoint(0).speed, 3);

  EXPECT_EQ(Path_Find("pth_curve"), 1);
  EXPECT_EQ(Path_Find("PTH_CURVE"), -1);
  EXPECT_EQ(Path_Find("nothing"), -1);
  EXPECT_STREQ(Path_GetName(4), "pth_last");
  EXPECT_STREQ(Path_GetName(5), "<undefined>");
  EXPECT_STREQ(Path_GetName(-1), "<undefined>");
  EXPECT_FALSE(Path_Exists(5));
  EXPECT_EQ(Path_Get(5), nullptr);
  EXPECT_EQ(Path_Get(-1), nullptr);

  // A later load starts from a fresh table.
  ASSERT_TRUE(Load(WriteGame("path only\nend\n"))) << report;
  EXPECT_EQ(Path_Count(), 1);
  EXPECT_EQ(Path_Find("pth_curve"), -1);
}

TEST_F(PathTableTest, TableOperations) {
  std::vector<uint8_t> file = WriteGame(kPaths);
  // The slot offsets start at +12, after the eight-byte chunk header and the count. Zero in a slot
  // means no path, and later paths keep their indices.
  SetU32(file, FindChunk(file, "PATH") + 12 + 4 * 2, 0);  // slot 2 empty
  ASSERT_TRUE(Load(file)) << report;
  EXPECT_FALSE(Path_Exists(2));
  EXPECT_EQ(Path_Get(2), nullptr);
  EXPECT_STREQ(Path_GetName(2), "<undefined>");

  // The new index is the table's size, five, even though slot 2 is empty.
  EXPECT_EQ(Path_Add(), 5);
  EXPECT_STREQ(Path_GetName(5), "__newpath5");
  EXPECT_EQ(Path_Find("__newpath5"), 5);
  EXPECT_EQ(Path_Get(5)->GetNumber(), 0);

  // A duplicate takes its points and settings from the source, including the precision of 12 that
  // SetPrecision would limit to 8, but its name comes from its own index.
  EXPECT_EQ(Path_Duplicate(1), 6);
  EXPECT_STREQ(Path_GetName(6), "__newpath6");
  EXPECT_EQ(Path_Get(6)->GetPrecision(), 12);
  EXPECT_EQ(Path_Get(6)->GetNumber(), 3);
  EXPECT_EQ(Path_Duplicate(2), -1);
  EXPECT_EQ(Path_Duplicate(99), -1);

  EXPECT_TRUE(Path_Delete(6));
  EXPECT_FALSE(Path_Delete(6));
  EXPECT_FALSE(Path_Exists(6));
  EXPECT_EQ(Path_Add(), 7);  // slots are never reused

  // An empty target gets a new path; its name slot stays empty.
  EXPECT_TRUE(Path_Assign(2, 0));
  EXPECT_TRUE(Path_Exists(2));
  EXPECT_EQ(Path_Get(2)->GetNumber(), 2);
  EXPECT_FALSE(Path_Get(2)->GetClosed());
  EXPECT_STREQ(Path_GetName(2), "<undefined>");
  // The table now has slots 0 to 7, so 8 and -1 are no valid targets. Path 6 was deleted and
  // cannot be a source.
  EXPECT_FALSE(Path_Assign(8, 0));
  EXPECT_FALSE(Path_Assign(-1, 0));
  EXPECT_FALSE(Path_Assign(0, 6));
  EXPECT_TRUE(shown.empty());

  ::testing::internal::CaptureStderr();
  // Assigning a path to itself is reported on stderr, returns false and leaves its one point in
  // place.
  EXPECT_FALSE(Path_Assign(3, 3));
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("ERROR: Can not assign a path to itself!"), std::string::npos) << errors;
  EXPECT_EQ(Path_Get(3)->GetNumber(), 1);
}

// Every damaged count or offset of the PATH chunk is refused as a damaged file.
TEST_F(PathTableTest, DamagedRecordsAreRefused) {
  // Each row damages one field of a fresh file and names a part of the error expected. Slot 0
  // starts at +12 of the chunk, and a record keeps its point count at +16. An offset two bytes
  // before the end cannot hold even the first field; one eight bytes before it holds the start of
  // a record but not its tail.
  struct SCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& file);
    const char* message;
  } cases[] = {
      {"count", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "PATH") + 8, 0x10000000); },
       "The path list does not fit its chunk"},
      {"record", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "PATH") + 12, uint32_t(f.size() - 2)); },
       "Path 0 lies outside the file"},
      {"record tail", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "PATH") + 12, uint32_t(f.size() - 8)); },
       "lies outside the file"},
      {"name", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "PATH", 0), 0xFFFFFFF0); },
       "Path 0 lies outside the file"},
      {"points", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "PATH", 0) + 16, 0x10000000); },
       "do not fit the file"},
      {"negative points", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "PATH", 0) + 16, uint32_t(-1)); },
       "do not fit the file"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = WriteGame(kPaths);
    c.damage(file);
    EXPECT_FALSE(Load(file)) << c.name;
    // The report must hold both the general load error and the specific reason, so a refusal for
    // another cause does not pass.
    EXPECT_NE(report.find("Error on load"), std::string::npos) << c.name << report;
    EXPECT_NE(report.find(c.message), std::string::npos) << c.name << report;
  }
}

// A damaged precision cannot make the loader subdivide for ever.
TEST_F(PathTableTest, HugePrecisionFromTheFileStaysBounded) {
  std::vector<uint8_t> file = WriteGame(
      "path wild smooth 1 closed 0 precision 2000000000\n"
      "  point 0 0\n  point 1e30 0\n  point 1e30 1e30\n"
      "end\n");
  ASSERT_TRUE(Load(file)) << report;
  const CPath* path = Path_Get(0);
  // The number itself is kept as loaded; only the work it causes is limited.
  EXPECT_EQ(path->GetPrecision(), 2000000000);
  // Halving legs of 1e30 down to 4 pixels would take about 98 rounds, with the points doubling in
  // each, so the short-leg rule alone cannot stop it in time. The lower bound on the next line
  // shows that the curve is still divided finely.
  EXPECT_LE(path->Computed().size(), size_t(1) << 17);
  EXPECT_GT(path->Computed().size(), size_t(1000));
}

// Every byte of a file with sprites and paths changed in turn: the loaders
// refuse or accept it without reading outside the file.
TEST_F(PathTableTest, EveryChangedByteIsHandledInsideTheFile) {
  const std::vector<uint8_t> good = WriteGame(
      "sprite a size 9 3 frames 2 masks 1\n"
      "sprite b size 4 4 form extended kind 2\n" +
      std::string(kPaths));
  size_t sprt = FindChunk(good, "SPRT"), path = FindChunk(good, "PATH");
  // The chunk's size field does not count its eight-byte header. The range runs from the start of
  // the SPRT header to the end of the PATH data, so chunk names and sizes are changed as well.
  size_t end = path + 8 + GetU32(good, path + 4);
  Run_HasExitGame = true;
  for (size_t at = sprt; at < end; ++at) {
    // A new copy each round keeps the damage to one byte; the XOR inverts its eight bits, so the
    // value is sure to differ.
    std::vector<uint8_t> file = good;
    file[at] ^= 0xFF;
    UseGameFile(file);
    ::testing::internal::CaptureStderr();
    // The result is ignored, because some changed bytes still give a loadable file. What counts is
    // that the load returns; the captured error text is thrown away.
    LoadBothPassesAfresh();
    ::testing::internal::GetCapturedStderr();
  }
  // The flag is global and must not stay set for later tests.
  Run_HasExitGame = false;
}

}  }  // namespace
