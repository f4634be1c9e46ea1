// The argument built-in variables inside a script called with two arguments.
#include "vm_eval.h"

namespace { namespace VANTOR_UNITY_ID {

using ArgumentsTest = VMEvalTest;

// The 20 is pushed first and the 10 last, so argument0 is 10 and argument1 is 20: the last value
// pushed becomes the first argument. The body opens the unit scr_x, so what it returns passes
// through the caller's own ret.v to Eval.
std::string Call(ArgumentsTest& t, const char* body) {
  return t.Eval(
      "push.d 20\nconv.d.v\npush.d 10\nconv.d.v\ncall.i scr_x 2\n"
      "ret.v\n.unit scr_x\n" + std::string(body),
      'v');
}

TEST_F(ArgumentsTest, ReadsAndWritesOfTheRunningLevelsArguments) {
  const std::pair<const char*, const char*> cases[] = {
      {"push.v self.argument0\nret.v", "real:10"},
      {"push.v self.argument1\nret.v", "real:20"},
      {"push.v self.argument3\nret.v", "undefined"},
      {"push.i 1\npush.v self.argument[]\nret.v", "real:20"},
      {"push.v self.argument_count\nret.v", "real:2"},
      {"push.d 5\nconv.d.v\npush.i 20\npop.v.v self.argument[]\npush.v self.argument0\nret.v", "real:5"},
      {"push.d 7\nconv.d.v\npop.v.v self.argument1\npush.v self.argument1\nret.v", "real:7"},
      {"push.d 7\nconv.d.v\npop.v.v self.argument5\npush.v self.argument5\nret.v", "undefined"},
  };
  for (auto& [body, expected] : cases) EXPECT_EQ(Call(*this, body), expected) << body;
  // Code run outside a call has no arguments, which gives a count of 0 and not an error.
  EXPECT_EQ(Eval("push.v self.argument_count\nret.v", 'v'), "real:0");
}

TEST_F(ArgumentsTest, ReadingAnArgumentThatWasNotGivenIsAnError) {
  // Only one argument is given and index 3 goes through argument[]; this raises an error, whereas
  // reading argument3 by name gives undefined.
  std::string error = ErrorOf(
      "push.d 20\nconv.d.v\ncall.i scr_x 1\npopz.v\n.unit scr_x\npush.i 3\npush.v self.argument[]\npopz.v\n");
  EXPECT_NE(error.find("illegal access of argument, argument is not provided to script"), std::string::npos) << error;
}

}  }  // namespace
