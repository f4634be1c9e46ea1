// Branches, built-in calls with their argument counts, script calls,
// returns and exits, nested frames.
#include <cstring>

#include "foundation/builtins.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "vm_fixture.h"
#include "world/instance.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

using CallsTest = VMTest;

std::string Text(const SValue* v) {
  if (!v || SValue_Kind(*v) != VALUE_STRING || !v->pRefString || !v->pRefString->m_pString) return "<none>";
  return v->pRefString->m_pString;
}

TEST_F(CallsTest, BranchesFollowTheirCondition) {
  const std::pair<const char*, double> cases[] = {
      {"push.b true\nbt yes", 2},  {"push.b false\nbt yes", 1}, {"push.b false\nbf yes", 2},
      {"push.b true\nbf yes", 1},  {"b yes", 2},
      {"b fwd\nback: b yes\nfwd: b back", 2},
  };
  for (auto& [head, expected] : cases) {
    Run(std::string(head) + "\npush.i 1\npop.v.i self.px\nexit.i\nyes: push.i 2\npop.v.i self.px\n");
    EXPECT_EQ(Real(InstanceVar(self_, "px")), expected) << head;
  }
}

TEST_F(CallsTest, BuiltinCallsTakeTheirArgumentsAndLeaveOneResult) {
  const char* prelude = "push.i 3\npop.v.i self.hp\npush.i 4\npop.v.i self.b\npush.i 99\npop.v.i self.l\n";
  struct SCase {
    const char* call;
    int argc;
    double result;
    std::vector<double> args;
  };
  const SCase cases[] = {
      {"call.i test_sum 0", 0, 0, {}},
      {"push.v self.hp\ncall.i test_sum 1", 1, 3, {3}},
      {"push.v self.b\npush.v self.hp\ncall.i test_sum 2", 2, 7, {3, 4}},
      {"push.v self.l\npush.v self.b\npush.v self.hp\ncall.i test_sum 3", 3, 106, {3, 4, 99}},
  };
  for (const SCase& c : cases) {
    // A sentinel under the arguments must stay where it is.
    Run(std::string(prelude) + "push.v self.l\n" + c.call + "\npop.v.v self.px\npop.v.v self.py\n");
    EXPECT_EQ(BuiltinProbe.lastArgc, c.argc) << c.call;
    EXPECT_EQ(BuiltinProbe.lastArgs, c.args) << c.call;
    EXPECT_EQ(BuiltinProbe.lastName, "test_sum");
    EXPECT_EQ(Real(InstanceVar(self_, "px")), c.result) << c.call;
    EXPECT_EQ(Real(InstanceVar(self_, "py")), 99) << c.call;
  }
  EXPECT_EQ(VMCurrentBuiltin, nullptr);
  Run("call.i test_text 0\npop.v.v self.s\ncall.i $500001 0\npop.v.v self.px");
  EXPECT_EQ(Text(InstanceVar(self_, "s")), "made");
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 0);
}

TEST_F(CallsTest, ScriptsReturnTheirValueInPlaceOfTheArguments) {
  const char* scripts =
      ".unit scr_first\n.args 2\npush.v argument.$0\nret.v\n"
      ".unit scr_count\ncall.i test_argcount 0\nret.v\n"
      ".unit scr_falls\npush.i 1\npop.v.i self.py\n"
      ".unit scr_exits\nexit.i\npush.i 1\npop.v.i self.py\n"
      ".unit scr_empty\n";
  struct SCase {
    const char* main;
    double x;
  };
  const SCase cases[] = {
      {"push.v self.l\npush.v self.hp\ncall.i scr_first 2\npop.v.v self.px", 3},
      {"push.v self.l\npush.v self.l\npush.v self.hp\ncall.i scr_count 3\npop.v.v self.px", 3},
      {"call.i scr_count 0\npop.v.v self.px", 0},
      {"push.v self.hp\ncall.i scr_falls 1\npop.v.v self.px", 0},
      {"push.v self.hp\ncall.i scr_exits 1\npop.v.v self.px", 0},
      {"push.v self.hp\ncall.i scr_empty 1\npop.v.v self.px", 0},
      {"push.v self.l\npush.v self.hp\npush.v self.b\ncall.i script_execute 3\npop.v.v self.px", 3},
  };
  for (const SCase& c : cases) {
    Run(std::string(".unit main\npush.i 3\npop.v.i self.hp\npush.i 0\npop.v.i self.b\npush.i 99\npop.v.i self.l\n"
                    "push.v self.l\n") +
        c.main + "\npop.v.v self.l\nexit.i\n" + scripts);
    EXPECT_EQ(Real(InstanceVar(self_, "px")), c.x) << c.main;
    EXPECT_EQ(Real(InstanceVar(self_, "l")), 99) << c.main;  // the sentinel under the call
  }
}

TEST_F(CallsTest, DeepRecursionGrowsTheStack) {
  BuiltinProbe.countdown = 400;
  Run(".unit main\ncall.i scr_deep 0\npopz.v\npush.i 1\npop.v.i self.px\n"
      ".unit scr_deep\ncall.i test_countdown 0\nbt more\npop.e.i 0 3\nexit.i\n"
      "more: pop.e.i 0 3\ncall.i scr_deep 0\npopz.v\nexit.i\n");
  EXPECT_EQ(BuiltinProbe.countdown, -1);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 1);
  EXPECT_EQ(VMCurrentFrame, nullptr);
}

// Each level reads its argument after its callee returned, while the
// levels above and below were written before and after the stack left its
// first block and grew: every level's record must give back its caller's
// arguments and base. sum(n) = n + sum(n - 1) over 1,000 levels, through
// the run loop's own call and return (fast forms) and the handlers'.
TEST_F(CallsTest, LevelsKeepTheirArgumentsWhileTheStackGrowsUnderThem) {
  const char* program =
      ".unit main\npush.i 1000\nconv.i.v\ncall.i scr_sum 1\npop.v.v self.px\n"
      ".unit scr_sum\npush.v argument.$0\npush.i 0\ncmp.i.v le\nbf more\npush.i 0\nconv.i.v\nret.v\n"
      "more: push.v argument.$0\npush.i 1\nsub.i.v\ncall.i scr_sum 1\npush.v argument.$0\nadd.v.v\nret.v\n";
  for (bool fast : {true, false}) {
    VM_UseFastForms = fast;
    Run(program);
    VM_UseFastForms = true;
    EXPECT_EQ(Real(InstanceVar(self_, "px")), 500500) << "fast forms " << fast;
    EXPECT_EQ(VMCurrentFrame, nullptr);
  }
}

TEST_F(CallsTest, ReturnsAndExitsAtTheOutermostLevel) {
  EXPECT_EQ(Run("exit.i").val, -12345);
  SValue r = Run("push.i 5\npop.v.i self.hp\npush.v self.hp\nret.v");
  EXPECT_EQ(SValue_Kind(r), VALUE_REAL);
  EXPECT_EQ(r.val, 5);
  EXPECT_EQ(SValue_Kind(Run("ret.e")), VALUE_UNDEFINED);
  EXPECT_EQ(Run("push.v self.hp\npopz.v").val, -12345);  // nothing left on the stack
}

TEST_F(CallsTest, NestedFramesTakeTheirOwnStacksAndRestoreTheArguments) {
  BuiltinProbe.nested = Load(".unit inner\ncall.i test_argcount 0\nret.v\n");
  CCodeUnit* outer = Load(".unit outer\ncall.i test_nested 0\npop.v.v self.px\ncall.i test_argcount 0\nret.v\n");
  SValue args[3] = {};
  int before = VM_StackPoolStats().inUse;
  VMArgumentCount = 7;
  SValue r = RunUnit(outer, nullptr, nullptr, 3, args);
  EXPECT_EQ(r.val, 3);                                   // the outer run sees its 3 arguments
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 0);           // the inner run has none
  EXPECT_EQ(VMArgumentCount, 7);
  EXPECT_EQ(BuiltinProbe.poolDuringNested, before + 1);
  EXPECT_EQ(VM_StackPoolStats().inUse, before);
  EXPECT_EQ(VMCurrentFrame, nullptr);
}

TEST_F(CallsTest, MissingScriptIsAnError) {
  CCodeUnit* unit = Load(".unit vnl_main\ncall.i $100050 0\n");
  EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255), "call to non-existent script\n");
}

}  // namespace

namespace {

// 4-byte items under 16-byte values leave the values on 4-byte boundaries.
TEST_F(CallsTest, ValuesOnOddStackPositionsWork) {
  Run(".unit main\npush.i 3\npop.v.i self.hp\n"
      "push.i 77\npush.v self.hp\npush.v self.hp\ncall.i test_sum 2\npop.v.v self.px\n"
      "push.v self.hp\ncall.i scr_id 1\npop.v.v self.py\n"
      "push.v self.hp\ndup.v 0\npop.v.v self.b\npop.v.v self.l\n"
      "pop.v.i self.s\n"
      ".unit scr_id\n.locals 1\npush.i 5\npush.v argument.$0\npop.v.v local.t\npushloc.v t\nret.v\n");
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 6);
  EXPECT_EQ(Real(InstanceVar(self_, "py")), 3);
  EXPECT_EQ(Real(InstanceVar(self_, "b")), 3);
  EXPECT_EQ(Real(InstanceVar(self_, "s")), 77);
}

}  // namespace

}  }  // namespace
