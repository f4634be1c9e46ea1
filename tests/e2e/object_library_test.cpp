// A game in the object-runtime mode that uses the Object and Function,
// Array, String, Math, Number, Boolean and error libraries through method
// calls of the interpreter (call.v) and prints what they give.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "object_code.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace object_code;

// Scripts of two arguments (their top-level run at start has none).
Code Script(const std::string& name, const std::string& op) {
  // Reads argument.$1 only when argument_count is above 1, since with none there is nothing to
  // push; the skip path returns 0 instead. $0 goes on the stack before $1, so for "sub.v.v" the
  // result is first minus second: compare(3, 1) gives 2, a positive number, which sorts 1 ahead of
  // 3.
  return "script " + name + "\n"
         "  push.v self.argument_count\n  push.i 1\n  cmp.i.v gt\n  bf skip\n"
         "  push.v argument.$0\n  push.v argument.$1\n  " + op + "\n  ret.v\n"
         "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
}

Code LibraryGame(const std::string& header = "") {
  // The order compare, sum, twice is what ref(0), ref(1) and ref(2) below count on, so a script
  // put in front would shift them all. twice tests for more than 0 arguments, not more than 1,
  // because it reads $0 alone.
  Code scripts = Script("compare", "sub.v.v") + Script("sum", "add.v.v") +
                 "script twice\n  push.v self.argument_count\n  push.i 0\n  cmp.i.v gt\n  bf skip\n"
                 "  push.d 2\n  conv.d.v\n  push.v argument.$0\n  mul.v.v\n  ret.v\n"
                 "skip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
  // Script references are numbers from 100000 up, in the order the scripts are defined: ref(2)
  // pushes 100002 and so names twice.
  auto ref = [](int index) { return "    push.i " + std::to_string(100000 + index) + "\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n"; };
  // These are pieces of code text, not values. Each use below emits the read again, so arr and s
  // can be named here before the body has set them and later see the changed array.
  const Code arr = G("arr"), s = G("s"), math = G("Math"), object = G("Object");
  // The steps share state, so their order decides the results. sort works in place and leaves arr
  // as 1,2,3, which is why indexOf of 2 gives 1; concat and slice leave arr as it is, push then
  // makes it four long, and reverse starts from x. sort without a comparison goes by text, hence
  // 1,10,9. round takes 2.5 to the even 2. In the replacement text, $& stands for the matched
  // World. bind fixes 10 as the first argument, so add10(5) is 10 + 5.
  Code body =
      Set("compare", ref(0)) + Set("sum", ref(1)) + Set("twice", ref(2)) +
      // Array
      Set("arr", Helper("@@NewArray@@", {N("3"), N("1"), N("2")})) +
      Print(Method(Method(arr, "sort", {G("compare")}), "join", {S("-")})) +        // 1-2-3
      Print(Method(Method(arr, "map", {G("twice")}), "join", {})) +                 // 2,4,6
      Print(Method(arr, "reduce", {G("sum")})) +                                    // 6
      Print(Method(Method(arr, "concat", {N("4"), Helper("@@NewArray@@", {N("5"), N("6")})}), "join", {})) +
      Print(Method(arr, "indexOf", {N("2")})) +                                     // 1
      Print(Method(Method(arr, "slice", {N("-2")}), "join", {})) +                  // 2,3
      Print(Method(arr, "push", {S("x")})) +                                        // 4
      Print(Method(Method(arr, "reverse"), "join", {})) +                           // x,3,2,1
      Print(Method(Helper("@@NewArray@@", {N("10"), N("9"), N("1")}), "sort")) +    // 1,10,9
      // String (on a String object)
      Set("s", New("String", {S("Hello, World")})) +
      Print(Method(s, "toUpperCase")) +                                              // HELLO, WORLD
      Print(Method(s, "indexOf", {S("World")})) +                                    // 7
      Print(Member(Method(s, "split", {S(", ")}), "length")) +                       // 2
      Print(Method(s, "replace", {S("World"), S("[$&]")})) +                         // Hello, [World]
      Print(Method(s, "slice", {N("-5")})) +                                         // World
      Print(Method(s, "charCodeAt", {N("0")})) +                                     // 72
      Print(Method(G("String"), "fromCharCode", {N("72"), N("105")})) +              // Hi
      // A String prototype method called on a primitive text.
      Print(CallValue(S("  trimmed  "), Member(Member(G("String"), "prototype"), "trim"), {})) +
      // Math, Number, Boolean
      Print(Method(math, "max", {N("1"), N("5"), N("3")})) +                         // 5
      Print(Method(math, "pow", {N("2"), N("10")})) +                                // 1024
      Print(Method(math, "round", {N("2.5")})) +                                     // 2
      Print(Method(math, "floor", {N("-1.5")})) +                                    // -2
      Print(Method(New("Number", {N("255")}), "toString", {N("16")})) +              // ff
      Print(Method(New("Number", {N("3.14159")}), "toFixed", {N("2")})) +            // 3.14
      Print(Method(New("Number", {N("5")}), "toPrecision", {N("3")})) +              // 5.00
      Print(CallValue(G("global"), G("Boolean"), {S("")})) +                         // false
      // Object and Function
      Set("o", Helper("@@NewObject@@", {S("a"), N("1"), S("b"), N("2")})) +
      Print(Member(Method(object, "keys", {G("o")}), "length")) +                    // 2
      Print(Method(object, "isFrozen", {Method(object, "freeze", {G("o")})})) +      // true
      Print(Method(G("o"), "hasOwnProperty", {S("a")})) +                            // true
      Set("add10", Method(G("sum"), "bind", {G("o"), N("10")})) +
      Print(CallValue(G("global"), G("add10"), {N("5")})) +                          // 15
      Print(Method(G("sum"), "call", {G("o"), N("2"), N("3")})) +                    // 5
      Print(Method(G("sum"), "apply", {G("o"), Helper("@@NewArray@@", {N("4"), N("4")})})) +  // 8
      Print(Method(G("sum"), "toString")) +                                          // function sum() {}
      // A text as the properties of defineProperties: a console note, then a TypeError.
      TryPrintCatch(Method(object, "defineProperties", {Helper("@@NewObject@@", {}), S("s")}) + "    popz.v\n",
                    "bad_properties") +
      TryPrintCatch(Method(Helper("@@NewArray@@", {N("1")}), "sort", {G("undefined")}) + "    popz.v\n",
                    "bad_sort") +
      // Errors
      Print(Method(New("TypeError", {S("bad")}), "toString")) +                      // TypeError: bad
      Print(Method(New("RangeError", {S("far")}), "toString"));                      // RangeError: far
  // The header comes before everything else, and the body runs as the room's creation code, after
  // the scripts it refers to are defined.
  return header + scripts + "window 640 480 0x8000\nroom r\n  creation_code\n" + body + "  end\nend\n";
}

// One line for each Print, in the body's order, with the rows of text following its groups. The
// defineProperties case gives two lines, the console note and then the caught error. A Print added
// to the body needs its line at the same place here, and both tests compare against it.
const char* const kExpected =
    "1-2-3\n2,4,6\n6\n1,2,3,4,5,6\n1\n2,3\n4\nx,3,2,1\n1,10,9\n"
    "HELLO, WORLD\n7\n2\nHello, [World]\nWorld\n72\nHi\ntrimmed\n"
    "5\n1024\n2\n-2\nff\n3.14\n5.00\nfalse\n"
    "2\ntrue\ntrue\n15\n5\n8\nfunction sum() {}\n"
    "should be converting this to a String but they don't exist yet\nTypeError: NoMessage\n"
    "TypeError: Could not call comparison function from Array.prototype.sort\n"
    "TypeError: bad\nRangeError: far\n";

TEST(ObjectLibrary, AGameUsesEachLibrary) {
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game(LibraryGame()), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  // Compares the whole output, so a missing, extra or reordered line fails too.
  EXPECT_EQ(run.out, kExpected) << run.err;
}

// The same game at the old format level (old layouts, opcodes and the flat variable list).
TEST(ObjectLibrary, OldFormatLevelGivesTheSame) {
  CTempFolder folder;
  // Only the header differs from the test above; scripts, body and expected text are shared, so a
  // difference in output comes from the format level.
  SRunResult run = RunGame(folder, Game(LibraryGame("format 14\n")), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kExpected) << run.err;
}

}  }  // namespace
