// Fused and fast forms give what their instructions give: counted loops
// over locals, self and globals, and the cases they hand back (strings,
// int64s, unset cells).
#include "vm_eval.h"
#include "world/instance.h"

namespace { namespace VANTOR_UNITY_ID {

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
      {loop("push.v self.px", "self.px", "push.i 10", "cmp.i.v lt", "add.i.v"), "real:-19990"},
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

  // A back edge into a comparison of another variable, an int64: for (; j < 10; i += 1) j += 1;
  EXPECT_EQ(Eval(".locals 2\npush.d 0\npop.v.d local.i\npush.l 3\npop.v.l local.j\n"
                 "top: pushloc.v j\npush.d 10\ncmp.d.v lt\nbf done\n"
                 "pushloc.v j\npush.e 1\nadd.i.v\npop.v.v local.j\n"
                 "pushloc.v i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
                 "done: pushloc.v i\npushloc.v j\nadd.v.v",
                 'v'),
            "real:17");
}

TEST_F(FastFormsTest, ExpressionFormsAndTheirFallbacks) {
  // v = 6 (local), self.x = 3, global.g = 2 before each case.
  const std::string set = ".locals 2\npush.d 6\npop.v.d local.v\npush.d 3\npop.v.d self.px\npush.d 2\npop.v.d global.g\n";
  const std::pair<const char*, const char*> cases[] = {
      // read, constant, arithmetic
      {"pushloc.v v\npush.d 4\nsub.d.v", "real:2"},
      {"push.v self.px\npush.e 5\nmul.i.v", "real:15"},
      {"pushglb.v g\npush.i 8\ndiv.i.v", "real:0.25"},
      // ... into the item below
      {"push.d 10\nconv.d.v\npushloc.v v\npush.d 2\nmul.d.v\nsub.v.v", "real:-2"},
      {"push.d 10\nconv.d.v\npush.v self.px\npushi 1\nadd.i.v\ndiv.v.v", "real:2.5"},
      // ... an int64 below: the general form
      {"push.l 7\nconv.l.v\npushloc.v v\npush.e 1\nadd.i.v\nadd.v.v", "real:14"},
      // two reads, a constant and two operations
      {"pushloc.v v\npush.v self.px\npush.d 0.5\nmul.d.v\nsub.v.v", "real:4.5"},
      {"pushglb.v g\npushloc.v v\npush.e 3\ndiv.i.v\nadd.v.v", "real:4"},
      {"push.l 1\npop.v.l local.v\npushloc.v v\npush.v self.px\npush.d 2\nmul.d.v\nadd.v.v", "real:7"},
      // read into the item below
      {"push.d 30\nconv.d.v\npushloc.v v\ndiv.v.v", "real:5"},
      {"push.d 30\nconv.d.v\npushglb.v g\nsub.v.v", "real:28"},
      {"push.l 30\nconv.l.v\npush.v self.px\nmul.v.v", "real:90"},
      // arithmetic stored into a variable
      {"pushloc.v v\npush.v self.px\nadd.v.v\npop.v.v local.v\npushloc.v v", "real:9"},
      {"pushloc.v v\npush.v self.px\nmul.v.v\npop.v.v self.px\npush.v self.px", "real:18"},
      {"pushloc.v v\npush.v self.px\ndiv.v.v\npop.v.v global.g\npushglb.v g", "real:2"},
      // ... over a string variable, and of a string operand: the general forms
      {"push.s \"s\"\npop.v.s local.v\npush.d 1\nconv.d.v\npush.v self.px\nsub.v.v\npop.v.v local.v\npushloc.v v",
       "real:-2"},
      {"push.s \"a\"\nconv.s.v\npush.s \"b\"\nconv.s.v\nadd.v.v\npop.v.v self.px\npush.v self.px", "string:ab"},
      // a variable taking an operation with another
      {"pushloc.v v\npush.v self.px\nadd.v.v\npop.v.v local.v\npushloc.v v", "real:9"},
      {"pushglb.v g\npushloc.v v\nsub.v.v\npop.v.v global.g\npushglb.v g", "real:-4"},
      {"push.v self.px\npushglb.v g\ndiv.v.v\npop.v.v self.px\npush.v self.px", "real:1.5"},
      {"push.l 4\npop.v.l local.v\npushloc.v v\npush.v self.px\nmul.v.v\npop.v.v local.v\npushloc.v v", "real:12"},
      {"push.l 3\npop.v.l self.px\npushloc.v v\npush.v self.px\nadd.v.v\npop.v.v local.v\npushloc.v v", "real:9"},
      // a variable read that is no real leaves the fused forms to the general ones
      {"push.l 4\npop.v.l local.v\npushloc.v v\npush.d 1\nadd.d.v", "real:5"},
      {"push.l 4\npop.v.l local.v\npush.d 1\nconv.d.v\npushloc.v v\nadd.v.v", "real:5"},
  };
  for (auto& [code, expected] : cases) EXPECT_EQ(Eval(set + code, 'v'), expected) << code;

  // conv.v.i into an element read or write: in place, growing, an int64 index.
  const std::string array = ".locals 2\npush.d 5\nconv.d.v\npush.d 2.7\nconv.d.v\nconv.v.i\npop.v.v local.a[]\n";
  const std::pair<const char*, const char*> elements[] = {
      {"push.d 1.2\nconv.d.v\nconv.v.i\npush.v local.a[]", "real:0"},
      {"push.d 2.9\nconv.d.v\nconv.v.i\npush.v local.a[]", "real:5"},
      {"push.d 9\nconv.d.v\npush.d 1.5\nconv.d.v\nconv.v.i\npop.v.v local.a[]\npush.d 1\nconv.d.v\nconv.v.i\n"
       "push.v local.a[]",
       "real:9"},
      {"push.l 2\nconv.l.v\nconv.v.i\npush.v local.a[]", "real:5"},
      // growing: past the row's end (the gap holds 0) and into a new row
      {"push.d 8\nconv.d.v\npush.d 6.5\nconv.d.v\nconv.v.i\npop.v.v local.a[]\npush.d 6\nconv.d.v\nconv.v.i\n"
       "push.v local.a[]\npush.d 4\nconv.d.v\nconv.v.i\npush.v local.a[]\nadd.v.v",
       "real:8"},
      {"push.d 7\nconv.d.v\npush.d 32001\nconv.d.v\nconv.v.i\npop.v.v local.a[]\npush.d 32001\nconv.d.v\n"
       "conv.v.i\npush.v local.a[]",
       "real:7"},
      {"push.s \"t\"\nconv.s.v\npush.d 2\nconv.d.v\nconv.v.i\npop.v.v local.a[]\npush.d 2\nconv.d.v\nconv.v.i\n"
       "push.v local.a[]",
       "string:t"},
  };
  for (auto& [code, expected] : elements) EXPECT_EQ(Eval(array + code, 'v'), expected) << code;
}

TEST_F(FastFormsTest, ArgumentReads) {
  // scr_f(a): the script body ends with the returned item on top.
  auto call = [](const char* argument, const char* body) {
    return std::string(argument) + "\ncall.i scr_f 1\nret.v\n.unit scr_f\n.args 1\n" + body;
  };
  const char* smallOrLess = "push.v argument.$0\npush.d 2\ncmp.d.v lt\nbf big\npush.d 1\nconv.d.v\nret.v\n"
                            "big: push.v argument.$0\npush.d 1\nsub.d.v";
  const std::pair<std::string, const char*> cases[] = {
      {call("push.d 5\nconv.d.v", smallOrLess), "real:4"},
      {call("push.d 1\nconv.d.v", smallOrLess), "real:1"},
      {call("push.l 5\nconv.l.v", smallOrLess), "real:4"},  // an int64 argument: the general forms
      {call("push.d 5\nconv.d.v", "push.d 10\nconv.d.v\npush.v argument.$0\nmul.v.v"), "real:50"},
      {call("push.d 5\nconv.d.v", "push.d 1\npop.v.d self.px\npush.v self.px\npush.v argument.$0\nsub.v.v\n"
                                  "pop.v.v self.px\npush.v self.px"),
       "real:-4"},
  };
  for (auto& [code, expected] : cases) EXPECT_EQ(Eval(code, 'v'), expected) << code;

  // Reads and sums that run the call or return after them themselves.
  EXPECT_EQ(Eval("push.d 15\nconv.d.v\ncall.i scr_fib 1\nret.v\n.unit scr_fib\n.args 1\n"
                 "push.v argument.$0\npush.d 2\ncmp.d.v lt\nbf rec\npush.v argument.$0\nret.v\n"
                 "rec: push.v argument.$0\npush.d 1\nsub.d.v\ncall.i scr_fib 1\n"
                 "push.v argument.$0\npush.d 2\nsub.d.v\ncall.i scr_fib 1\nadd.v.v",
                 'v'),
            "real:610");
  EXPECT_EQ(Eval("push.s \"b\"\nconv.s.v\npush.s \"a\"\nconv.s.v\ncall.i scr_cat 2\nret.v\n.unit scr_cat\n.args 2\n"
                 "push.v argument.$0\npush.v argument.$1\nadd.v.v",
                 'v'),
            "string:ab");
}

TEST_F(FastFormsTest, UnsetVariablesStillReport) {
  EXPECT_NE(ErrorOf("push.v self.hp\npush.d 1\ncmp.d.v lt\nbf e\ne: push.d 0\npopz.d")
                .find("Variable obj_player.hp(100004, -2147483648) not set before reading it."),
            std::string::npos);
  EXPECT_NE(ErrorOf(".locals 1\npushloc.v t\npush.e 1\nadd.i.v\npop.v.v local.t")
                .find("local variable t(100000, -2147483648) not set before reading it."),
            std::string::npos);
}

}  }  // namespace
