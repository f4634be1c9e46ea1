// What a level gives back, through the vantor binary under the sanitizers,
// where earlier rounds left something out: a return or a throw inside a
// with-block above a fresh text (the with-block's record between the text
// and the way out), a throw with more than 64 values beneath it (a call's
// arguments, an array literal's elements, a chain of additions), an
// exception passing a frame that an earlier exception already ended, and a
// frame's own code that ends with a string's record on top. Each game's rows
// share one run, each printing its count once a step: the counts are
// right, the peak after three steps is that after one, and no run leaks or
// frees a text twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "level_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace level_code;

// switch (text) { default: body } with the text of 1,000 characters left under the body.
Code Switch(const Code& body) { return Text(500) + body + "    popz.v\n"; }
// with (ctl) { body }: the one instance of object 1.
Code With(const Code& body, const std::string& label) {
  return "    push.i 1\n    pushenv " + label + "_end\n" + label + ":\n" + body + label + "_end:\n    popenv " + label + "\n";
}
const Code kUndefinedRead = "    push.v global.u\n    push.v objvalue.x\n";
// map over [1] of script index's function value.
Code MapOne(int index) { return Ref(index) + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n"; }

struct SRow {
  const char* name;
  Code step;  // its code in the step; its counter is global.n<row>
};

// The scripts: 0 returns inside a with above a text (the with-block's record
// beneath the text); 1 throws "x" there; 2 reads a member of undefined
// there; 3 calls 4 there; 4 throws.
Code Scripts() {
  return Guarded("withReturn", With(Switch(Num(1) + "    ret.v\n"), "w")) +
         Guarded("withThrow", With(Switch(Drop(Call("\"@@throw@@\"", {Str("x")}))), "w")) +
         Guarded("withRead", With(Switch(Drop(kUndefinedRead)), "w")) +
         Guarded("withCall", With(Switch(Drop("    call.i thrower 0\n")), "w")) +
         Guarded("thrower", Drop(Call("\"@@throw@@\"", {Str("y")})));
}

constexpr int kTurns = 1000;

// n texts made afresh (small ones), beneath a member read of undefined.
Code Beneath(int n) {
  Code code;
  for (int k = 0; k < n; ++k) code += Call("string", {Var("global.c")});
  return code;
}
Code Adds(int n) {
  Code code;
  for (int k = 0; k < n; ++k) code += "    add.v.v\n";
  return code;
}

std::vector<SRow> Rows() {
  auto counted = [](int row, const Code& body) {
    return TryCatch(body, "c" + std::to_string(row), "global.n" + std::to_string(row));
  };
  return {
      // Returns inside a with-block: a called script, a map callback.
      {"return inside a with", Drop("    call.i withReturn 0\n") + Store("global.n0", Var("global.n0") + Num(1) + "    add.v.v\n")},
      {"return inside a with in a map callback", Drop(MapOne(0)) + Store("global.n1", Var("global.n1") + Num(1) + "    add.v.v\n")},
      // Throws inside a with-block: in the step's own level, in a called script, in a script called there.
      {"member read of undefined inside a with", counted(2, With(Switch(Drop(kUndefinedRead)), "w2"))},
      {"throw inside a with in a called script", counted(3, Drop("    call.i withThrow 0\n"))},
      {"member read inside a with in a called script", counted(4, Drop("    call.i withRead 0\n"))},
      {"throw in a script called inside a with", counted(5, Drop("    call.i withCall 0\n"))},
      {"throw inside a with in a map callback", counted(6, Drop(MapOne(1)))},
      // More than 64 values beneath a throwing instruction.
      {"65 arguments", counted(7, Switch(Drop(Beneath(64) + kUndefinedRead + "    call.i thrower 65\n")))},
      {"array literal of 100", counted(8, Switch(Drop(Beneath(99) + kUndefinedRead + "    call.i \"@@NewArray@@\" 100\n")))},
      {"chain of 70 additions", counted(9, Switch(Drop(Beneath(70) + kUndefinedRead + Adds(70))))},
  };
}

std::string GiveBackGame() {
  const std::vector<SRow> rows = Rows();
  Code step, setup = Store("global.go", Num(1)) + Store("global.c", Num(0)) +
                     Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n") +
                     Store("global.u", Call("\"@@delete@@\"", {Num(0)}));
  for (size_t k = 0; k < rows.size(); ++k) {
    const std::string n = "global.n" + std::to_string(k);
    setup += Store(n, Num(0));
    step += Store(n, Num(0)) + Repeat("t" + std::to_string(k), kTurns, rows[k].step) + Print({Str(rows[k].name), Var(n)});
  }
  return kHead + Scripts() + "object drv\n  event create\n" + setup + "  end\n  event step\n" + step +
         "  end\nend\nobject ctl\nend\nroom r\n  instance drv 0 0\n  instance ctl 0 0\nend\n";
}

TEST(LevelGiveBack, WhatLiesAboveAWithBlockOrPastSixtyFourValuesGoes) {
  std::string line;
  for (const SRow& row : Rows()) line += std::string(row.name) + " " + std::to_string(kTurns) + "\n";
  ExpectFlatOverSteps(GiveBackGame(), line);
}

// A game started by another (ztw_player_run), where an exception nothing
// catches does not end the process: a script body run at load leaves a
// text on its stack and calls a method of [1, 2, 3] whose callback throws.
// The first exception ends the body's frame; the method calls the callback
// again, and the next exceptions pass that ended frame as nothing. The
// starting game runs the other once (a file in the save area marks it),
// then ends.
std::string Started(const std::string& method) {
  return "window 640 480 0x8000\nscript body\n    call.i text 0\n" + Ref(1) + Num(3) + Num(2) + Num(1) +
         "    call.i \"@@NewArray@@\" 3\n    dup.v 0\n    push.v objvalue." + method +
         "\n    call.v 1\n    popz.v\nend\nscript thrower\n" + Drop(Call("\"@@throw@@\"", {Num(0)})) +
         "end\nscript text\n    push.s \"s0\"\n" + Str("r") + "    ret.v\nend\nroom r0\nend\n";
}
std::string Starter() {
  return "window 640 480 0x8000\nobject l\n  event step\n" + Call("file_exists", {Str("ran")}) +
         "    conv.v.b\n    bf start\n" + Print({Str("back")}) + Helper0("game_end") + "    b done\nstart:\n" +
         Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran")})})) +
         Drop(Call("ztw_player_run", {Str("b.ios"), Str("save_b")})) + "done:\n  end\nend\nroom r0\n  instance l 0 0\nend\n";
}

TEST(LevelGiveBack, AnExceptionPassingAnEndedFrameGivesNothingBack) {
  for (const char* method : {"map", "sort", "filter"}) {
    SCOPED_TRACE(method);
    CTempFolder folder;
    WriteBytes(folder.File("save/b.ios"), Game(Started(method)));
    const SRunResult run = RunGame(folder, Game(Starter()), {}, 20);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_NE(run.out.find("back\n"), std::string::npos) << run.out.substr(0, 3000) << run.err.substr(0, 3000);
    EXPECT_EQ(run.err.find("ERROR: AddressSanitizer"), std::string::npos) << run.err.substr(0, 3000);
  }
}

// A map callback whose code ends with a string's record on top (conv.v.s;
// ret.u): the run's result is that text, never the record's address read
// as a number; the text is given back once.
TEST(LevelGiveBack, ARunEndingWithAStringRecordOnTopYieldsNoAddress) {
  const std::string game = kHead + "script s\n" + Str("abc") + "    conv.v.s\n    ret.u\nend\n" +
                           "object drv\n  event create\n" + Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n") +
                           "  end\n  event step\n" +
                           Print({Str("["), MapOne(0) + "    dup.v 0\n    push.v objvalue.join\n    call.v 0\n", Str("]")}) +
                           "  end\nend\nroom r\n  instance drv 0 0\nend\n";
  const SRunResult run = RunSteps(game, 2);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "[ abc ]\n[ abc ]\n") << run.err.substr(0, 3000);
}

}  }  // namespace
