/*
 * Checks the grid built-ins by calling their handlers and comparing the result, the printed text
 * and the cells read back through other handlers. Call releases the arguments and takes the result
 * apart into an SOut, so expectations compare kind, number and text. Bounds messages and
 * mixed-kind warnings arrive on standard output, which Printed captures; missing ids and fatal
 * errors arrive on standard error, which Call gathers for Reports and Missing. That gathered text
 * is emptied in SetUp and grows during a test, so Missing gives a total since the test began.
 * TearDown frees the grid table, so tests leave their grids undestroyed.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "ds_kinds_fixture.h"
#include "foundation/random.h"
#include "library/ds_grid.h"
#include "library/ds_grid_functions.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace dskinds;

// Ids stay doubles here because the handlers take them as real arguments, like any other number.
struct Grid : DsTest {
  // Grid id and cell helpers over the built-ins.
  double Make(int w, int h) { return Num(F_DS_Grid_Create, {Real(w), Real(h)}); }
  SOut Get(double id, int x, int y) { return Call(F_DS_Grid_Get, {Real(id), Real(x), Real(y)}); }
  // Call releases v once the handler returns, so a Text value must be made anew for every Set; the
  // grid has to hold its own reference for a later Get to read it.
  void Set(double id, int x, int y, SValue v) { Call(F_DS_Grid_Set, {Real(id), Real(x), Real(y), v}); }
  // The cells holding real 1, as (x, y) pairs.
  std::set<std::pair<int, int>> Ones(double id) {
    // IsReal also compares the kind, so a cell holding an int32 1 is not collected.
    std::set<std::pair<int, int>> ones;
    int w = int(Num(F_DS_Grid_Width, {Real(id)})), h = int(Num(F_DS_Grid_Height, {Real(id)}));
    for (int x = 0; x < w; ++x)
      for (int y = 0; y < h; ++y)
        if (Get(id, x, y).IsReal(1)) ones.insert({x, y});
    return ones;
  }
  // Returns what the handler wrote to standard output and, if out is given, stores the result
  // there. Call's own capture covers standard error, so the two can be nested.
  std::string Printed(TBuiltinHandler handler, std::vector<SValue> args, SOut* out = nullptr) {
    ::testing::internal::CaptureStdout();
    SOut result = Call(handler, std::move(args));
    if (out) *out = result;
    return ::testing::internal::GetCapturedStdout();
  }
};

TEST_F(Grid, CellsStartAtZeroAndOutOfBoundsIsReported) {
  double id = Make(3, 2);
  EXPECT_EQ(id, 0);
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) EXPECT_TRUE(Get(id, x, y).IsReal(0));
  SOut out;
  // Column 3 is one past the last of a grid 3 wide. The message says "writing" for this read too,
  // and the result is undefined instead of the real 0 that Call presets.
  EXPECT_EQ(Printed(F_DS_Grid_Get, {Real(id), Real(3), Real(0)}, &out),
            "Grid 0, index out of bounds writing [3,0] - size is [3,2]\n");
  EXPECT_TRUE(out.IsUndefined());
  for (TBuiltinHandler h : {F_DS_Grid_Set, F_DS_Grid_Set_Pre, F_DS_Grid_Set_Post, F_DS_Grid_Add, F_DS_Grid_Multiply})
    EXPECT_EQ(Printed(h, {Real(id), Real(0), Real(-1), Real(5)}),
              "Grid 0, index out of bounds writing [0,-1] - size is [3,2]\n");

  // A zero dimension is accepted on creation and the other one is kept, yet even cell (0,0) is
  // then out of bounds.
  double empty = Make(0, 4);
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(empty)}), 0);
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(empty)}), 4);
  EXPECT_FALSE(Printed(F_DS_Grid_Get, {Real(empty), Real(0), Real(0)}).empty());
  double negative = Make(-3, 2);  // a negative dimension makes no cells that way
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(negative)}), 0);
  // Bounds errors must not count as missing ids; the unused id 9 below adds the first such report
  // and reads as real 0.
  EXPECT_EQ(Missing(), 0);
  EXPECT_TRUE(Call(F_DS_Grid_Width, {Real(9)}).IsReal(0));
  EXPECT_EQ(Missing(), 1);
}

TEST_F(Grid, ResizeKeepsTheCommonCells) {
  double id = Make(3, 2);
  // Gives each cell its own value, so a cell moved by the resize would show: (1,1) holds 10 + 1 +
  // 1 = 12.
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 2; ++y) Set(id, x, y, Real(10 * x + y + 1));
  // Column 2 is cut off below, so the resize also has to drop a cell that holds a string.
  Set(id, 2, 0, Text("dropped"));
  Call(F_DS_Grid_Resize, {Real(id), Real(2), Real(4)});
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(id)}), 2);
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(id)}), 4);
  EXPECT_TRUE(Get(id, 1, 1).IsReal(12));
  EXPECT_TRUE(Get(id, 0, 0).IsReal(1));
  // Row 3 did not exist before the resize; added cells start at real 0.
  EXPECT_TRUE(Get(id, 1, 3).IsReal(0));
  // Unlike creation, a resize refuses a zero dimension with a fatal error, and the 2 x 4 size must
  // survive it.
  Call(F_DS_Grid_Resize, {Real(id), Real(0), Real(5)});
  EXPECT_EQ(Reports("Error: Can not resize a grid with a dimension of <=0"), 1);
  EXPECT_EQ(Run_PendingRoom, -400);  // fatal
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(id)}), 2);
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(id)}), 4);
}

TEST_F(Grid, AddAndMultiplyByKind) {
  // The cell and value of a case are released by the Call that takes them, so each case can run
  // just once.
  struct SCase {
    SValue cell, value;
    int32_t op;
    SOut expected;
  };
  auto text = [](const char* t) { SOut o; o.kind = VALUE_STRING; o.text = t; return o; };
  auto real = [](double d) { SOut o; o.number = d; return o; };
  // Adding joins two strings, sums two numbers, and replaces the cell when one side is a string
  // and the other a number. Multiplying leaves the cell alone as soon as either side is a string.
  // An int32 3 plus real 0.5 becomes real 3.5.
  std::vector<SCase> cases = {
      {Text("ab"), Text("cd"), DSGRID_ADD, text("abcd")},  {Text("ab"), Real(5), DSGRID_ADD, real(5)},
      {Real(3), Text("x"), DSGRID_ADD, text("x")},         {Real(3), Real(2), DSGRID_ADD, real(5)},
      {Int32(3), Real(0.5), DSGRID_ADD, real(3.5)},         {Real(3), Real(2), DSGRID_MULTIPLY, real(6)},
      {Text("ab"), Real(2), DSGRID_MULTIPLY, text("ab")},  {Real(3), Text("x"), DSGRID_MULTIPLY, real(3)},
  };
  for (SCase& c : cases) {
    double id = Make(1, 1);
    SValue cell = c.cell;
    Set(id, 0, 0, cell);
    Call(c.op == DSGRID_ADD ? F_DS_Grid_Add : F_DS_Grid_Multiply, {Real(id), Real(0), Real(0), c.value});
    SOut got = Get(id, 0, 0);
    EXPECT_EQ(got.kind, c.expected.kind);
    EXPECT_EQ(got.number, c.expected.number);
    EXPECT_EQ(got.text, c.expected.text);
  }
  // Joined texts stop at 1023 bytes.
  double id = Make(1, 1);
  Set(id, 0, 0, Text(std::string(1000, 'a')));
  Call(F_DS_Grid_Add, {Real(id), Real(0), Real(0), Text(std::string(100, 'b'))});
  // 1000 bytes are already taken, so 23 of the 100 added ones fit.
  EXPECT_EQ(Get(id, 0, 0).text, std::string(1000, 'a') + std::string(23, 'b'));
}

TEST_F(Grid, SetPreAndPost) {
  double id = Make(2, 2);
  Set(id, 1, 1, Real(4));
  // Post gives back the value held before the write (4), Pre the value just written (9).
  EXPECT_TRUE(Call(F_DS_Grid_Set_Post, {Real(id), Real(1), Real(1), Text("new")}).IsReal(4));
  EXPECT_TRUE(Call(F_DS_Grid_Set_Pre, {Real(id), Real(1), Real(1), Real(9)}).IsReal(9));
  EXPECT_TRUE(Get(id, 1, 1).IsReal(9));
}

TEST_F(Grid, HexFormsReadBack) {
  double id = Make(1, 1);
  std::string text = Str(F_DS_Grid_Write, {Real(id)});
  // The text is the header 602, width and height as little-endian int32 words, then one record per
  // cell: a kind word and, for a real, its eight bytes.
  EXPECT_EQ(text, "5A020000010000000100000000000000" + std::string(16, '0'));
  // Starts larger than the text's grid, so the read has to replace the size as well as the cells.
  double other = Make(3, 3);
  Call(F_DS_Grid_Read, {Real(other), Text(text)});
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(other)}), 1);
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(other)}), 1);
  EXPECT_TRUE(Get(other, 0, 0).IsReal(0));

  // Column by column: (0,0), (0,1), (1,0), (1,1).
  double two = Make(2, 2);
  Set(two, 1, 0, Real(2));
  Set(two, 0, 1, Text("z"));
  // The string at (0,1) comes before the 2 at (1,0), which fixes the order as x outside, y inside.
  // A string record is its kind, its length and its bytes.
  EXPECT_EQ(Str(F_DS_Grid_Write, {Real(two)}), "5A020000" + I32(2) + I32(2) + RealRecord(0) + I32(1) + I32(1) + "7A" +
                                                   RealRecord(2) + RealRecord(0));
  // Header 601 reads the early layout; a third argument 1 the oldest.
  Call(F_DS_Grid_Read, {Real(other), Text(I32(601) + I32(1) + I32(1) + I32(VALUE_INT32) + RealRecord(3))});
  EXPECT_EQ(Get(other, 0, 0).kind, uint32_t(VALUE_INT32));
  Call(F_DS_Grid_Read, {Real(other), Text(I32(602) + I32(1) + I32(1) + RealRecord(3) + I32(0)), Real(1)});
  EXPECT_TRUE(Get(other, 0, 0).IsReal(3));
}

TEST_F(Grid, GridsWithoutCellsReadAndWriteWithoutWalkingTheirWidth) {
  // A 24-character text of a grid 2^31 - 1 wide and 0 high (found by
  // fuzzing): reading and writing it must not visit 2^31 empty columns.
  const std::string wide = "5A020000FFFFFF7F00000000";
  double id = Make(2, 2);
  // Width times height is 0, so the text needs no cell records and is accepted with its full
  // width.
  Call(F_DS_Grid_Read, {Real(id), Text(wide)});
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(id)}), 2147483647);
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(id)}), 0);
  EXPECT_EQ(Str(F_DS_Grid_Write, {Real(id)}), wide);
  // The same with the dimensions swapped, so neither loop order may depend on one huge dimension.
  Call(F_DS_Grid_Read, {Real(id), Text("5A02000000000000FFFFFF7F")});
  EXPECT_EQ(Num(F_DS_Grid_Height, {Real(id)}), 2147483647);
  EXPECT_EQ(Str(F_DS_Grid_Write, {Real(id)}), "5A02000000000000FFFFFF7F");
}

TEST_F(Grid, DamagedTextsChangeNothing) {
  double id = Make(2, 1);
  Set(id, 1, 0, Real(5));
  // Each text fails at a different point: an unknown header, a negative width, 65536 x 65536 =
  // 2^32 which wraps to 0 in 32 bits, a million cells backed by one record, and a string claiming
  // 99 bytes with one present. The last fails only while cells are being read, so the old grid
  // must not be given up before the whole text has been accepted.
  const std::string texts[] = {
      I32(603) + I32(1) + I32(1) + RealRecord(0),
      I32(602) + I32(-1) + I32(2),
      I32(602) + I32(65536) + I32(65536) + RealRecord(0),  // width x height overflows
      I32(602) + I32(1000) + I32(1000) + RealRecord(0),    // more cells than bytes
      I32(602) + I32(1) + I32(1) + I32(VALUE_STRING) + I32(99) + "41",
  };
  for (const std::string& text : texts) {
    Call(F_DS_Grid_Read, {Real(id), Text(text)});
    EXPECT_EQ(Num(F_DS_Grid_Width, {Real(id)}), 2) << text;
    EXPECT_TRUE(Get(id, 1, 0).IsReal(5)) << text;
  }
  // Copies onto itself change nothing; a copy elsewhere takes size and cells.
  Call(F_DS_Grid_Copy, {Real(id), Real(id)});
  EXPECT_TRUE(Get(id, 1, 0).IsReal(5));
  double copy = Make(5, 5);
  Call(F_DS_Grid_Copy, {Real(copy), Real(id)});
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(copy)}), 2);
  EXPECT_TRUE(Get(copy, 1, 0).IsReal(5));
  // Creating or resizing past the int32 cell count is refused.
  EXPECT_TRUE(Call(F_DS_Grid_Create, {Real(65536), Real(65536)}).IsReal(-1));
  Call(F_DS_Grid_Resize, {Real(id), Real(65536), Real(65536)});
  EXPECT_EQ(Num(F_DS_Grid_Width, {Real(id)}), 2);
}

TEST_F(Grid, SortMovesWholeRows) {
  double id = Make(2, 3);
  // Column 0 holds the keys 3, 1, 2 and column 1 the tags a, b, c. Sorted ascending the tags read
  // b, c, a, which shows that the cells of a row travel together.
  const double keys[] = {3, 1, 2};
  for (int y = 0; y < 3; ++y) {
    Set(id, 0, y, Real(keys[y]));
    Set(id, 1, y, Text(std::string(1, char('a' + y))));
  }
  Call(F_DS_Grid_Sort, {Real(id), Real(0), Real(1)});
  const char* ascending[] = {"b", "c", "a"};
  for (int y = 0; y < 3; ++y) {
    EXPECT_TRUE(Get(id, 0, y).IsReal(y + 1));
    EXPECT_TRUE(Get(id, 1, y).IsText(ascending[y]));
  }
  // The last argument picks the direction: 1 ascending, 0 descending.
  Call(F_DS_Grid_Sort, {Real(id), Real(0), Real(0)});
  for (int y = 0; y < 3; ++y) EXPECT_TRUE(Get(id, 0, y).IsReal(3 - y));
  // Columns 2 and -1 lie outside the grid; comparing the whole written text shows that no cell
  // moved.
  std::string before = Str(F_DS_Grid_Write, {Real(id)});
  Call(F_DS_Grid_Sort, {Real(id), Real(2), Real(1)});
  Call(F_DS_Grid_Sort, {Real(id), Real(-1), Real(1)});
  EXPECT_EQ(Str(F_DS_Grid_Write, {Real(id)}), before);
}

TEST_F(Grid, ShuffleDrawsFourNumbersPerAttempt) {
  Random_SetSeed(77);
  double one = Make(1, 1);
  Set(one, 0, 0, Text("only"));
  Call(F_DS_Grid_Shuffle, {Real(one)});
  uint32_t after = Random_Next();
  // Replays the sequence from the same seed. If the shuffle of a single cell used up exactly 32
  // numbers, the 33rd equals the one drawn after it; at four per attempt that makes eight
  // attempts. Any further draw in the shuffle would break scripts that rely on a seed.
  Random_SetSeed(77);
  for (int i = 0; i < 32; ++i) Random_Next();
  EXPECT_EQ(Random_Next(), after);
  EXPECT_TRUE(Get(one, 0, 0).IsText("only"));
  // A bigger shuffle keeps every value.
  double id = Make(4, 3);
  for (int i = 0; i < 12; ++i) Set(id, i % 4, i / 4, Real(i));
  Call(F_DS_Grid_Shuffle, {Real(id)});
  // 0 + 1 + ... + 11 = 66, summed over the full 4 x 3 region.
  EXPECT_EQ(Num(F_DS_Grid_Get_Sum, {Real(id), Real(0), Real(0), Real(3), Real(2)}), 66);
}

TEST_F(Grid, RegionsClipAndDisksIncludeTheirBoundary) {
  double id = Make(4, 4);
  // The corners come in reverse order and reach outside: x from 5 to -3 and y from 5 to 1 become
  // columns 0 to 3 and rows 1 to 3.
  Call(F_DS_Grid_Set_Region, {Real(id), Real(5), Real(5), Real(-3), Real(1), Real(1)});
  std::set<std::pair<int, int>> rows13;
  for (int x = 0; x < 4; ++x)
    for (int y = 1; y < 4; ++y) rows13.insert({x, y});
  EXPECT_EQ(Ones(id), rows13);

  struct SDisk {
    double xm, ym, r;
    std::set<std::pair<int, int>> cells;
  };
  // A cell belongs to a disk when its distance from the centre is at most the radius, so radius 1
  // takes the four neighbours at distance exactly 1. Around (2.5, 2.5) the nearest cells are about
  // 0.71 away, so radius 0.5 finds none. The radius 1e300 overflows a double when squared and
  // exceeds any int, but must still fill all 25 cells.
  const SDisk disks[] = {
      {2, 2, 1, {{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}}},
      {2, 2, 0, {{2, 2}}},
      {2.5, 2.5, 0.5, {}},
      {-10, 2, 1, {}},
      {0, 0, 1e300, {}},  // filled below
  };
  for (const SDisk& d : disks) {
    double grid = Make(5, 5);
    Call(F_DS_Grid_Set_Disk, {Real(grid), Real(d.xm), Real(d.ym), Real(d.r), Real(1)});
    if (d.r < 1e299) EXPECT_EQ(Ones(grid), d.cells) << d.xm << "," << d.ym << " r " << d.r;
    else EXPECT_EQ(Ones(grid).size(), 25u);
  }
  double grid = Make(5, 5);
  // Every cell becomes 2, the disk raises its five cells to 5, and column 0 is multiplied to 20.
  // The disk spans columns 1 to 3 and so misses column 0: its sum is 5 x 5 = 25.
  Call(F_DS_Grid_Set_Region, {Real(grid), Real(0), Real(0), Real(4), Real(4), Real(2)});
  Call(F_DS_Grid_Add_Disk, {Real(grid), Real(2), Real(2), Real(1), Real(3)});
  Call(F_DS_Grid_Multiply_Region, {Real(grid), Real(0), Real(0), Real(0), Real(4), Real(10)});
  EXPECT_TRUE(Get(grid, 2, 2).IsReal(5));
  EXPECT_TRUE(Get(grid, 0, 3).IsReal(20));
  EXPECT_EQ(Num(F_DS_Grid_Get_Disk_Sum, {Real(grid), Real(2), Real(2), Real(1)}), 25);
  EXPECT_EQ(Num(F_DS_Grid_Get_Disk_Mean, {Real(grid), Real(2), Real(2), Real(1)}), 5);
}

TEST_F(Grid, GridRegionsReadBeforeTheyWrite) {
  auto row = [&](std::vector<double> cells) {
    double id = Make(int(cells.size()), 1);
    for (size_t x = 0; x < cells.size(); ++x) Set(id, int(x), 0, Real(cells[x]));
    return id;
  };
  auto cells = [&](double id) {
    std::vector<double> all;
    for (int x = 0; x < Num(F_DS_Grid_Width, {Real(id)}); ++x) all.push_back(Get(id, x, 0).number);
    return all;
  };
  double a = row({1, 2, 3, 4});
  // Arguments are target, source, the source corners x1, y1, x2, y2, then the target position.
  // Source and target overlap: copying cell by cell from the left would spread the first 1 and
  // give 1, 1, 1, 1.
  Call(F_DS_Grid_Set_Grid_Region, {Real(a), Real(a), Real(0), Real(0), Real(2), Real(0), Real(1), Real(0)});
  EXPECT_EQ(cells(a), (std::vector<double>{1, 1, 2, 3}));
  double b = row({1, 2, 3, 4});
  // Column 0 would land at -1 and is dropped; columns 1 and 2 land at 0 and 1.
  Call(F_DS_Grid_Set_Grid_Region, {Real(b), Real(b), Real(0), Real(0), Real(2), Real(0), Real(-1), Real(0)});
  EXPECT_EQ(cells(b), (std::vector<double>{2, 3, 3, 4}));
  double c = row({1, 2, 3, 4});
  double d = row({10, 20});
  // The 10 lands on column 3, giving 4 + 10 = 14, and the 20 falls past the edge.
  Call(F_DS_Grid_Add_Grid_Region, {Real(c), Real(d), Real(0), Real(0), Real(1), Real(0), Real(3), Real(0)});
  EXPECT_EQ(cells(c), (std::vector<double>{1, 2, 3, 14}));
  // The second source column would land at 2147483647 + 1, past the int32 range; the position must
  // not wrap round into the grid.
  Call(F_DS_Grid_Multiply_Grid_Region,
       {Real(c), Real(d), Real(0), Real(0), Real(1), Real(0), Real(2147483647), Real(0)});
  EXPECT_EQ(cells(c), (std::vector<double>{1, 2, 3, 14}));
  Call(F_DS_Grid_Set_Grid_Region, {Real(c), Real(9), Real(0), Real(0), Real(1), Real(0), Real(0), Real(0)});
  EXPECT_EQ(Missing(), 1);
}

TEST_F(Grid, QueriesVisitColumnByColumn) {
  double id = Make(4, 3);
  Set(id, 0, 0, Real(3));
  // Equal to the real 7 in the next column but of another kind, so the kind of the result tells
  // which of the two was picked.
  Set(id, 1, 0, Int32(7));
  Set(id, 2, 0, Real(7));
  SOut max = Call(F_DS_Grid_Get_Max, {Real(id), Real(0), Real(0), Real(2), Real(0)});
  EXPECT_EQ(max.kind, uint32_t(VALUE_INT32));  // the first 7
  EXPECT_EQ(max.number, 7);
  Set(id, 3, 1, Real(-2));
  Set(id, 3, 2, Int32(-2));
  // Column 3 holds 0, real -2 and int32 -2; the first of the equal lowest values wins again.
  SOut min = Call(F_DS_Grid_Get_Min, {Real(id), Real(3), Real(0), Real(3), Real(2)});
  EXPECT_EQ(min.kind, uint32_t(VALUE_REAL));
  EXPECT_EQ(min.number, -2);

  double mixed = Make(3, 1);
  Set(mixed, 0, 0, Real(4));
  Set(mixed, 1, 0, Text("8"));
  Set(mixed, 2, 0, Int32(6));
  // The sum counts all three cells, 4 + 8 + 6 = 18, but the mean is 4 and not 18 / 3 = 6: the two
  // do not treat strings and int32 values alike.
  EXPECT_EQ(Num(F_DS_Grid_Get_Mean, {Real(mixed), Real(0), Real(0), Real(2), Real(0)}), 4);
  EXPECT_EQ(Num(F_DS_Grid_Get_Sum, {Real(mixed), Real(0), Real(0), Real(2), Real(0)}), 18);
  SOut best;
  EXPECT_EQ(Printed(F_DS_Grid_Get_Max, {Real(mixed), Real(0), Real(0), Real(2), Real(0)}, &best),
            "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
  EXPECT_TRUE(best.IsText("8"));  // a string is larger than a real
  EXPECT_EQ(Printed(F_DS_Grid_Get_Disk_Min, {Real(mixed), Real(1), Real(0), Real(1)}),
            "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
  // With the checks flag at 0 the same query prints nothing. It goes back to 1 at once so that the
  // rest of the test runs with checks.
  Run_ChecksFlag = 0;
  EXPECT_EQ(Printed(F_DS_Grid_Get_Max, {Real(mixed), Real(0), Real(0), Real(2), Real(0)}), "");
  Run_ChecksFlag = 1;

  // Outside the grid: searches find nothing and extremes leave the default.
  EXPECT_EQ(Num(F_DS_Grid_Value_X, {Real(id), Real(10), Real(10), Real(20), Real(20), Real(0)}), -1);
  EXPECT_EQ(Num(F_DS_Grid_Value_Exists, {Real(id), Real(10), Real(10), Real(20), Real(20), Real(0)}), 0);
  EXPECT_TRUE(Call(F_DS_Grid_Get_Max, {Real(id), Real(10), Real(10), Real(20), Real(20)}).IsReal(0));
  EXPECT_EQ(Num(F_DS_Grid_Get_Mean, {Real(id), Real(10), Real(10), Real(20), Real(20)}), 0);

  double search = Make(4, 3);
  // The two matches separate the visiting orders: column by column meets (1,2) first, row by row
  // would meet (3,0).
  Set(search, 3, 0, Text("k"));
  Set(search, 1, 2, Text("k"));
  EXPECT_EQ(Num(F_DS_Grid_Value_Y, {Real(search), Real(0), Real(0), Real(3), Real(2), Text("k")}), 2);
  EXPECT_EQ(Num(F_DS_Grid_Value_X, {Real(search), Real(0), Real(0), Real(3), Real(2), Text("k")}), 1);
  EXPECT_EQ(Num(F_DS_Grid_Value_Disk_X, {Real(search), Real(3), Real(0), Real(1), Text("k")}), 3);
  EXPECT_EQ(Num(F_DS_Grid_Value_Disk_Y, {Real(search), Real(3), Real(0), Real(1), Text("k")}), 0);
  // This disk covers (0,0), (1,0) and (0,1), none of which holds the text.
  EXPECT_EQ(Num(F_DS_Grid_Value_Disk_Exists, {Real(search), Real(0), Real(0), Real(1), Text("k")}), 0);
}

TEST_F(Grid, ReleaseHandlersStayInsideTheGrid) {
  double id = Make(2, 2);
  EXPECT_EQ(Printed(F_DS_Grid_Get_Release, {Real(id), Real(5), Real(0)}), "");
  // Each number serves as a grid id and as a position: -1 is below both ranges, 2 is one past the
  // last cell and no grid's id, and 1e6 is far beyond. The release handlers ignore them without a
  // report.
  for (double bad : {-1.0, 2.0, 1e6}) {
    Call(F_DS_Grid_Set_Release, {Real(bad), Real(0), Real(0), Real(1)});
    Call(F_DS_Grid_Set_Release, {Real(id), Real(bad), Real(bad), Real(1)});
    EXPECT_TRUE(Call(F_DS_Grid_Get_Release, {Real(bad), Real(0), Real(0)}).IsUndefined());
  }
  Call(F_DS_Grid_Set_Release, {Real(id), Real(1), Real(1), Real(6)});
  EXPECT_TRUE(Call(F_DS_Grid_Get_Release, {Real(id), Real(1), Real(1)}).IsReal(6));
  EXPECT_EQ(Missing(), 0);
  // The rejected writes all carried real 1, so an empty set shows that none of them reached a
  // cell; the 6 at (1,1) is not counted.
  EXPECT_EQ(Ones(id).size(), 0u);
}

}  }  // namespace
