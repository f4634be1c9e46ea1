// Scripts that build what no game means to build: arrays and containers
// nested tens of thousands deep, texts and containers sized by huge numbers.
// Each ends in a runtime error or simply works; none ends the process any
// other way. The deep cases run with a 1 MiB stack, where a walk that
// recursed once per level would overflow it long before the depth reached.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr size_t kSmallStack = size_t(1) << 20;
constexpr int kDeep = 30000;

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
// The body count times, counting in the variable counter; label names the loop.
std::string Repeat(const std::string& label, const std::string& counter, int count, const std::string& body) {
  return Store(counter, Num(0)) + label + ":\n" + Var(counter) + Num(count) + "  cmp.v.v lt\n  bf " + label + "_end\n" +
         body + Store(counter, Var(counter) + Num(1) + "  add.v.v\n") + "  b " + label + "\n" + label + "_end:\n";
}
// name becomes an array holding an array ... depth arrays deep, the innermost holding 0.
std::string Nest(const std::string& name, int depth) {
  return Store(name, Num(0)) + Repeat("nest_" + std::to_string(depth), "global.i", depth,
                                      Store(name, Call("array_create", {Num(1), Var(name)})));
}
std::string Global(const std::string& code) { return "global_init\n" + code + "end\n"; }

// What a run should show: its status, lines of standard output in order, and
// the texts that standard error holds (no error report at all when none).
struct SExpect {
  int status;
  std::vector<std::string> lines;
  std::vector<std::string> errors;
};

void Check(const SRunResult& run, const SExpect& expect) {
  EXPECT_EQ(run.status, expect.status) << run.out.substr(0, 3000) << run.err.substr(0, 3000);
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, expect.lines, missing)) << "missing " << missing << " in\n"
                                                               << run.out.substr(0, 3000);
  if (expect.errors.empty()) {
    EXPECT_EQ(run.err.find("ERROR"), std::string::npos) << run.err.substr(0, 3000);
  }
  for (const std::string& error : expect.errors)
    EXPECT_NE(run.err.find(error), std::string::npos) << error << " in\n" << run.err.substr(0, 3000);
}

struct SCase {
  const char* name;
  std::string game;
  SExpect expect;
};

// Counts the arrays around the innermost value of global.a into global.n.
const std::string kCountDepth = Store("global.n", Num(0)) + "count:\n" + Call("is_array", {Var("global.a")}) +
                                "  conv.v.b\n  bf count_end\n" +
                                Store("global.a", Call("array_get", {Var("global.a"), Num(0)})) +
                                Store("global.n", Var("global.n") + Num(1) + "  add.v.v\n") + "  b count\ncount_end:\n";

// An instance holding an array depth deep saves the game, drops the array
// and loads the game again; its step shows how deep the array it holds is.
std::string SaveAndLoad(int depth) {
  std::string create = Nest("self.a", depth) + Store("self.shown", Num(0)) +
                       Drop(Call("game_save", {Str("nested.sav")})) + Show(Str("saved")) + Store("self.a", Num(0)) +
                       Drop(Call("game_load", {Str("nested.sav")}));
  std::string count = Store("global.a", Var("self.a")) + kCountDepth;
  std::string step = Var("self.shown") + Num(0) + "  cmp.v.v eq\n  bf shown\n" + count +
                     Show(Str("depth ") + Call("string", {Var("global.n")}) + "  add.v.v\n") +
                     Store("self.shown", Num(1)) + "shown:\n";
  return "object holder\n  event create\n" + create + "  end\n  event step\n" + step + "  end\nend\n" +
         "room r\n  instance holder 0 0\nend\n";
}

// A map owns a list that owns a list ... depth lists deep; destroying the
// map destroys them all, so every list id is free again afterwards.
std::string DestroyNestedLists(int depth) {
  std::string link =
      Store("global.l", Call("ds_list_create")) + Drop(Call("ds_list_add", {Var("global.prev"), Var("global.l")})) +
      Drop(Call("ds_list_mark_as_list", {Var("global.prev"), Num(0)})) + Store("global.prev", Var("global.l"));
  std::string code = Store("global.first", Call("ds_list_create")) + Store("global.prev", Var("global.first")) +
                     Repeat("chain", "global.i", depth, link) + Store("global.m", Call("ds_map_create")) +
                     Drop(Call("ds_map_add_list", {Var("global.m"), Str("k"), Var("global.first")})) +
                     Drop(Call("ds_map_destroy", {Var("global.m")}));
  // ds_type_list is 2.
  auto exists = [](const std::string& id) { return Call("ds_exists", {Var(id), Num(2)}); };
  return Global(code + Show(Str("freed ") + Call("string", {exists("global.first")}) + "  add.v.v\n" + Str(" ") +
                            "  add.v.v\n" + Call("string", {exists("global.prev")}) + "  add.v.v\n" + Str(" ") +
                            "  add.v.v\n" + Call("string", {Call("ds_list_create")}) + "  add.v.v\n"));
}

TEST(HostileScripts, DeeplyNestedValuesEndInAnErrorOrWork) {
  const std::string tooDeepText = "Converting a value to text :: arrays nested more than 1000 deep";
  const std::string tooDeepSave = "Saving a value :: arrays nested more than 1000 deep";
  // The text of one level around x is "{ { x },  }": x and ten characters more.
  const std::vector<SCase> cases = {
      {"text of 1000 levels",
       Global(Nest("global.a", 1000) + Show(Call("string_length", {Call("string", {Var("global.a")})}))),
       {0, {"10001"}, {}}},
      {"text of 1001 levels",
       Global(Nest("global.a", 1001) + Show(Call("string", {Var("global.a")}))),
       {1, {}, {tooDeepText}}},
      {"text far deeper",
       Global(Nest("global.a", kDeep) + Show(Call("string", {Var("global.a")}))),
       {1, {}, {tooDeepText}}},
      {"release",
       Global(Nest("global.a", kDeep) + Store("global.a", Num(0)) + Show(Str("released"))),
       {0, {"released"}, {}}},
      {"save and load 1000 levels", SaveAndLoad(1000), {0, {"saved", "depth 1000"}, {}}},
      {"save 1001 levels", SaveAndLoad(1001), {1, {}, {tooDeepSave}}},
      {"save far deeper", SaveAndLoad(kDeep), {1, {}, {tooDeepSave}}},
      {"destroy nested lists", DestroyNestedLists(kDeep), {0, {"freed 0 0 0"}, {}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    Check(RunGame(folder, Game(c.game), {}, 3, kSmallStack), c.expect);
  }
}

std::string Length(const std::string& text) { return Call("string_length", {text}); }
std::string Repeated(const std::string& text, double count) { return Call("string_repeat", {Str(text), Num(count)}); }
std::string TooLong(const std::string& what, const std::string& bytes) {
  return what + " :: a text of " + bytes + " bytes is longer than the limit of 67108864 bytes";
}

// Texts a script sizes: past 64 MiB a runtime error, before anything is
// made; up to it they are made. string_format holds its field and decimals
// to what a text may hold instead. Each case a test of its own, run side by
// side with the others.
const std::vector<SCase>& TextCases() {
  static const std::vector<SCase> cases = [] {
    const std::string half = Store("global.s", Repeated("x", 33554432));
    return std::vector<SCase>{
        {"repeat", Global(Show(Length(Repeated("xy", 2147483647)))), {1, {}, {TooLong("string_repeat", "4294967294")}}},
        {"repeat of 64 KiB",
         Global(Store("global.k", Repeated("x", 65536)) +
                Show(Length(Call("string_repeat", {Var("global.k"), Num(65537)})))),
         {1, {}, {TooLong("string_repeat", "4295032832")}}},
        {"join at the limit",
         Global(half + Show(Length(Var("global.s") + Var("global.s") + "  add.v.v\n"))),
         {0, {"67108864"}, {}}},
        {"join past the limit",
         Global(half + Store("global.s", Var("global.s") + Str("x") + "  add.v.v\n") +
                Show(Length(Var("global.s") + Var("global.s") + "  add.v.v\n"))),
         {255, {}, {TooLong("DoAdd", "67108866")}}},
        {"multiplied",
         Global(Show(Length(Num(2147483647) + Str("xy") + "  mul.v.v\n"))),
         {255, {}, {TooLong("DoMul", "4294967294")}}},
        {"replaced",
         Global(Show(Length(Call("string_replace_all", {Repeated("a", 2048), Str("a"), Repeated("x", 65536)})))),
         {1, {}, {TooLong("string_replace_all", "134217728")}}},
        {"text form",
         Global(Show(Length(Call("string", {Call("array_create", {Num(5), Repeated("x", 16777216)})})))),
         {1, {}, {"Converting a value to text :: a text of "}}},
        {"JSON of one text held five times",
         Global(Store("global.t", Repeated("x", 16777216)) + Store("global.l", Call("ds_list_create")) +
                Drop(Call("ds_list_add", {Var("global.l"), Var("global.t"), Var("global.t"), Var("global.t"),
                                          Var("global.t"), Var("global.t")})) +
                Store("global.m", Call("ds_map_create")) +
                Drop(Call("ds_map_add_list", {Var("global.m"), Str("k"), Var("global.l")})) +
                Show(Length(Call("json_encode", {Var("global.m")})))),
         {1, {}, {TooLong("JSON text", "83886080")}}},
        {"formats",
         Global(Show(Length(Call("string_format", {Num(1), Num(1e9), Num(0)}))) +
                Show(Length(Call("string_format", {Num(1.5), Num(0), Num(1e9)}))) +
                Store("global.f", Call("string_format", {Num(-1.5), Num(-1e9), Num(2)})) + Show(Length(Var("global.f"))) +
                Show(Str("[") + Call("string_copy", {Var("global.f"), Num(1), Num(7)}) + "  add.v.v\n" + Str("]") +
                     "  add.v.v\n") +
                Show(Str("[") + Call("string_format", {Num(3.14159), Num(3), Num(2)}) + "  add.v.v\n")),
         {0, {"67108864", "67108864", "67108864", "[-1.50  ]", "[ 3.14"}, {}}},
    };
  }();
  return cases;
}

class HostileScriptTexts : public ::testing::TestWithParam<size_t> {};

TEST_P(HostileScriptTexts, PastTheLimitAreRefused) {
  const SCase& c = TextCases()[GetParam()];
  CTempFolder folder;
  Check(RunGame(folder, Game(c.game), {}, 1), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostileScriptTexts, ::testing::Range(size_t(0), TextCases().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestNameOf(TextCases()[info.param].name);
                         });

// Containers sized past what a script may ask for: a runtime error, and
// nothing is allocated. Sizes below the limit are made as asked.
TEST(HostileScripts, ContainersPastTheLimitAreRefused) {
  const std::string list = Store("global.l", Call("ds_list_create"));
  const std::string grid = Store("global.g", Call("ds_grid_create", {Num(2), Num(3)}));
  auto shown = [](const std::string& label, const std::string& value) {
    return Show(Str(label + " ") + Call("string", {value}) + "  add.v.v\n");
  };
  const std::vector<SCase> cases = {
      {"within the limits",
       Global(list + Drop(Call("ds_list_set", {Var("global.l"), Num(100000), Num(1)})) +
              shown("list", Call("ds_list_size", {Var("global.l")})) + grid +
              Drop(Call("ds_grid_resize", {Var("global.g"), Num(1000), Num(1000)})) +
              shown("grid", Call("ds_grid_width", {Var("global.g")})) +
              shown("array", Call("array_length_1d", {Call("array_create", {Num(100000)})}))),
       {0, {"list 100001", "grid 1000", "array 100000"}, {}}},
      {"list position",
       Global(list + Drop(Call("ds_list_set", {Var("global.l"), Num(1e9), Num(1)}))),
       {1, {}, {"ds_list_set :: position must be < 67108864"}}},
      {"map buckets",
       Global(Drop(Call("ds_map_create", {Num(1e9)}))),
       {1, {}, {"ds_map_create :: bucket count must be <= 67108864"}}},
      {"grid",
       Global(Drop(Call("ds_grid_create", {Num(10000), Num(10000)}))),
       {1, {}, {"Error: Can not create a grid of that many cells"}}},
      {"grid resized",
       Global(grid + Drop(Call("ds_grid_resize", {Var("global.g"), Num(10000), Num(10000)}))),
       {1, {}, {"Error: Can not resize a grid to that many cells"}}},
      {"buffer",
       Global(Drop(Call("buffer_create", {Num(2147483647), Num(0), Num(1)}))),
       {1, {}, {"buffer_create: Illegal size"}}},
      {"array", Global(Drop(Call("array_create", {Num(1e9)}))), {1, {}, {"array_create :: size must be <= 67108864"}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    Check(RunGame(folder, Game(c.game), {}, 1), c.expect);
  }
}

// Object-runtime games (window flag 0x8000): the room's creation code.
std::string ObjectGame(const std::string& code) {
  return "window 640 480 0x8000\nroom r\n  creation_code\n" + code + "  end\nend\n";
}
std::string Print(const std::string& value) { return Drop(value + "  call.i \"$PRINT\" 1\n"); }
// object.method(args...): the arguments last first, this, then the function.
std::string Method(const std::string& object, const std::string& method, const std::vector<std::string>& args) {
  std::string code;
  for (auto it = args.rbegin(); it != args.rend(); ++it) code += *it;
  return code + object + object + "  push.v objvalue." + method + "\n  call.v " + std::to_string(args.size()) + "\n";
}

// The object runtime's arrays nested or cycled: their text is made through
// calls that nest on the machine stack, which end in a RangeError near its
// end. Texts its string and array methods build stop at the text limit with
// a RangeError too.
TEST(HostileScripts, ObjectRuntimeTextsEndInRangeErrors) {
  const std::string deep =
      Store("self.a", Num(0)) +
      Repeat("nest", "self.i", kDeep, Store("self.a", Var("self.a") + "  call.i \"@@NewArray@@\" 1\n"));
  const std::string cycle = Store("self.a", Num(0) + "  call.i \"@@NewArray@@\" 1\n") + Var("self.a") + Num(0) +
                            Var("self.a") + "  pop.v.v member.k\n";
  auto text = [](const std::string& value) { return value + Var("self.String") + "  call.i \"@@new@@\" 2\n"; };
  // 2048 zeros: joined by 64 KiB, 128 MiB.
  const std::string zeros =
      Store("self.a", "  call.i \"@@NewArray@@\" 0\n") +
      Repeat("fill", "self.i", 2048, Num(0) + Var("self.i") + Var("self.a") + "  pop.v.v member.k\n");
  const std::string tooDeep = "Unable to find a handler for exception RangeError: Maximum call stack size exceeded";
  const std::string tooLong = "Unable to find a handler for exception RangeError: Invalid string length";
  const std::vector<SCase> cases = {
      {"nested arrays", ObjectGame(deep + Print(Str("built")) + Print(Var("self.a"))), {1, {"built"}, {tooDeep}}},
      {"an array holding itself",
       ObjectGame(cycle + Print(Str("built")) + Print(Var("self.a"))),
       {1, {"built"}, {tooDeep}}},
      {"join", ObjectGame(zeros + Print(Method(Var("self.a"), "join", {Repeated("x", 65536)}))), {1, {}, {tooLong}}},
      // 70000 copies of the 1 KiB before the match.
      {"replace",
       ObjectGame(Print(
           Method(text(Repeated("x", 1024) + Str("b") + "  add.v.v\n"), "replace", {Str("b"), Repeated("$`", 70000)}))),
       {1, {}, {tooLong}}},
      {"replace within the limit",
       ObjectGame(Print(Method(text(Str("abc")), "replace", {Str("c"), Str("[$`]")}))),
       {0, {"ab[ab]"}, {}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    Check(RunGame(folder, Game(c.game), {}, 1, kSmallStack), c.expect);
  }
}


// Code that runs with no instance as self (the game's global initialisation,
// an object-runtime room's creation code) calling the built-ins that act on
// self: each does nothing, and the code goes on.
TEST(HostileScripts, InstanceBuiltinsWithNoInstanceDoNothing) {
  const std::string calls = Drop(Call("motion_set", {Num(0), Num(1)})) + Drop(Call("place_free", {Num(0), Num(0)})) +
                            Drop(Call("move_random", {Num(1), Num(1)})) + Drop(Call("move_snap", {Num(8), Num(8)})) +
                            Drop(Call("motion_add", {Num(0), Num(1)})) + Drop(Call("action_set_relative", {Num(1)})) +
                            Drop(Call("action_set_motion", {Num(0), Num(1)})) +
                            Drop(Call("action_set_hspeed", {Num(2)})) + Drop(Call("action_set_gravity", {Num(0), Num(1)})) +
                            Drop(Call("action_set_friction", {Num(1)})) + Drop(Call("action_move_to", {Num(4), Num(4)})) +
                            Drop(Call("action_move_start", {})) + Drop(Call("action_reverse_xdir", {})) +
                            Drop(Call("action_path_position", {Num(0)})) + Drop(Call("action_path_speed", {Num(1)})) +
                            Drop(Call("action_sprite_transform", {Num(1), Num(1), Num(0), Num(0)})) +
                            Drop(Call("action_if_empty", {Num(0), Num(0), Num(0)})) +
                            Drop(Call("action_draw_text", {Str("x"), Num(0), Num(0)})) +
                            Drop(Call("action_partsyst_create", {Num(0)})) +
                            Drop(Call("action_set_alarm", {Num(5), Num(0)})) +
                            Drop(Call("action_set_timeline_speed", {Num(1)})) + Drop(Call("draw_tile", {Num(0), Num(0), Num(0), Num(0), Num(0)})) +
                            Show(Str("ok"));
  // draw_self finds no sprite, and a physics built-in no body, as for an
  // instance without either (an error reported: the run ends with 1).
  const std::string drawSelf = Drop(Call("draw_self", {})) + Show(Str("ok"));
  const std::string overlap = Drop(Call("physics_test_overlap", {Num(0), Num(0), Num(0), Num(-1)})) + Show(Str("ok"));
  const std::vector<SCase> cases = {
      {"global initialisation", Global(calls), {0, {"ok"}, {}}},
      {"object-runtime room creation code", ObjectGame(calls), {0, {"ok"}, {}}},
      {"draw_self", Global(drawSelf), {1, {"ok"}, {"Trying to draw non-existing sprite."}}},
      {"physics_test_overlap", Global(overlap), {1, {"ok"}, {"does not have an associated physics representation"}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    Check(RunGame(folder, Game(c.game), {}, 1), c.expect);
  }
}

// Built-ins called with fewer arguments than they take, from game code and
// through a function value: each reads the values given and, past them,
// undefined ones (never the stack beyond): an error naming a missing
// argument. Built-ins that take fewer themselves (layer_create with its
// depth alone) work as before.
TEST(HostileScripts, BuiltinsCalledWithTooFewArgumentsReadOnlyWhatTheyGet) {
  auto object = [](const std::string& create) {
    return "object ctl\n  event create\n" + create + "  end\nend\nroom r0\n  instance ctl 0 0\nend\n";
  };
  const std::string list = Store("global.l", Call("ds_list_create"));
  // A function value's call: the arguments, this, then the function.
  const std::string viaValue = list + Var("global.l") + Num(-1) + "  push.v global.ds_list_set\n  call.v 1\n";
  const std::vector<SCase> cases = {
      {"mp_grid_path with none", object(Drop(Call("mp_grid_path")) + Show(Str("after"))),
       {1, {}, {"mp_grid_path argument 2 incorrect type (undefined)"}}},
      {"ds_list_set with one", Global(list + Drop(Call("ds_list_set", {Var("global.l")}))),
       {1, {}, {"ds_list_set argument 2 incorrect type (undefined)"}}},
      {"ds_list_set with one, other compilers' shapes",
       "shapes other\n" + Global(list + Drop(Call("ds_list_set", {Var("global.l")}))),
       {1, {}, {"ds_list_set argument 2 incorrect type (undefined)"}}},
      {"ds_list_set with one, old format", "format 14\n" + Global(list + Drop(Call("ds_list_set", {Var("global.l")}))),
       {1, {}, {"ds_list_set argument 2 incorrect type (undefined)"}}},
      {"window_set_colour with none", Global(Drop(Call("window_set_colour"))),
       {1, {}, {"window_set_colour argument 1 incorrect type (undefined)"}}},
      {"ds_list_set through a function value", Global(Drop(viaValue)),
       {1, {}, {"argument 2 incorrect type (undefined)"}}},
      {"layer_create with its depth alone", object(Drop(Call("layer_create", {Num(100)})) + Show(Str("made"))),
       {0, {"made"}, {}}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CTempFolder folder;
    const SRunResult run = RunGame(folder, Game(c.game), {}, 1);
    Check(run, c.expect);
  }
}

}  }  // namespace
