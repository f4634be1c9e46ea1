// Pushes and pops through every selector, arrays with the packed index,
// the direct pushes, dup and rotation, and their error reports.
#include <cstring>

#include "foundation/console.h"
#include "foundation/object.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "network/debug_watch.h"
#include "vm_fixture.h"
#include "world/instance.h"

namespace { namespace VANTOR_UNITY_ID {

using VariablesTest = VMTest;

std::string Text(const SValue* v) {
  if (!v || SValue_Kind(*v) != VALUE_STRING || !v->pRefString || !v->pRefString->m_pString) return "<none>";
  return v->pRefString->m_pString;
}

// One program and the value it must leave in self.px. The kind picks the field that is compared:
// i64 for VALUE_INT64, otherwise text when it is not null, otherwise real.
struct SPushCase {
  const char* source;
  uint32_t kind;
  double real;
  int64_t i64;
  const char* text;
};

// Integers pushed as 32 bits are stored as reals. The 64-bit value 1099511627776 is too large for
// an int32 and keeps its kind through pop.v.l, while pop.i.l turns it into a real, which holds it
// exactly.
TEST_F(VariablesTest, PushesOfEachTypeStoreAsTheirKind) {
  const char* watch[] = {"watched"};
  Debug_SetWatchStrings(watch, 1);
  const SPushCase cases[] = {
      {"push.d 2.5\npop.v.d self.px", VALUE_REAL, 2.5, 0, nullptr},
      {"push.i -7\npop.v.i self.px", VALUE_REAL, -7, 0, nullptr},
      {"push.l 1099511627776\npop.v.l self.px", VALUE_INT64, 0, 1099511627776LL, nullptr},
      {"push.l 1099511627776\npop.i.l self.px", VALUE_REAL, 1099511627776.0, 0, nullptr},
      {"push.b true\npop.v.b self.px", VALUE_BOOL, 1, 0, nullptr},
      {"push.e -3\npop.v.i self.px", VALUE_REAL, -3, 0, nullptr},
      {"pushi 300\npop.v.i self.px", VALUE_REAL, 300, 0, nullptr},
      {"push.s \"hey\"\npop.v.s self.px", VALUE_STRING, 0, 0, "hey"},
      {"push.s \"top\"\npop.i.s self.px", VALUE_STRING, 0, 0, "top"},
      {"push.w 0\npop.v.s self.px", VALUE_STRING, 0, 0, "watched"},
      {"push.d 4\npop.v.d other.hp\npush.v other.hp\npop.v.v self.px", VALUE_REAL, 4, 0, nullptr},
  };
  // The programs share one self_, so px still holds the previous case's value until the next
  // program overwrites it.
  for (const SPushCase& c : cases) {
    Run(c.source);
    const SValue* x = InstanceVar(self_, "px");
    ASSERT_TRUE(x) << c.source;
    EXPECT_EQ(SValue_Kind(*x), c.kind) << c.source;
    if (c.kind == VALUE_INT64) EXPECT_EQ(x->v64, c.i64) << c.source;
    else if (c.text) EXPECT_EQ(Text(x), c.text) << c.source;
    else EXPECT_EQ(x->val, c.real) << c.source;
  }
  // The watch strings live in a local array, so the pointer to it is dropped before the test
  // returns.
  Debug_SetWatchStrings(nullptr, 0);
}

// With ret.f or ret.i the result holds the bare item and not a tagged value. The test therefore
// copies the first four bytes out and ignores the kind.
TEST_F(VariablesTest, TypedReturnAtDepthZeroLeavesTheRawItemOnTop) {
  SValue r = Run("push.f 0.75\nret.f");
  float f;
  std::memcpy(&f, &r, 4);
  EXPECT_EQ(f, 0.75f);
  r = Run("push.i 41\nret.i");
  int32_t i;
  std::memcpy(&i, &r, 4);
  EXPECT_EQ(i, 41);
}

// One store and the cell it must reach. The word in where picks the owner, and other_ is the
// fallback for a word that is not listed.
struct SStoreCase {
  const char* source;
  const char* where;  // "self", "other", "global"
  const char* name;
  double value;
};

TEST_F(VariablesTest, StoresReachTheirSelectorsTarget) {
  // The new object has object 0 as its parent, so a store through object index 0 must reach this
  // instance as well as self_ and other_.
  int child = AddObject("obj_child", 0);
  CGameInstance* kid = AddInstance(child, 100005);
  // The values run from 1 to 10 without repeats, so a cell left over from an earlier case cannot
  // pass for the expected one. In the stack case the -2 pushed after the value selects other as
  // the target.
  const SStoreCase cases[] = {
      {"push.i 1\npop.v.i self.px", "self", "px", 1},
      {"push.i 2\npop.v.i other.px", "other", "px", 2},
      {"push.i 3\npop.v.i global.g", "global", "g", 3},
      {"push.i 4\npop.v.i id:100001.py", "other", "py", 4},
      {"push.i 5\npushi -2\npop.v.i stack.py", "other", "py", 5},
      {"push.i 6\npop.v.i globalorself.hp", "self", "hp", 6},
      {"push.i 7\npop.v.i localorself.hp", "self", "hp", 7},
      {"push.i 8\npop.v.i local.t\npush.v local.t\npop.v.v self.py", "self", "py", 8},
      {"push.i 9\npop.v.i other.b\npush.v other.b\npop.v.v local.t\npushloc.v t\npop.v.v self.b", "self", "b", 9},
      {"push.i 10\npop.v.i 0.l", "kid", "l", 10},  // an object index reaches its descendants
  };
  for (const SStoreCase& c : cases) {
    Run(c.source);
    const SValue* v = std::strcmp(c.where, "global") == 0 ? GlobalVar(c.name)
                      : std::strcmp(c.where, "self") == 0 ? InstanceVar(self_, c.name)
                      : std::strcmp(c.where, "kid") == 0  ? InstanceVar(kid, c.name)
                                                          : InstanceVar(other_, c.name);
    ASSERT_TRUE(v) << c.source;
    EXPECT_EQ(SValue_Kind(*v), VALUE_REAL) << c.source;
    EXPECT_EQ(v->val, c.value) << c.source;
  }
  // Every instance of the object (with descendants) was written.
  EXPECT_EQ(Real(InstanceVar(self_, "l")), 10);
  // Both checks look at the last case: 0.l wrote to the two instances of object 0, besides the
  // child checked in the loop.
  EXPECT_EQ(Real(InstanceVar(other_, "l")), 10);
  // A new global gets the flags word 7; a second write keeps it.
  EXPECT_EQ(GlobalVar("g")->flags, 7u);
}

TEST_F(VariablesTest, ReadsFindTheirSelectorsTarget) {
  int child = AddObject("obj_child", 0);
  CGameInstance* kid = AddInstance(child, 100005);
  // Gives px a different value in each instance (11, 22 and 55), so the number read tells which
  // one a selector picked.
  Run("push.i 11\npop.v.i self.px\npush.i 22\npop.v.i other.px\npush.i 33\npop.v.i global.g\n"
      "push.i 55\npop.v.i id:100005.px");
  // Where a selector covers several instances, the read gives one value: all.px and 0.px both give
  // 11, from self_. Object 1 has a single instance, the one holding 55.
  const std::pair<const char*, double> cases[] = {
      {"push.v self.px", 11},       {"push.v other.px", 22},      {"push.v all.px", 11},
      {"push.v global.g", 33},     {"push.v id:100001.px", 22},  {"push.v 0.px", 11},
      {"push.v 1.px", 55},          {"pushi -2\npush.v stack.px", 22},
      {"push.v globalorself.px", 11}, {"pushglb.v g", 33},
  };
  for (auto& [read, expected] : cases) {
    Run(std::string(read) + "\npop.v.v self.py");
    EXPECT_EQ(Real(InstanceVar(self_, "py")), expected) << read;
  }
  (void)kid;
}

TEST_F(VariablesTest, ArrayElementsUseThePackedIndex) {
  // An array store takes the value first and the index on top of it. Index 32001 is 1 * 32000 + 1,
  // so row 1, column 1, and a plain 2 is row 0, column 2.
  Run("push.i 7\npush.i 32001\npop.v.i self.arr[]\n"   // arr[1,1] = 7
      "push.i 32001\npush.v self.arr[]\npop.v.v self.px\n"
      "push.i 8\npush.i 2\npop.v.i global.garr[]\n"
      "push.i 2\npush.v global.garr[]\npop.v.v self.py");
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 7);
  EXPECT_EQ(Real(InstanceVar(self_, "py")), 8);
  SValue* arr = InstanceVar(self_, "arr");
  ASSERT_EQ(SValue_Kind(*arr), VALUE_ARRAY);
  SValue element{};
  // Reads the element again through the value functions, which shows that the interpreter and
  // SValue_GetElement pack the index the same way.
  EXPECT_TRUE(SValue_GetElement(element, *arr, 1 * ARRAY_INDEX_STRIDE + 1));
  EXPECT_EQ(element.val, 7);
}

// With the arguments 1 and 2, argument.$1 gives 2 for px. Argument 0 is then overwritten with 5
// and read back into py, while the caller's array keeps its 1.
TEST_F(VariablesTest, ArgumentsReadAndWriteTheRunningLevel) {
  CCodeUnit* unit = Load(
      "push.v argument.$1\npop.v.v self.px\n"
      "push.i 5\npop.v.i argument.$0\npush.v argument.$0\npop.v.v self.py\n"
      "push.i 9\npop.v.i argument.$7\n");  // beyond the count: ignored
  SValue args[2];
  args[0].val = 1;
  args[0].flags = 0;
  args[0].kind = VALUE_REAL;
  args[1] = args[0];
  args[1].val = 2;
  // Null for self and other makes RunUnit use the fixture's self_ and other_.
  RunUnit(unit, nullptr, nullptr, 2, args);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 2);
  EXPECT_EQ(Real(InstanceVar(self_, "py")), 5);
  EXPECT_EQ(args[0].val, 1);  // the run works on its own copies
}

// Three pushes leave 1, 2, 3 with 3 on top. The pick copies 1 into other.px, and dup.v 1 then
// gives 1, 2, 3, 2, 3, whose top two go to py and hp. The swap turns the remaining 1, 2, 3 into 1,
// 3, 2, so b gets 2, l gets 3 and popz.v drops the 1.
TEST_F(VariablesTest, DupAndRotationRearrangeTheStack) {
  // dup.v 1 copies the top two values; pick 2 copies the third from the top.
  Run("push.i 1\npop.v.i self.px\npush.i 2\npop.v.i self.py\npush.i 3\npop.v.i self.hp\n"
      "push.v self.px\npush.v self.py\npush.v self.hp\n"
      "dup.v pick 2\npop.v.v other.px\n"       // third from the top: x = 1
      "dup.v 1\npop.v.v other.py\npop.v.v other.hp\n"  // copies of (y, hp): hp on top
      "pop.e.v 4 0\n"                          // swap hp and y
      "pop.v.v other.b\npop.v.v other.l\npopz.v\n");
  EXPECT_EQ(Real(InstanceVar(other_, "px")), 1);
  EXPECT_EQ(Real(InstanceVar(other_, "py")), 3);
  EXPECT_EQ(Real(InstanceVar(other_, "hp")), 2);
  EXPECT_EQ(Real(InstanceVar(other_, "b")), 2);
  EXPECT_EQ(Real(InstanceVar(other_, "l")), 3);
}

// The duplicate must end up as a string object of its own: both cells read \"a\", but their
// pRefString pointers differ. The last two instructions cover a string that is dropped without
// being stored.
TEST_F(VariablesTest, StringsOnTheStackAreOwnedOnce) {
  Run("push.s \"a\"\ndup.s 0\npop.i.s self.s\npop.i.s other.s\npush.s \"b\"\npopz.s");
  EXPECT_EQ(Text(InstanceVar(self_, "s")), "a");
  EXPECT_EQ(Text(InstanceVar(other_, "s")), "a");
  EXPECT_NE(InstanceVar(self_, "s")->pRefString, InstanceVar(other_, "s")->pRefString);
}

// The message is a regular expression searched for in the error output of the ended process, so
// brackets and question marks are escaped.
struct SErrorCase {
  const char* source;
  const char* message;
};

TEST_F(VariablesTest, FailedAccessesReportAndEndTheProcess) {
  // Accesses without an array index report -2147483648 in its place, while the array case reports
  // its 5. That case writes element 0 first, so row 0 exists with length 1 and the message gives
  // the range as [1,1].
  const SErrorCase cases[] = {
      {"push.v self.hp", "Variable obj_player.hp\\(100004, -2147483648\\) not set before reading it."},
      {"push.v noone.px", "Variable <unknown_object>.<unknown variable>\\(100000, -2147483648\\) not set before"},
      {"push.i 1\npush.i 0\npop.v.i self.arr[]\npush.i 5\npush.v self.arr[]",
       "Push :: Execution Error - Variable Index \\[0,5\\] out of range \\[1,1\\] - -1.arr\\(100002,5\\)"},
      {"push.v 9.px", "Unable to find any instance for object index '9' name '<undefined>'"},
      {"push.v id:100050.px", "Unable to find any instance for object index '100050' name '<undefined>'"},
      {"push.i 1\npop.v.i all.px", "Pop :: Execution Error - Variable references invalid object \\(-3\\)"},
      {"push.i 1\npop.v.i noone.px", "Pop :: Execution Error - Variable references invalid object \\(-4\\)"},
      {"push.i 1\npop.v.i self.bv_ro", "Pop :: Execution Error - Variable set failed bv_ro - read only variable\\?"},
      {"pushloc.v t", "local variable t\\(100000, -2147483648\\) not set before reading it."},
      {"pushglb.v gs", "global variable name 'gs' index \\(100002\\) not set before reading it."},
      {"push.i 1\npop.v.f self.px", "Pop :: Execution Engine"},
  };
  for (const SErrorCase& c : cases) {
    CCodeUnit* unit = Load(std::string(".unit vnl_test\n") + c.source);
    // EXPECT_EXIT runs the unit in a child process, so ending it with code 255 leaves this process
    // and its instances untouched for the next case.
    EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255), c.message) << c.source;
  }
  // A built-in read by its id on a target that names no instance.
  const std::string id = std::to_string(Variable_BuiltIn_Find("argument2"));
  CCodeUnit* unit = Load(".unit vnl_test\npush.v argument.$" + id + "\n");
  EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255),
              "Variable <unknown_object>.argument2\\(" + id + ", -2147483648\\) not set");
}

TEST_F(VariablesTest, WritesToMissingInstancesAreFrameless) {
  // In contrast to the reads of the previous test, these writes end the process with code 1 and
  // not 255, and print the missing object's name as (null) and not <undefined>.
  const SErrorCase cases[] = {
      {"push.i 1\npop.v.i 9.px", "Unable to find any instance for object index '9' name '\\(null\\)'"},
      {"push.i 1\npop.v.i id:100050.px", "Unable to find any instance for object index '100050'"},
  };
  for (const SErrorCase& c : cases) {
    CCodeUnit* unit = Load(c.source);
    EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(1), c.message) << c.source;
  }
}

TEST_F(VariablesTest, IgnoredErrorsEndTheFrameQuietly) {
  VMIgnoreErrors = true;
  // self.hp has not been set, so the first instruction fails. The store to py at the end shows
  // whether the rest of the unit still ran.
  Run("push.v self.hp\npop.v.v self.px\npush.i 3\npop.v.i self.py");
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_EQ(InstanceVar(self_, "py")->kind, VALUE_UNSET);  // the code after the error did not run
  EXPECT_FALSE(ErrorOccurred);
}

}  }  // namespace
