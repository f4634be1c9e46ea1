// What a level's stack holds where its code is cut short, through the
// vantor binary under the sanitizers: a throw from an instruction that is
// not a call (a member read of undefined, a getter, a valueOf) with a fresh
// text beneath it in the throwing or the reading level; an exit from a
// frame's own code (an event of many instances, a map callback) with a
// with-block or a for-in walk above a text; and returns whose type takes no
// bytes, at a frame's own level and in a called one; a return or an exit in
// a catch or a finally block above a text. Each text is given back
// once: the peak after three steps is that after one, and no run leaks or
// frees a text twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "level_code.h"
#include "run_vantor.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace level_code;

// switch (text) { default: body }: the text stays on the stack under the body
// (of 1,000 characters; of 100,000 where a step cuts a hundred levels).
Code Switch(const Code& body, int repeat = 500) { return Text(repeat) + body + "    popz.v\n"; }
// A try statement whose body throws and whose catch block (finally: its
// finally block, which the exception enters) runs leave on a fresh text.
Code HandlerLeaves(bool isFinally, const Code& leave) {
  const Code hook = isFinally ? "    push.i @h\n    conv.i.v\n    push.i -1\n    conv.i.v\n"
                              : "    push.i -1\n    conv.i.v\n    push.i @h\n    conv.i.v\n";
  return hook + "    call.i \"@@try_hook@@\" 2\n    popz.v\n" + Drop(Call("\"@@throw@@\"", {Str("g")})) +
         Helper0("@@try_unhook@@") + "    b h_end\nh:\n    popz.v\n" + Helper0("@@try_unhook@@") + Switch(leave) +
         Helper0(isFinally ? "@@finish_finally@@" : "@@finish_catch@@") + "h_end:\n";
}
// Scripts first (throws "g"), first + 1 (the callee whose body is given)
// and the globals: g (p's getter throws), v (valueOf throws), one ([1]), o
// ({a: 1}), f (script first + 1), u (undefined).
Code SetUpGlobals(int first = 0) {
  return Store("global.go", Num(1)) + Store("global.c", Num(0)) +
         Store("global.g", Ref(first) + Ref(first) + "    call.i \"@@NewProperty@@\" 2\n" + Str("p") +
                               "    call.i \"@@NewObject@@\" 2\n") +
         Store("global.v", Ref(first) + Str("valueOf") + "    call.i \"@@NewObject@@\" 2\n") +
         Store("global.one", Num(1) + "    call.i \"@@NewArray@@\" 1\n") +
         Store("global.o", Num(1) + Str("a") + "    call.i \"@@NewObject@@\" 2\n") + Store("global.f", Ref(first + 1)) +
         Store("global.u", Call("\"@@delete@@\"", {Num(0)}));
}
std::string CutsGame(const Code& callee, const Code& step, int instances = 1) {
  std::string room = "room r\n  instance drv 0 0\n  instance ctl 0 0\n  instance ctl 0 0\n  instance ctl 0 0\n";
  for (int i = 1; i < instances; ++i) room += "  instance drv 0 0\n";
  return kHead + Guarded("thrower", Drop(Call("\"@@throw@@\"", {Str("g")}))) + Guarded("callee", callee) +
         "object drv\n  event create\n" + SetUpGlobals() + "  end\n  event step\n" + Print({Str("step")}) + step +
         "  end\nend\nobject ctl\nend\n" + room + "end\n";
}

struct SCut {
  const char* name;
  Code callee;  // script 1's body
  Code step;    // the step's code
  int instances;
};

constexpr int kThrows = 2000;
constexpr int kBig = 50000;
const Code kCallee = Drop("    call.i callee 0\n");
const Code kMapCallee = Drop(Var("global.f") + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n");
const Code kUndefinedRead = Drop("    push.v global.u\n    push.v objvalue.x\n");

const std::vector<SCut>& Cuts() {
  static const std::vector<SCut> cuts = {
      {"a member read of undefined", "", Repeat("t", kThrows, TryCatch(Switch(kUndefinedRead), "c")), 1},
      {"a member read of undefined in a called script", TryCatch(Switch(kUndefinedRead), "c"),
       Repeat("t", kThrows, Drop("    call.i callee 0\n")), 1},
      {"a throw caught by the caller", Switch(kUndefinedRead),
       Repeat("t", kThrows, TryCatch(Drop("    call.i callee 0\n"), "c")), 1},
      {"a getter", "", Repeat("t", kThrows, TryCatch(Switch(Drop(Var("global.g") + "    push.v objvalue.p\n")), "c")), 1},
      {"a valueOf", "", Repeat("t", kThrows, TryCatch(Switch(Drop(Var("global.v") + Num(1) + "    add.v.v imm 0x100\n")), "c")), 1},
      // An exit from the step of many instances, a with-block or a walk
      // above the text.
      {"an exit inside a with", "", Switch("    push.i 1\n    pushenv w_end\nw:\n    exit.i\nw_end:\n    popenv w\n", kBig), 100},
      {"an exit inside a walk", "",
       Switch(Var("global.o") + "    call.i \"@@ForInIterator@@\" 1\n    exit.i\n", kBig), 100},
      {"an exit inside a with in a map callback",
       Switch("    push.i 1\n    pushenv w_end\nw:\n    exit.i\nw_end:\n    popenv w\n", kBig),
       Repeat("t", 100, Drop(Var("global.f") + Var("global.one") + "    dup.v 0\n    push.v objvalue.map\n    call.v 1\n")), 1},
      // A return or an exit inside a catch block or a finally block, the
      // script called directly and as a map callback.
      {"a return in a catch block", HandlerLeaves(false, Num(7) + "    ret.v\n"), Repeat("t", kThrows, kCallee), 1},
      {"an exit in a catch block", HandlerLeaves(false, "    exit.i\n"), Repeat("t", kThrows, kCallee), 1},
      {"a return in a finally block", HandlerLeaves(true, Num(7) + "    ret.v\n"), Repeat("t", kThrows, kCallee), 1},
      {"an exit in a finally block", HandlerLeaves(true, "    exit.i\n"), Repeat("t", kThrows, kCallee), 1},
      {"a return in a catch block of a map callback", HandlerLeaves(false, Num(7) + "    ret.v\n"),
       Repeat("t", kThrows, kMapCallee), 1},
      {"an exit in a catch block of a map callback", HandlerLeaves(false, "    exit.i\n"), Repeat("t", kThrows, kMapCallee), 1},
      {"a return in a finally block of a map callback", HandlerLeaves(true, Num(7) + "    ret.v\n"),
       Repeat("t", kThrows, kMapCallee), 1},
      {"an exit in a finally block of a map callback", HandlerLeaves(true, "    exit.i\n"), Repeat("t", kThrows, kMapCallee), 1},
  };
  return cuts;
}

class LevelCuts : public ::testing::TestWithParam<size_t> {};

// Each cut's game on the plain runner: its peak after three steps is that
// after one.
TEST_P(LevelCuts, GiveBackTheTextsBeneath) {
  const SCut& cut = Cuts()[GetParam()];
  std::string line;
  for (int i = 0; i < cut.instances; ++i) line += "step\n";
  ExpectFlatOverPlainSteps(CutsGame(cut.callee, cut.step, cut.instances), line);
}

INSTANTIATE_TEST_SUITE_P(Cuts, LevelCuts, ::testing::Range(size_t(0), Cuts().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) { return TestNameOf(Cuts()[info.param].name); });

// The code with its calls of the callee made calls of the callee named.
Code CallingCallee(Code code, const std::string& callee) {
  const std::string call = "call.i callee ";
  for (size_t at = code.find(call); at != std::string::npos; at = code.find(call, at + 1))
    code.replace(at + std::string("call.i ").size(), std::string("callee").size(), callee);
  return code;
}

// The cuts' games as rooms of one game on the sanitized runner (their
// checks), three steps each: room K holds cut K's drivers and controllers
// and a pacer that prints the cut's name, then moves on after three steps.
// Cut K's scripts are thrower_K and callee_K; the controllers' type is
// index 1, as in a game of one cut.
TEST(LevelCuts, EveryCutGivesBackItsTextsUnderTheSanitizers) {
  std::vector<STableRow> rows;
  for (const SCut& cut : Cuts()) {
    std::string steps;
    for (int i = 0; i < 3 * cut.instances; ++i) steps += "step\n";
    rows.push_back({TestNameOf(cut.name), steps});
  }
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string scripts, objects, rooms;
    for (size_t n = 0; n < which.size(); ++n) {
      const SCut& cut = Cuts()[which[n]];
      const std::string k = std::to_string(which[n]);
      scripts += Guarded("thrower_" + k, Drop(Call("\"@@throw@@\"", {Str("g")}))) +
                 Guarded("callee_" + k, CallingCallee(cut.callee, "callee_" + k));
      objects += "object drv_" + k + "\n  event create\n" + SetUpGlobals(2 * int(n)) + "  end\n  event step\n" +
                 Print({Str("step")}) + CallingCallee(cut.step, "callee_" + k) + "  end\nend\n";
      if (n == 0) objects += "object ctl\nend\n";
      const std::string moveOn = n + 1 < which.size() ? Var("self.k") + Num(3) + "    cmp.v.v lt\n    bt stay\n" +
                                                            Drop(Call("room_goto_next")) + "stay:\n"
                                                      : "";
      objects += "object pacer_" + k + "\n  event create\n" + Print({Str(rows[which[n]].name)}) +
                 Store("self.k", Num(0)) + "  end\n  event step\n" + Store("self.k", Var("self.k") + Num(1) + "    add.v.v\n") +
                 moveOn + "  end\nend\n";
      rooms += "room r_" + k + "\n  instance pacer_" + k + " 0 0\n  instance drv_" + k +
               " 0 0\n  instance ctl 0 0\n  instance ctl 0 0\n  instance ctl 0 0\n";
      for (int i = 1; i < cut.instances; ++i) rooms += "  instance drv_" + k + " 0 0\n";
      rooms += "end\n";
    }
    CTempFolder folder;
    return RunGame(folder, Game(kHead + scripts + objects + rooms), {}, 3 * int(which.size()));
  });
}

// A return whose type takes no bytes (undefined, none, a watch string, any
// type past the string's but the 16-bit one) leaves the item on top as the
// run's result at a frame's own level, and returns nothing from a called
// one: the text on top is given back once either way. A script never
// called runs its body once at the start (each type's script prints the
// type first); an event's code returns so beside another joining two texts
// (each type's joiner prints the type first). Each way one game of every
// type.
const char* const kTypesWithoutBytes[] = {"u", "n", "w", "t10", "t14"};
Code ReturnWithoutBytes(const std::string& type) {
  return Call("string_repeat", {Str("ab"), Num(3)}) + "    ret." + type + "\n";
}
TEST(LevelCuts, AReturnOfATypeWithoutBytesGivesItsTextBackOnce) {
  // Scripts never called, then a driver that prints ok each step.
  std::vector<STableRow> never;
  for (const char* type : kTypesWithoutBytes) never.push_back({std::string("never ") + type, ""});
  never.push_back({"steps", "ok\nok\nok\n"});
  ExpectRowsInOneRun(never, [&](const std::vector<size_t>& which) {
    std::string scripts, objects = "object drv\n  event create\n" + Print({Str("steps")}) + "  end\n  event step\n" +
                                   Print({Str("ok")}) + "  end\nend\n";
    std::string room = "room r\n";
    for (const size_t i : which) {
      if (i == std::size(kTypesWithoutBytes)) room += "  instance drv 0 0\n";
      else scripts += "script never_" + std::to_string(i) + "\n" + Print({Str(never[i].name)}) +
                      ReturnWithoutBytes(kTypesWithoutBytes[i]) + "end\n";
    }
    return RunSteps(kHead + scripts + objects + room + "end\n", 3);
  });
  // Events of a driver returning so, each beside a joiner.
  std::vector<STableRow> events;
  for (const char* type : kTypesWithoutBytes) events.push_back({type, "ab\n0\n"});
  ExpectRowsInOneRun(
      events,
      [&](const std::vector<size_t>& which) {
        std::string game = kHead, room = "room r\n";
        for (const size_t i : which) {
          const std::string k = std::to_string(i);
          const Code ret = ReturnWithoutBytes(kTypesWithoutBytes[i]);
          game += "script twice_" + k + "\n" + Var("global.go") + Num(0) + "    cmp.v.v gt\n    bf skip\n" + ret +
                  "skip:\n" + Num(0) + "    ret.v\nend\n";
          room += "  instance drv_" + k + " 0 0\n  instance joiner_" + k + " 0 0\n";
        }
        for (const size_t i : which) {
          const std::string k = std::to_string(i);
          game += "object drv_" + k + "\n  event create\n" + Store("global.go", Num(1)) + "  end\n  event step\n" +
                  ReturnWithoutBytes(kTypesWithoutBytes[i]) + "  end\nend\nobject joiner_" + k + "\n  event step\n" +
                  Print({Str(events[i].name)}) + Print({Str("a") + Str("b") + "    add.v.v\n"}) +
                  Print({Call("twice_" + k)}) + "  end\nend\n";
        }
        return RunSteps(game + room + "end\n", 3);
      },
      3);
}

// A catch block two try statements share, entered first with a text under
// the statement, then with a number's bytes at the same cells: a try
// statement inside it, and the return in its catch block, give back the
// text on the first way and read the number as nothing on the second.
TEST(LevelCuts, AHandlerReachedWithAnotherShapeTakesNoNumberForAText) {
  const Code hook = "    push.i -1\n    conv.i.v\n    push.i @c\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  const Code inner = "    push.i -1\n    conv.i.v\n    push.i @d\n    conv.i.v\n    call.i \"@@try_hook@@\" 2\n    popz.v\n";
  const Code throwG = Drop(Call("\"@@throw@@\"", {Str("g")}));
  const Code shared = "    push.v argument.$0\n" + Num(0) + "    cmp.v.v eq\n    bf number\n" +
                      Call("string_repeat", {Str("ab"), Num(3)}) + "    conv.v.s\n" + hook + throwG +
                      Helper0("@@try_unhook@@") + Num(0) + "    ret.v\nnumber:\n    push.d 1.5\n" + hook + throwG +
                      Helper0("@@try_unhook@@") + Num(0) + "    ret.v\nc:\n    popz.v\n" +
                      Helper0("@@try_unhook@@") + inner + throwG + Num(0) + "    ret.v\nd:\n    popz.v\n" +
                      Helper0("@@try_unhook@@") + Num(7) + "    ret.v\n";
  const std::string game = kHead + Guarded("shared", shared) + "object drv\n  event create\n" +
                           Store("global.go", Num(1)) + "  end\n  event step\n" +
                           Print({Call("shared", {Num(0)})}) + Print({Call("shared", {Num(1)})}) +
                           "  end\nend\nroom r\n  instance drv 0 0\nend\n";
  const SRunResult run = RunSteps(game, 2);
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "7\n7\n7\n7\n") << run.err.substr(0, 3000);
}

}  }  // namespace
