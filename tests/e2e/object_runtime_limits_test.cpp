// Object-runtime games (window flag 0x8000) through the vantor binary that
// push the runtime's sizes: a prototype chain tens of thousands deep, texts
// and objects of tens of thousands of characters and properties (sizes at
// which a cost quadratic in them takes minutes under the sanitizers), a
// conversion that calls itself without end, and exceptions thrown by
// functions that conversions and library methods call. Each either works in
// time linear in its size or ends in an exception the script catches. The
// deep cases run with a 1 MiB stack, where a walk that recursed once per
// level would overflow it long before the depth reached.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "table_rows.h"
#include "test_limits.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr size_t kSmallStack = size_t(1) << 20;

std::string ObjectGame(const std::string& scripts, const std::string& code) {
  return "window 640 480 0x8000\n" + scripts + "room r\n  creation_code\n" + code + "  end\nend\n";
}
std::string Show(const std::string& value) { return Drop(value + "  call.i \"$PRINT\" 1\n"); }
// object.method(args...): the arguments last first, this, then the function.
std::string Method(const std::string& object, const std::string& method, const std::vector<std::string>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + object + object + "  push.v objvalue." + method + "\n  call.v " + std::to_string(args.size()) + "\n";
}
// The body count times, counting in the variable counter; label names the loop.
std::string Repeat(const std::string& label, const std::string& counter, int count, const std::string& body) {
  return Store(counter, Num(0)) + label + ":\n" + Var(counter) + Num(count) + "  cmp.v.v lt\n  bf " + label + "_end\n" +
         body + Store(counter, Var(counter) + Num(1) + "  add.v.v\n") + "  b " + label + "\n" + label + "_end:\n";
}
// object[key] = value.
std::string PutKey(const std::string& object, const std::string& key, const std::string& value) {
  return value + key + object + "  pop.v.v member.k\n";
}
std::string GetKey(const std::string& object, const std::string& key) { return key + object + "  push.v member.k\n"; }
// try { body } catch (e) { show e }; label names the blocks.
std::string TryShow(const std::string& label, const std::string& body) {
  auto helper = [](const std::string& name) { return Drop("  call.i \"" + name + "\" 0\n"); };
  return "  push.i -1\n  conv.i.v\n  push.i @" + label + "_catch\n  conv.i.v\n  call.i \"@@try_hook@@\" 2\n  popz.v\n" +
         body + helper("@@try_unhook@@") + "  b " + label + "_end\n" + label + "_catch:\n  pop.v.v self.e\n" +
         helper("@@try_unhook@@") + Show(Var("self.e")) + helper("@@finish_catch@@") + label + "_end:\n";
}
// The names a for-in loop over the value lists: their count into counter,
// the last one into last.
std::string ForInCount(const std::string& label, const std::string& value, const std::string& counter,
                       const std::string& last) {
  return Store(counter, Num(0)) + Store(last, Str("")) + value + "  call.i \"@@ForInIterator@@\" 1\n" + label +
         ":\n  dup.v 0\n  call.i \"@@ForInIteratorGetNext@@\" 1\n  dup.v 0\n  call.i \"@@typeof@@\" 1\n" +
         Str("undefined") + "  cmp.v.v eq\n  bt " + label + "_end\n  pop.v.v " + last + "\n" +
         Store(counter, Var(counter) + Num(1) + "  add.v.v\n") + "  b " + label + "\n" + label +
         "_end:\n  popz.v\n  call.i \"@@ForInIteratorDelete@@\" 1\n  popz.v\n";
}

struct SCase {
  const char* name;
  std::string game;
  std::string out;
};

// Each case's game in our code's shapes, and with otherShapes in other
// compilers' shapes too.
void RunCases(const std::vector<SCase>& cases, bool otherShapes = false) {
  for (const SCase& c : cases) {
    for (const char* shapes : {"", "shapes other\n"}) {
      if (*shapes && !otherShapes) continue;
      SCOPED_TRACE(std::string(c.name) + " " + shapes);
      CTempFolder folder;
      SRunResult run = RunGame(folder, Game(shapes + c.game), {}, 1, kSmallStack);
      EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(run.out, c.out) << run.err.substr(0, 3000);
    }
  }
}

// o = Object.create(...Object.create(root)...) 50,000 deep, root = {tag: 1}:
// every walk over the chain is a loop (node gives the same answers).
TEST(ObjectRuntimeLimits, APrototypeChainTensOfThousandsDeep) {
  const std::string build = Store("self.root", Num(1) + Str("tag") + "  call.i \"@@NewObject@@\" 2\n") +
                            Store("self.o", Var("self.root")) +
                            Repeat("chain", "self.i", 50000, Store("self.o", Method(Var("self.Object"), "create", {Var("self.o")})));
  const std::string walks =
      ForInCount("names", Var("self.o"), "self.n", "self.last") + Show(Var("self.n")) + Show(Var("self.last")) +
      Show(Str("tag") + Var("self.o") + "  cmp.v.v 11\n  conv.b.v\n") +
      Show(Str("nope") + Var("self.o") + "  cmp.v.v 11\n  conv.b.v\n") +
      Show(Call("\"@@instanceof@@\"", {Var("self.Object"), Var("self.o")})) +
      Show(Method(Var("self.root"), "isPrototypeOf", {Var("self.o")})) + Show(Var("self.o") + "  push.v objvalue.tag\n") +
      Show(GetKey(Var("self.o"), Str("tag"))) + Show(Method(Var("self.o"), "toString", {})) +
      // o.tag = 2 lands on o; the root keeps 1.
      Num(2) + Var("self.o") + "  pop.v.v objvalue.tag\n" + Show(Var("self.o") + "  push.v objvalue.tag\n") +
      Show(Var("self.root") + "  push.v objvalue.tag\n");
  RunCases({{"chain", ObjectGame("", build + walks), "1\ntag\ntrue\nfalse\ntrue\ntrue\n1\n1\n[object Object]\n2\n1\n"}});
}

// A text of 45,000 UTF-16 units: its wrapper, made for each member read,
// takes time linear in its length, and for-in lists its 45,000 indexes.
TEST(ObjectRuntimeLimits, MembersOfALongText) {
  const std::string code = Store("self.s", Call("string_repeat", {Str("ab\u00e9"), Num(15000)})) +
                           Show(Var("self.s") + "  push.v objvalue.length\n") +
                           Show(GetKey(Var("self.s"), Num(44999))) +
                           Show(Method(Var("self.s"), "charCodeAt", {Num(44998)})) +
                           ForInCount("indexes", Var("self.s"), "self.n", "self.last") + Show(Var("self.n"));
  RunCases({{"text", ObjectGame("", code), "45000\n\u00e9\n98\n45000\n"}});
}

// An object of 30,000 properties: Object.keys and for-in list them in
// time linear in their number.
TEST(ObjectRuntimeLimits, KeysOfAnObjectOfManyProperties) {
  const std::string code =
      Store("self.o", "  call.i \"@@NewObject@@\" 0\n") +
      Repeat("fill", "self.i", 30000, PutKey(Var("self.o"), Call("string", {Var("self.i")}), Var("self.i"))) +
      Show(Method(Var("self.Object"), "keys", {Var("self.o")}) + "  push.v objvalue.length\n") +
      ForInCount("names", Var("self.o"), "self.n", "self.last") + Show(Var("self.n"));
  RunCases({{"keys", ObjectGame("", code), "30000\n30000\n"}});
}

// Scripts called as methods of objects whose "armed" is a number: thrower
// throws new Error("x"), noisy shows that it ran, selfmul returns this * 1
// (so a valueOf of it converts its own object again, without end), selfget
// returns this.p (a getter of p reading itself). Every
// script's code also runs once at start, unarmed.
std::string Armed(const std::string& label, const std::string& body) {
  return "  push.v self.armed\n  call.i \"@@typeof@@\" 1\n" + Str("number") + "  cmp.v.v eq\n  bf " + label + "\n" +
         body + label + ":\n" + Str("") + "  ret.v\n";
}
const std::string kScripts =
    "script thrower\n" +
    Armed("t", Str("x") + "  push.v scope.Error\n  call.i \"@@new@@\" 2\n  call.i \"@@throw@@\" 1\n  popz.v\n") +
    "end\nscript noisy\n" + Armed("n", Show(Str("noisy ran"))) + "end\nscript selfmul\n" +
    Armed("s", "  call.i \"@@This@@\" 0\n" + Num(1) + "  mul.v.v imm 0x100\n  ret.v\n") + "end\nscript selfget\n" +
    Armed("g", "  call.i \"@@This@@\" 0\n  push.v objvalue.p\n  ret.v\n") + "end\n";
std::string Function(int script) { return "  push.i " + std::to_string(100000 + script) + "\n  conv.i.v\n  call.i \"@@script_ref@@\" 1\n"; }
// {armed: 1, name: the function}
std::string ArmedObject(const std::string& name, const std::string& function) {
  return function + Str(name) + Num(1) + Str("armed") + "  call.i \"@@NewObject@@\" 4\n";
}

// An exception thrown by a function that a conversion or a library method
// calls reaches the script's handler as it was thrown: the operator or the
// method throws nothing over it and calls no further function.
TEST(ObjectRuntimeLimits, ExceptionsFromCalledFunctionsReachTheHandlerUnchanged) {
  const std::string code =
      Store("self.o", ArmedObject("valueOf", Function(0))) + Store("self.t", ArmedObject("toString", Function(0))) +
      Store("self.q", ArmedObject("toString", Function(1))) +
      Store("self.list", Var("self.q") + Var("self.t") + "  call.i \"@@NewArray@@\" 2\n") +
      TryShow("add", Show(Str("v=") + Var("self.o") + "  add.v.v imm 0x100\n")) +
      TryShow("mul", Show(Var("self.o") + Num(2) + "  mul.v.v imm 0x100\n")) +
      TryShow("less", Show(Var("self.o") + Num(2) + "  cmp.v.v 7\n  conv.b.v\n")) +
      TryShow("conv", Show(Var("self.o") + "  conv.v.d imm 0x200\n")) +
      TryShow("join", Show(Method(Var("self.list"), "join", {}))) + Show(Str("after"));
  RunCases({{"exceptions", ObjectGame(kScripts, code), "Error: x\nError: x\nError: x\nError: x\nError: x\nafter\n"}},
           true);
}

// A valueOf returning this * 1, a getter of p returning this.p: each
// recurses until the depth bound, a RangeError the script catches at once;
// the two one after the other in one game. The bound of script levels is
// set to 1,360 for the run, a tenth of the real one: under the sanitizers a
// level of calls from native code takes tens of KiB of the native stack, so
// that each took seconds at the real bound (which ends it the same way).
TEST(ObjectRuntimeLimits, CallsThatRecurseWithoutEndEndInARangeError) {
  const CTestLimits limits("recursion=1360");
  const std::string getter = Function(3) + Function(3) + "  call.i \"@@NewProperty@@\" 2\n";
  const std::string tooDeep = "RangeError: Maximum call stack size exceeded\nafter\n";
  const std::vector<STableRow> rows = {{"valueOf", tooDeep}, {"getter", tooDeep}};
  const std::vector<std::string> codes = {
      Store("self.r", ArmedObject("valueOf", Function(2))) +
          TryShow("deep0", Show(Var("self.r") + Num(2) + "  mul.v.v imm 0x100\n")) + Show(Str("after")),
      Store("self.r", ArmedObject("p", getter)) + TryShow("deep1", Show(Var("self.r") + "  push.v objvalue.p\n")) +
          Show(Str("after")),
  };
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string code;
    for (const size_t i : which) code += Show(Str(rows[i].name)) + codes[i];
    CTempFolder folder;
    return RunGame(folder, Game(ObjectGame(kScripts, code)), {}, 1, kSmallStack);
  });
}

// The script rec: while global.n is above 0 it counts it down and calls
// itself once more the given way; it answers 0. (global.n starts at 0, so
// its code run at start does nothing.) Then hop, which calls rec, and hop2,
// which calls hop: a function of hop or hop2 passed to native code makes
// each level one call from native code and one or two script calls. A
// game of several kinds names each kind's three scripts with its own
// suffix (a call of rec in recurse calls the kind's own).
std::string Prelude() { return "global_init\n" + Store("global.n", Num(0)) + "end\n"; }
std::string RecursingScripts(const std::string& recurse, const std::string& suffix = "") {
  std::string own = recurse;
  for (size_t at = own.find("call.i rec "); at != std::string::npos; at = own.find("call.i rec ", at + 1))
    own.insert(at + std::string("call.i rec").size(), suffix);
  return "script rec" + suffix + "\n" + Var("global.n") + Num(0) + "  cmp.v.v gt\n  bf done\n" +
         Store("global.n", Var("global.n") + Num(1) + "  sub.v.v\n") + own + "done:\n" + Num(0) +
         "  ret.v\nend\nscript hop" + suffix + "\n  call.i rec" + suffix + " 0\n  ret.v\nend\nscript hop2" + suffix +
         "\n  call.i hop" + suffix + " 0\n  ret.v\nend\n";
}
std::string Recursing(const std::string& recurse) { return Prelude() + RecursingScripts(recurse); }

// Recursion through native code (each level a call that a library method,
// an accessor or a conversion makes, and none, one or two script calls)
// goes 300 levels deep, through script calls 1,000; endless, each ends in a
// RangeError the script catches, in bounded memory, and the game goes on.
// The bound of script levels is set to 1,360 for these runs, a tenth of the
// real one, and the depths with it (the recursion bench's endless runs
// meet the real one). With a 1 MiB stack, far less than those levels take
// natively. Each kind a test of its own on the plain runner, run side by
// side with the others; the sanitizers check every kind in one game.
struct SRecursion {
  const char* name;
  std::string setup;
  std::string recurse;
  int depth;
  bool native;  // each level a call from native code (run with 0, 1 and 2 script calls beside)
};
const std::vector<SRecursion>& RecursionKinds() {
  static const std::vector<SRecursion> kinds = [] {
    const std::string f = Var("global.f");
    const std::string o = Var("global.o");
    // {name: f}, and {p: an accessor whose getter and setter are f}.
    auto objectWith = [](const std::string& name) {
      return Store("global.o", Var("global.f") + Str(name) + "  call.i \"@@NewObject@@\" 2\n");
    };
    const std::string withAccessor =
        Store("global.o", Var("global.f") + Var("global.f") + "  call.i \"@@NewProperty@@\" 2\n" + Str("p") +
                              "  call.i \"@@NewObject@@\" 2\n");
    return std::vector<SRecursion>{
        {"map", "", Drop(Method(Call("\"@@NewArray@@\"", {Num(1)}), "map", {f})), 300, true},
        {"replace", "", Drop(Method(Str("x"), "replace", {Str("x"), f})), 300, true},
        {"sort", "", Drop(Method(Call("\"@@NewArray@@\"", {Num(2), Num(1)}), "sort", {f})), 300, true},
        {"getter", withAccessor, Drop(o + "  push.v objvalue.p\n"), 300, true},
        {"setter", withAccessor, Num(1) + o + "  pop.v.v objvalue.p\n", 300, true},
        {"valueOf", objectWith("valueOf"), Drop(o + Num(2) + "  mul.v.v imm 0x100\n"), 300, true},
        {"toString", objectWith("toString"), Drop(Str("a") + o + "  add.v.v imm 0x100\n"), 300, true},
        {"script_execute", "", Drop(Call("script_execute", {Var("global.h")})), 300, true},
        {"function value", "", Drop(f + f + "  call.v 0\n"), 1000, false},
        {"script", "", Drop("  call.i rec 0\n"), 1000, false},
    };
  }();
  return kinds;
}
constexpr const char* kTooDeep = "0\nRangeError: Maximum call stack size exceeded\nafter\n";

// A kind's recursion with hops script calls beside each level, its scripts
// from script first on: finite to the kind's depth, then endless and
// caught (label names the catch's blocks). It prints kTooDeep.
std::string RecursionRun(const SRecursion& k, int hops, int first, const std::string& label) {
  const std::string f = Var("global.f");
  const std::string start = Drop(f + f + "  call.v 0\n");
  return Store("global.f", Function(first + hops)) + Store("global.h", Num(first + hops)) + k.setup +
         Store("global.n", Num(k.depth)) + start + Show(Var("global.n")) + Store("global.n", Num(1e9)) +
         TryShow(label, start) + Show(Str("after"));
}

class ObjectRuntimeRecursion : public ::testing::TestWithParam<size_t> {};

// The bound keeps the memory the levels take, on the runner as users build
// it at the real bound: a level of the kinds called from native code holds
// some 10 KiB, so that the endless runs take up to some 180 MB more than the
// same game without them (the levels of scripts and function values far
// less): each run takes less than 256 MB more (the sanitized runs are the
// game of every kind below, at a bound a tenth of the real one).
TEST_P(ObjectRuntimeRecursion, GoesDeepAndEndlessRecursionIsARangeError) {
  const SRecursion& k = RecursionKinds()[GetParam()];
  auto peakOf = [](const std::vector<uint8_t>& game) {
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), game);
    return RunPlainVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "1", "--no-frame-limit",
                                   folder.File("game.ios")},
                          kSmallStack);
  };
  const SRunResult without = peakOf(Game(ObjectGame(Recursing(k.recurse), Show(Str("after")))));
  ASSERT_EQ(without.out, "after\n") << without.err.substr(0, 3000);
  for (int hops = 0; hops <= (k.native ? 2 : 0); ++hops) {
    for (const char* shapes : {"", "shapes other\n"}) {
      SCOPED_TRACE("script calls: " + std::to_string(hops) + " " + shapes);
      const SRunResult run = peakOf(Game(shapes + ObjectGame(Recursing(k.recurse), RecursionRun(k, hops, 0, "deep"))));
      EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
      EXPECT_EQ(run.out, kTooDeep) << run.err.substr(0, 3000);
      EXPECT_LT(run.maxRssKb - without.maxRssKb, 256L * 1024)
          << "kB: " << run.maxRssKb << " against " << without.maxRssKb << " without the recursion";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, ObjectRuntimeRecursion, ::testing::Range(size_t(0), RecursionKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestNameOf(RecursionKinds()[info.param].name);
                         });

// Every kind's recursions, with each number of script calls beside, one
// after another in one game on the sanitized runner, in our shapes and in
// other compilers': each row names its kind and calls. The first row runs
// no recursion (the game the peaks above are measured against).
TEST(ObjectRuntimeLimits, EveryKindOfRecursionUnderTheSanitizers) {
  const CTestLimits limits("recursion=1360");
  struct SRow {
    size_t kind;
    int hops;  // -1: no recursion
  };
  std::vector<SRow> table = {{0, -1}};
  std::vector<STableRow> rows = {{"no recursion", "after\n"}};
  for (size_t kind = 0; kind < RecursionKinds().size(); ++kind) {
    for (int hops = 0; hops <= (RecursionKinds()[kind].native ? 2 : 0); ++hops) {
      table.push_back({kind, hops});
      rows.push_back({std::string(RecursionKinds()[kind].name) + ", script calls " + std::to_string(hops), kTooDeep});
    }
  }
  for (const char* shapes : {"", "shapes other\n"}) {
    SCOPED_TRACE(shapes);
    ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
      std::string scripts = Prelude(), code;
      for (size_t kind = 0; kind < RecursionKinds().size(); ++kind)
        scripts += RecursingScripts(RecursionKinds()[kind].recurse, "_" + std::to_string(kind));
      for (const size_t i : which) {
        const SRow& row = table[i];
        code += Show(Str(rows[i].name));
        code += row.hops < 0 ? Show(Str("after"))
                             : RecursionRun(RecursionKinds()[row.kind], row.hops, 3 * int(row.kind),
                                            "deep" + std::to_string(i));
      }
      CTempFolder folder;
      return RunGame(folder, Game(shapes + ObjectGame(scripts, code)), {}, 1, kSmallStack);
    });
  }
}

// Recursions without end caught one after another in a loop in one frame:
// what the levels of each made and nothing holds any more is given back
// when it is caught, so that the game's peak memory is about that of one,
// wherever the garbage of a level comes from. Each level leaves an object
// holding a long text (ballast that makes a level's garbage plain to see)
// beside what its calls make. Kinds: the chain of a getter whose code sorts
// with a comparison function that replaces with a replace function that
// multiplies an object whose valueOf reads the getter again (four calls
// from native code a level), and a script calling itself. Objects made in
// the try statement and held by a global, by an older object or by the
// thrown value stay; finite recursion of the same kind goes as deep as
// before and returns. The peaks are the runner's as users build it, at the
// real bound. For the chain the sanitized run sets the bound of script
// levels to 1,360, a tenth of the real one (each endless run there costs
// seconds), its finite depth a tenth of the real bound's; the script runs
// at the real bound on both.
struct SCaughtKind {
  const char* name;
  std::string scripts;  // the recursion's scripts (its first one the entry), armed by global.go
  std::string setup;
  int finiteDepth;  // levels of a finite run (global.n counts them down)
  int count;        // caught in the longer run (the shorter catches one)
  const char* limits;  // VANTOR_TEST_LIMITS of its sanitized run
};
std::string Level(const std::string& name, const std::string& body) {
  return "script " + name + "\n" + Var("global.go") + Num(0) + "  cmp.v.v gt\n  bf done\n" + body + "done:\n" + Num(0) +
         "  ret.v\nend\n";
}
// An object holding a text of 100 x hundreds characters, dropped at once.
std::string Ballast(int hundreds) {
  return Drop(Call("string_repeat", {Str(std::string(100, 'x')), Num(hundreds)}) + Str("t") +
              "  call.i \"@@NewObject@@\" 2\n");
}
// Counts global.n down; at 0 (a finite run) throws {inner: {v: 7}} when
// global.throws is set, else returns.
std::string CountDown(const std::string& label) {
  return Var("global.n") + Num(0) + "  cmp.v.v gt\n  bt " + label + "_on\n" + Var("global.throws") + Num(0) +
         "  cmp.v.v gt\n  bf " + label + "_back\n" + Num(7) + Str("v") + "  call.i \"@@NewObject@@\" 2\n" + Str("inner") +
         "  call.i \"@@NewObject@@\" 2\n  call.i \"@@throw@@\" 1\n  popz.v\n" + label + "_back:\n" + Num(0) +
         "  ret.v\n" + label + "_on:\n" + Store("global.n", Var("global.n") + Num(1) + "  sub.v.v\n");
}
const std::vector<SCaughtKind>& CaughtKinds() {
  static const std::vector<SCaughtKind> kinds = [] {
    const std::string chain =
        Level("g", CountDown("g") + Drop(Method(Call("\"@@NewArray@@\"", {Num(2), Num(1)}), "sort", {Function(1)}))) +
        Level("cmp", Drop(Method(Str("x"), "replace", {Str("x"), Function(2)}))) +
        Level("rf", Drop(Var("global.v") + Num(2) + "  mul.v.v imm 0x100\n")) +
        Level("vf", Ballast(200) + Drop(Var("global.o") + "  push.v objvalue.p\n"));
    const std::string chainSetup =
        Store("global.o", Function(0) + Function(0) + "  call.i \"@@NewProperty@@\" 2\n" + Str("p") +
                              "  call.i \"@@NewObject@@\" 2\n") +
        Store("global.v", Function(3) + Str("valueOf") + "  call.i \"@@NewObject@@\" 2\n");
    const std::string plain = Level("rec", CountDown("r") + Ballast(20) + Drop("  call.i rec 0\n"));
    return std::vector<SCaughtKind>{
        {"getter sort replace valueOf", chain, chainSetup, 100, 3, "recursion=1360"},
        {"script", plain, "", 10000, 6, ""},
    };
  }();
  return kinds;
}

// The game: count endless recursions caught in a loop, then a finite one
// and one that throws an object from its deepest level.
std::string CaughtGame(const SCaughtKind& k, int count) {
  // Enters the recursion (the entry script's function called as a value).
  const std::string enter = Drop(Function(0) + Function(0) + "  call.v 0\n");
  auto helper = [](const std::string& name) { return Drop("  call.i \"" + name + "\" 0\n"); };
  // try { keep.push({i: 1}); box.last = {n: global.i}; enter } catch (e) { global.e = e; global.d += 1 }
  const std::string body =
      "  push.i -1\n  conv.i.v\n  push.i @c_catch\n  conv.i.v\n  call.i \"@@try_hook@@\" 2\n  popz.v\n" +
      Drop(Method(Var("global.keep"), "push", {Num(1) + Str("i") + "  call.i \"@@NewObject@@\" 2\n"})) +
      Var("global.i") + Str("n") + "  call.i \"@@NewObject@@\" 2\n" + Var("global.box") + "  pop.v.v objvalue.last\n" +
      enter + helper("@@try_unhook@@") + "  b c_end\nc_catch:\n  pop.v.v global.e\n" + helper("@@try_unhook@@") +
      Store("global.d", Var("global.d") + Num(1) + "  add.v.v\n") + helper("@@finish_catch@@") + "c_end:\n";
  const std::string sum = "  push.v global.keep\n  push.v objvalue.length\n";
  const std::string code =
      k.setup + Store("global.keep", "  call.i \"@@NewArray@@\" 0\n") +
      Store("global.box", "  call.i \"@@NewObject@@\" 0\n") + Store("global.d", Num(0)) + Store("global.throws", Num(0)) +
      Store("global.go", Num(1)) + Store("global.n", Num(1e9)) + Repeat("loop", "global.i", count, body) +
      Show(Var("global.d")) + Show(Var("global.e")) + Show(sum) + Show(Var("global.box") + "  push.v objvalue.last\n  push.v objvalue.n\n") +
      Store("global.n", Num(k.finiteDepth)) + enter + Show(Var("global.n")) + Store("global.n", Num(k.finiteDepth)) +
      Store("global.throws", Num(1)) +
      TryShow("thrown", enter) + Show(Var("self.e") + "  push.v objvalue.inner\n  push.v objvalue.v\n");
  const std::string unarmed = "global_init\n" + Store("global.go", Num(0)) + Store("global.throws", Num(0)) + "end\n";
  return ObjectGame(Prelude() + unarmed + k.scripts, code);
}

class CaughtOverflows : public ::testing::TestWithParam<size_t> {};

TEST_P(CaughtOverflows, GiveBackTheMemoryOfTheirLevelsWhenCaught) {
  const SCaughtKind& k = CaughtKinds()[GetParam()];
  long peak[2] = {0, 0};
  const int counts[2] = {1, k.count};
  auto expected = [](int count) {
    return std::to_string(count) + "\nRangeError: Maximum call stack size exceeded\n" + std::to_string(count) + "\n" +
           std::to_string(count - 1) + "\n0\n[object Object]\n7\n";
  };
  // The game of two caught on the sanitized runner (its checks: a recursion
  // caught after one whose levels were given back; each endless one there
  // costs seconds); the peaks of one and of many are the plain runner's.
  {
    const CTestLimits limits(k.limits);
    const SRunResult checked = RunChecked(Game(CaughtGame(k, 2)), 1);
    EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
    EXPECT_EQ(checked.out, expected(2)) << checked.err.substr(0, 3000);
  }
  if (PlainRunsLeftOut()) return;
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(std::to_string(counts[c]) + " caught");
    const SRunResult run = RunForPeak(Game(CaughtGame(k, counts[c])), 1);
    EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
    EXPECT_EQ(run.out, expected(counts[c])) << run.err.substr(0, 3000);
    peak[c] = run.maxRssKb;
  }
  // The more caught take less than one's ballast more (they took that many times it).
  EXPECT_LT(peak[1] - peak[0], 24L * 1024) << "kB: one " << peak[0] << ", " << k.count << ": " << peak[1];
}

INSTANTIATE_TEST_SUITE_P(Kinds, CaughtOverflows, ::testing::Range(size_t(0), CaughtKinds().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestNameOf(CaughtKinds()[info.param].name);
                         });

// Memory refused to a built-in's own work (a global replace of a text of 20
// million characters lists 20 million matches, past the 512 MiB of address
// space the run is given) ends the run with the runtime error saying so, never with
// an abort. It runs on the plain runner: the address sanitizer's shadow
// alone passes any such limit, and it ends the process at a refused
// allocation itself.
TEST(ObjectRuntimeLimits, MemoryRefusedToABuiltinIsAnErrorNotAnAbort) {
  if (PlainRunsLeftOut()) GTEST_SKIP() << "a plain run alone";
  if (std::system("command -v prlimit > /dev/null 2>&1") != 0) GTEST_SKIP() << "prlimit is missing";
  const std::string everyX = Str("g") + Str("x") + "  push.v scope.RegExp\n  call.i \"@@new@@\" 3\n";
  const std::string code = Store("global.s", Call("string_repeat", {Str(std::string(100, 'x')), Num(200000)})) +
                           Show(Str("made")) +
                           Show(Method(Var("global.s"), "replace", {everyX, Str("$&$&")}) + "  push.v objvalue.length\n") +
                           Show(Str("after"));
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(ObjectGame(Prelude(), code)));
  const SRunResult run =
      RunProgram(folder, {"prlimit", "--as=" + std::to_string(size_t(512) << 20), VANTOR_PLAIN_BINARY, "--max-frames", "1",
                          "--no-frame-limit", folder.File("game.ios")});
  EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
  EXPECT_EQ(run.out, "made\n") << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find("Out of memory running vnl_Room_r_Create"), std::string::npos) << run.err.substr(0, 3000);
}

// Five sorts of 2,000 numbers with a comparison function, with a 1 MiB
// stack: each comparison is a call from native code that finds less stack
// left than such a call runs with, so it runs on a fresh stack (the same
// one, kept, call after call). The order comes out right every time.
TEST(ObjectRuntimeLimits, SortsWithAComparisonFunctionOnASmallStack) {
  const std::string compare =
      "script compare\n  push.v self.argument_count\n  push.i 1\n  cmp.i.v gt\n  bf skip\n"
      "  push.v argument.$0\n  push.v argument.$1\n  sub.v.v\n  ret.v\nskip:\n  push.i 0\n  conv.i.v\n  ret.v\nend\n";
  const std::string arr = Var("global.a");
  // a.push((i * 7919) mod 2000) for i below 2000: a permutation of 0 .. 1999.
  auto fill = [&](int k) {
    return Store("global.a", "  call.i \"@@NewArray@@\" 0\n") +
           Repeat("fill" + std::to_string(k), "global.i", 2000,
                  Drop(Method(arr, "push", {Var("global.i") + Num(7919) + "  mul.v.v\n" + Num(2000) + "  mod.v.v\n"})));
  };
  const std::string sortOnce = Drop(Method(arr, "sort", {Function(0)})) + Show(GetKey(arr, Num(0))) +
                               Show(GetKey(arr, Num(1999))) + Show(GetKey(arr, Num(1000)));
  std::string code;
  std::string out;
  for (int k = 0; k < 5; ++k) {
    code += fill(k) + sortOnce;
    out += "0\n1999\n1000\n";
  }
  RunCases({{"sorts", ObjectGame(compare, code), out}});
}

}  }  // namespace
