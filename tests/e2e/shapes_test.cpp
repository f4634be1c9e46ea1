// One game in the shapes of our writer and in the shapes other compilers
// emit (numbers pushed as doubles, generic pushes of locals and globals,
// argumentN read through self, call results converted before the next
// call), also at format level 14 where the loader rewrites the old opcodes:
// an arithmetic loop over locals, recursive scripts, and movers updating
// their own variables in their step event; every run prints the same lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// show: s of the loop (the sum of i / 4 for i below 1000), fib(15), depth
// (300) when depth(200) holds, and at the end step of frame 5 the sum of
// px + py + steps over 50 movers.
const char* const kGame =
    "script fib\n"
    ".args 1\n"
    "  push.v argument.$0\n"
    "  push.e 2\n"
    "  cmp.i.v lt\n"
    "  bf recurse\n"
    "  push.v argument.$0\n"
    "  ret.v\n"
    "recurse:\n"
    "  push.v argument.$0\n"
    "  push.e 1\n"
    "  sub.i.v\n"
    "  call.i fib 1\n"
    "  conv.v.d\n"
    "  push.v argument.$0\n"
    "  push.e 2\n"
    "  sub.i.v\n"
    "  call.i fib 1\n"
    "  add.v.d\n"
    "  ret.v\n"
    "end\n"
    "script depth\n"
    ".args 1\n"
    "  pushbltn.v argument0\n"
    "  push.e 0\n"
    "  cmp.i.v le\n"
    "  bf more\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  ret.v\n"
    "more:\n"
    "  pushbltn.v argument0\n"
    "  pushi 1\n"
    "  sub.i.v\n"
    "  call.i depth 1\n"
    "  pushi 1\n"
    "  add.i.v\n"
    "  ret.v\n"
    "end\n"
    "global_init\n"
    ".locals 2\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  pop.v.v local.s\n"
    "  push.i 0\n"
    "  pop.v.i local.i\n"
    "top:\n"
    "  pushloc.v i\n"
    "  push.i 1000\n"
    "  cmp.i.v lt\n"
    "  bf done\n"
    "  pushloc.v s\n"
    "  pushloc.v i\n"
    "  push.d 0.5\n"
    "  mul.d.v\n"
    "  add.v.v\n"
    "  pushloc.v i\n"
    "  push.e 4\n"
    "  div.i.v\n"
    "  sub.v.v\n"
    "  pop.v.v local.s\n"
    "  pushloc.v i\n"
    "  pushi 1\n"
    "  add.i.v\n"
    "  pop.v.v local.i\n"
    "  b top\n"
    "done:\n"
    "  pushloc.v s\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "  push.e 15\n"
    "  conv.i.v\n"
    "  call.i fib 1\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "  push.i 200\n"
    "  conv.i.v\n"
    "  call.i depth 1\n"
    "  conv.v.b\n"
    "  bf none\n"
    "  push.i 300\n"
    "  conv.i.v\n"
    "  call.i depth 1\n"
    "  call.i show_debug_message 1\n"
    "  popz.v\n"
    "none:\n"
    "  push.i 0\n"
    "  pop.v.i global.made\n"
    "make:\n"
    "  pushglb.v made\n"
    "  push.i 50\n"
    "  cmp.i.v lt\n"
    "  bf made_all\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  push.e 0\n"
    "  conv.i.v\n"
    "  call.i instance_create_depth 4\n"
    "  popz.v\n"
    "  pushglb.v made\n"
    "  pushi 1\n"
    "  add.i.v\n"
    "  pop.v.v global.made\n"
    "  b make\n"
    "made_all:\n"
    "end\n"
    "object mover\n"
    "  event create\n"
    "    pushglb.v made\n"
    "    push.e 13\n"
    "    mul.i.v\n"
    "    pop.v.v self.px\n"
    "    pushglb.v made\n"
    "    push.e 9\n"
    "    mul.i.v\n"
    "    pop.v.v self.py\n"
    "    push.d 1.5\n"
    "    pop.v.d self.vx\n"
    "    push.d -0.75\n"
    "    pop.v.d self.vy\n"
    "    push.i 0\n"
    "    pop.v.i self.steps\n"
    "  end\n"
    "  event step\n"
    "    push.v self.px\n"
    "    push.v self.vx\n"
    "    add.v.v\n"
    "    pop.v.v self.px\n"
    "    push.v self.px\n"
    "    push.i 640\n"
    "    cmp.i.v gt\n"
    "    bf px_low\n"
    "    push.v self.px\n"
    "    push.i 640\n"
    "    sub.i.v\n"
    "    pop.v.v self.px\n"
    "  px_low:\n"
    "    push.v self.py\n"
    "    push.v self.vy\n"
    "    add.v.v\n"
    "    pop.v.v self.py\n"
    "    push.v self.py\n"
    "    push.e 0\n"
    "    cmp.i.v lt\n"
    "    bf py_done\n"
    "    push.v self.py\n"
    "    push.i 480\n"
    "    add.i.v\n"
    "    pop.v.v self.py\n"
    "  py_done:\n"
    "    push.v self.steps\n"
    "    pushi 1\n"
    "    add.i.v\n"
    "    pop.v.v self.steps\n"
    "  end\n"
    "end\n"
    "object counter\n"
    "  event create\n"
    "    push.d 0\n"
    "    pop.v.d self.frames\n"
    "  end\n"
    "  event end_step\n"
    "    push.v self.frames\n"
    "    pushi 1\n"
    "    add.i.v\n"
    "    pop.v.v self.frames\n"
    "    push.v self.frames\n"
    "    push.e 5\n"
    "    cmp.i.v eq\n"
    "    bf running\n"
    "    push.i 0\n"
    "    pop.v.i global.sum\n"
    "    push.i 0\n"
    "    pushenv sum_end\n"
    "  sum_body:\n"
    "    pushglb.v sum\n"
    "    push.v self.px\n"
    "    add.v.v\n"
    "    push.v self.py\n"
    "    add.v.v\n"
    "    push.v self.steps\n"
    "    add.v.v\n"
    "    pop.v.v global.sum\n"
    "  sum_end:\n"
    "    popenv sum_body\n"
    "    pushglb.v sum\n"
    "    call.i show_debug_message 1\n"
    "    popz.v\n"
    "  running:\n"
    "  end\n"
    "end\n"
    "room arena width 640 height 480\n"
    "  instance counter 0 0\n"
    "end\n"
;

// Each variant is built from the same kGame text and held to one list of expected lines, so a
// variant whose arithmetic, calls or with loop behave differently fails on the first line that
// differs. An ASSERT stops the whole test, leaving later variants untried, while a failed EXPECT
// lets the loop go on to the next one.
TEST(Shapes, EveryShapeRunsTheSameGame) {
  struct SVariant {
    // Used only in failure messages, to tell which pass of the loop went wrong.
    const char* name;
    // Put in front of kGame before the build, so it must be empty or end in a newline; otherwise
    // it would run into the line "script fib".
    std::string header;
    AsmShapes shapes;
  };
  const SVariant variants[] = {
      {"ours", "", AsmShapes::Ours},
      {"other", "", AsmShapes::Other},
      {"other at format 14", "format 14\n", AsmShapes::Other},
  };
  // The last value starts from made = 0 to 49: px is 13 * made and py is 9 * made, together 22 *
  // 1225 = 26950. Five steps add 50 * 7.5 to px, take 50 * 3.75 from py and count 250 steps,
  // giving 27387.5. Mover 49 goes 637, 638.5, 640, 641.5 and wraps only on the third step, as 640
  // is not above 640: minus 640. Mover 0 drops to -0.75 at once: plus 480. That leaves 27227.5,
  // shown with two decimals.
  const std::vector<std::string> expected = {"124875", "610", "300", "27227.50"};
  for (const SVariant& v : variants) {
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(GameWriter_BuildFromText(v.header + kGame, file, error, v.shapes)) << v.name << ": " << error;
    // Made anew in each pass, so a variant never runs in a folder that an earlier one has used.
    CTempFolder folder;
    // The counter prints the sum in its fifth end step, so the run has to last at least five
    // frames; a lower number here would lose the last expected line.
    SRunResult r = RunGame(folder, file, {}, 6);
    EXPECT_EQ(r.status, 0) << v.name << ": " << r.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(r.out, expected, missing)) << v.name << ": no line " << missing << " in\n" << r.out;
    // Checked apart from the status and the lines, so that an error text on stderr fails the
    // variant even when the game prints everything and exits with 0.
    EXPECT_EQ(r.err.find("ERROR"), std::string::npos) << v.name << ": " << r.err;
  }
}

// The shapes line of a game text chooses the shapes as --shapes does.
TEST(Shapes, AShapesLineInTheTextChoosesThem) {
  std::vector<uint8_t> byOption, byLine, ours;
  std::string error;
  ASSERT_TRUE(GameWriter_BuildFromText(kGame, byOption, error, AsmShapes::Other)) << error;
  // The shapes argument is left out here, so only the line in the text can make this build differ
  // from the default one below.
  ASSERT_TRUE(GameWriter_BuildFromText(std::string("shapes other\n") + kGame, byLine, error)) << error;
  ASSERT_TRUE(GameWriter_BuildFromText(kGame, ours, error)) << error;
  EXPECT_EQ(byLine, byOption);
  // Keeps the comparison above meaningful: if the shapes changed nothing in the file, byLine and
  // byOption would be equal even with the line ignored.
  EXPECT_NE(ours, byOption);
  EXPECT_FALSE(GameWriter_BuildFromText("shapes theirs\n", ours, error));
  EXPECT_EQ(error, "line 1: shapes takes ours or other");
}

}  }  // namespace
