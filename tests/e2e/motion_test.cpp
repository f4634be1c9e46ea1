// Motion, paths and planning from game code through the vantor binary: a
// motion grid searched around a forbidden cell, the linear planner writing a
// path, snapping, wrapping and distances, in both code layouts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Number(double d) { return "    push.d " + std::to_string(d) + "\n    conv.d.v\n"; }
// f(args...): the last argument is pushed first.
std::string Call(const std::string& name, const std::vector<double>& args) {
  std::string code;
  for (size_t i = args.size(); i-- > 0;) code += Number(args[i]);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Show() { return "    call.i show_debug_message 1\n    popz.v\n"; }
std::string Drop() { return "    popz.v\n"; }
std::string ShowSelf(const std::string& variable) { return "    push.v self." + variable + "\n" + Show(); }

// The grid id goes to self.g (the first grid made: 0). The mover is hidden:
// nothing is drawn (the device never opens).
const std::string kGame =
    "sprite square size 10 10\n"
    "path route\n  point 0 0\nend\n"
    "object mover sprite 0 visible 0\n"
    "  event create\n" +
    Call("mp_grid_create", {0, 0, 3, 2, 32, 32}) + "    pop.v.v self.g\n" +
    Call("mp_grid_add_cell", {0, 1, 0}) + Drop() +
    Call("mp_grid_path", {0, 0, 10, 10, 80, 10, 0}) + Show() +          // 1: around the cell below
    Call("path_get_number", {0}) + Show() +                              // 5
    Call("path_get_point_y", {0, 2}) + Show() +                          // 48
    Call("mp_grid_get_cell", {0, 1, 0}) + Show() +                       // -1
    Call("mp_linear_path", {0, 100, 50, 20, 0}) + Show() +               // 1
    Call("path_get_number", {0}) + Show() +                              // 4: 50, 70, 90, 100
    ShowSelf("x") +                                                      // 50: left where it was
    Call("move_snap", {32, 32}) + Drop() + ShowSelf("x") +               // 64
    Call("place_snapped", {32, 0}) + Show() +                            // 1
    Call("distance_to_point", {100, 35}) + Show() +                      // 27 (the box: 64..73 by 32..41)
    "    push.d -5\n    conv.d.v\n    pop.v.v self.x\n" +
    Call("move_wrap", {1, 0, 0}) + Drop() + ShowSelf("x") +              // 195
    Call("motion_set", {90, 3}) + Drop() + ShowSelf("vspeed") +          // -3
    "  end\n"
    "end\n"
    "room r0 width 200 height 100\n"
    "  instance mover 50 20\n"
    "end\n";

TEST(Motion, GridsPlannersAndMovesFromGameCode) {
  const std::string expected = "1\n5\n48\n-1\n1\n4\n50\n64\n1\n27\n195\n-3\n";
  for (int level : {17, 14}) {
    SCOPED_TRACE(level);
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game("format " + std::to_string(level) + "\n" + kGame), {}, 1);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, expected) << run.err;
  }
}

}  }  // namespace
