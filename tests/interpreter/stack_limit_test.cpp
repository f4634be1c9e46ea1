// The operand stack's limit: runaway recursion is a "stack overflow" error;
// when the run goes on after it, every script level is left cleanly.
#include <string>

#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "vm_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

struct StackLimitTest : VMTest {
  void TearDown() override {
    Run_HasExitGame = false;
    VMIgnoreErrors = false;
    VMTest::TearDown();
  }

  // main calls scr_runaway; each level keeps a local and calls on with 64
  // copies of its first argument (1,128 bytes a level, so the limit comes
  // after some 237,000 levels). Code after the call sets self.py.
  CCodeUnit* LoadRunaway() {
    return Load(
        ".unit vnl_main\npush.d 5\nconv.d.v\ncall.i scr_runaway 1\npop.v.v self.px\n"
        "push.i 1\npop.v.i self.py\n"
        ".unit scr_runaway\n.locals 1\npush.v self.argument0\npop.v.v local.t\n"
        "push.v self.argument0\ndup.v 0\ndup.v 1\ndup.v 3\ndup.v 7\ndup.v 15\ndup.v 31\n"
        "call.i scr_runaway 64\nret.v\n");
  }
};

// depth(n) = n by n nested calls.
const char* const kDepthScript =
    ".unit scr_depth\npush.v self.argument0\npush.d 0\ncmp.d.v le\nbf more\npush.d 0\nconv.d.v\nret.v\n"
    "more: push.v self.argument0\npush.d 1\nsub.d.v\ncall.i scr_depth 1\npush.d 1\nadd.d.v\nret.v\n";

// Two runs whose stacks grow at once (the inner one started from the
// deepest level of the outer): each keeps its own items, and both stacks go
// back afterwards.
TEST_F(StackLimitTest, NestedRunsGrowTheirOwnStacks) {
  BuiltinProbe.nested = Load(std::string(".unit inner\npush.d 3000\nconv.d.v\ncall.i scr_depth 1\nret.v\n") +
                             kDepthScript);
  CCodeUnit* outer = Load(
      ".unit outer\npush.d 2000\nconv.d.v\ncall.i scr_down 1\nret.v\n"
      ".unit scr_down\npush.v self.argument0\npush.d 0\ncmp.d.v le\nbf more\n"
      "call.i test_nested 0\npush.v self.argument0\nadd.v.v\nret.v\n"
      "more: push.v self.argument0\npush.d 1\nsub.d.v\ncall.i scr_down 1\npush.v self.argument0\nadd.v.v\nret.v\n");
  int32_t pool = VM_StackPoolStats().inUse;
  for (int run = 0; run < 2; ++run) {  // the second run reuses what the first gave back
    SValue r = RunUnit(outer, self_, self_);
    EXPECT_EQ(r.val, 3000 + 2000 * 2001 / 2) << run;
    EXPECT_EQ(VM_StackPoolStats().inUse, pool);
  }
}

TEST_F(StackLimitTest, WithAnExitGameTheReportNamesTheScriptAndTheLevelsAreLeft) {
  CCodeUnit* main = LoadRunaway();
  uint32_t objects = ObjectTable.count;
  int32_t pool = VM_StackPoolStats().inUse;
  Run_HasExitGame = true;  // the report stays in error_last and the run goes on
  RunUnit(main, self_, self_);
  ASSERT_TRUE(ErrorLast);
  std::string report = ErrorLast->m_pString;
  EXPECT_NE(report.find("Execution Error - stack overflow calling script scr_runaway: "), std::string::npos)
      << report.substr(0, 2000);
  EXPECT_NE(report.find("limit of 255 MB"), std::string::npos) << report.substr(0, 2000);
  // Fifty innermost and fifty outermost callers, the others counted.
  EXPECT_NE(report.find(" more script levels ...\nscr_runaway\n"), std::string::npos) << report.substr(0, 4000);
  EXPECT_LT(report.size(), 10000u);
  EXPECT_EQ(SValue_Kind(*InstanceVar(self_, "py")), VALUE_UNSET);  // the run ended
  EXPECT_EQ(VMCurrentFrame, nullptr);
  EXPECT_EQ(VM_StackPoolStats().inUse, pool);
  EXPECT_EQ(ObjectTable.count, objects);  // every level's locals were freed
}

TEST_F(StackLimitTest, IgnoredTheOverflowEndsTheRun) {
  CCodeUnit* main = LoadRunaway();
  uint32_t objects = ObjectTable.count;
  VMIgnoreErrors = true;
  RunUnit(main, self_, self_);
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_FALSE(ErrorLast);
  EXPECT_EQ(SValue_Kind(*InstanceVar(self_, "py")), VALUE_UNSET);
  EXPECT_EQ(VMCurrentFrame, nullptr);
  EXPECT_EQ(ObjectTable.count, objects);
}

}  }  // namespace
