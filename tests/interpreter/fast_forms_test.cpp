// Fused and fast forms give what their instructions give: counted loops
// over locals, self and globals, and the cases they hand back (strings,
// int64s, unset cells).
#include "vm_eval.h"
#include "world/instance.h"

namespace {

using FastFormsTest = VMEvalTest;

TEST_F(FastFormsTest, CountedLoopsAndTheirFallbacks) {
  // for (v = 0; v < 10; v += 1) n -= 2;   over each kind of variable
  auto loop = [](const char* read, const char* write, const char* constant, const char* cmp, const char* add) {
    return std::string(".locals 2\npush.d 0\npop.v.d ") + write + "\npush.d 0\npop.v.d local.n\n" +
           "top: " + read + "\n" + constant + "\n" + cmp + "\nbf done\n" +
           "pushloc.v n\npush.d 2\nsub.d.v\npop.v.v local.n\n" + read + "\npush.e 1\n" + add + "\npop.v.v " + write +
           "\nb top\ndone: pushloc.v n\npush.d 1000\nmul.d.v\n" + read + "\nadd.v.v";
  };
  const std::pair<std::string, const char*> cases[] = {
      {loop("pushloc.v v", "local.v", "push.d 10", "cmp.d.v lt", "add.i.v"), "real:-19990"},
      {loop("push.v self.x", "self.x", "push.i 10", "cmp.i.v lt", "add.i.v"), "real:-19990"},
      {loop("pushglb.v g", "global.g", "push.e 10", "cmp.i.v lt", "add.i.v"), "real:-19990"},
      {loop("pushloc.v v", "local.v", "pushi 10", "cmp.i.v ge", "add.i.v"), "real:0"},
  };
  for (auto& [code, expected] : cases) EXPECT_EQ(Eval(code, 'v'), expected) << code;

  const std::pair<const char*, const char*> fallbacks[] = {
      // a string in the compared variable: a number against a string is unequal
      {"push.s \"a\"\npop.v.s self.s\npush.v self.s\npush.d 1\ncmp.d.v ne\nbt yes\npush.d 1\nconv.d.v\nret.v\n"
       "yes: push.d 2\nconv.d.v",
       "real:2"},
      // an int64 variable: the update keeps its kind
      {"push.l 5\npop.v.l self.l\npush.v self.l\npush.e 1\nadd.i.v\npop.v.v self.l\npush.v self.l", "int64:6"},
      // a bool variable is updated through the general form (the result is a real)
      {"push.b true\npop.v.b self.b\npush.v self.b\npush.d 1\nsub.d.v\npop.v.v self.b\npush.v self.b", "real:0"},
  };
  for (auto& [code, expected] : fallbacks) EXPECT_EQ(Eval(code, 'v'), expected) << code;
}

TEST_F(FastFormsTest, UnsetVariablesStillReport) {
  EXPECT_NE(ErrorOf("push.v self.hp\npush.d 1\ncmp.d.v lt\nbf e\ne: push.d 0\npopz.d")
                .find("Variable 100000.hp(100004, -2147483648) not set before reading it."),
            std::string::npos);
  EXPECT_NE(ErrorOf(".locals 1\npushloc.v t\npush.e 1\nadd.i.v\npop.v.v local.t")
                .find("local variable t(100000, -2147483648) not set before reading it."),
            std::string::npos);
}

}  // namespace
