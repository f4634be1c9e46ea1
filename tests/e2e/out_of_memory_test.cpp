// Memory refused to a built-in through the vantor binary, under the
// sanitizers: the test setting VANTOR_TEST_FAIL_ALLOC makes the memory
// manager refuse requests on a script's path. A refused request is the
// runtime error "Out of memory running NAME" (status 255: the error came
// from an instruction), in the room's code or in a callback three runs deep
// (each level, each built-in and each with gives back what it set however
// it is left); when memory stays used up, so that the error's own report is
// refused too, the report is made without its call stack from memory set
// aside at start-up, and the run ends as the error's does. Either way nothing crashes, no sanitizer
// reports, and the save area is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Requests of more than this many bytes are refused; every case's built-in
// asks for more, and nothing before it does.
constexpr const char* kPast = "past 1000000";
constexpr const char* kSaveName = "keep.sav";

std::string Show(const std::string& value) { return Drop(value + "    call.i show_debug_message 1\n"); }

struct SFamily {
  const char* name;
  const char* window;  // the window line (0x8000: an object-runtime game)
  std::string code;    // asks for more than kPast bytes
};

const std::vector<SFamily>& Families() {
  static const std::vector<SFamily> families = {
      // A text of 1.2 million bytes.
      {"strings", "window 640 480\n", Drop(Call("string_repeat", {Str("ab"), Num(600000)}))},
      // 100,000 values of 16 bytes.
      {"arrays", "window 640 480\n", Drop(Call("array_create", {Num(100000), Num(0)}))},
      // A grid of 160,000 cells.
      {"ds", "window 640 480\n", Drop(Call("ds_grid_create", {Num(400), Num(400)}))},
      // The save file read whole into a buffer.
      {"buffers", "window 640 480\n", Drop(Call("buffer_load", {Str(kSaveName)}))},
      // s.concat(s) of a text of 600,000 characters.
      {"object runtime", "window 640 480 0x8000\n",
       Store("global.s", Call("string_repeat", {Str("a"), Num(600000)})) + Var("global.s") + Var("global.s") +
           Var("global.s") + "    push.v objvalue.concat\n    call.v 1\n    popz.v\n"},
  };
  return families;
}

// The save area before each run: one file, larger than the bound.
std::string SaveBytes() {
  std::string bytes(1100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char('a' + i % 23);
  return bytes;
}

std::map<std::string, std::string> FilesUnder(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    files[std::filesystem::relative(entry.path(), root).string()] = entry.is_regular_file() ? ReadText(entry.path()) : "";
  return files;
}

// Where the family's code runs: the room's creation code, or a script run
// from a script run from an instance's create event (three runs deep), each
// by action_execute_script, or each by script_execute inside a with over
// the instances of o.
struct SPlace {
  const char* name;
  const char* running;  // the code unit the error names
  const char* event;    // how the report names the event
};
const SPlace kPlaces[] = {
    {"room code", "vnl_Room_r_Create", "ERROR in\nroom creation code\nfor room r:\n"},
    {"callback three runs deep", "vnl_Script_inner", "ERROR in\naction number 1\nof Create Event\nfor object o:"},
    {"script_execute in a with three runs deep", "vnl_Script_inner",
     "ERROR in\naction number 1\nof Create Event\nfor object o:"},
};

std::string GameText(const SFamily& family, const SPlace& place, const std::string& code) {
  if (&place == &kPlaces[0]) return std::string(family.window) + "room r\n  creation_code\n" + code + "  end\nend\n";
  const bool withs = &place == &kPlaces[2];
  // Runs script 0 (outer) or 1 (inner).
  auto run = [&](int script) {
    if (!withs) return Num(0) + Num(0) + Num(0) + Num(0) + Num(0) + Num(script) + "    call.i action_execute_script 6\n    popz.v\n";
    return "    push.i 0\n    pushenv w_end\nw_body:\n" + Num(script) + "    call.i script_execute 1\n    popz.v\n" +
           "w_end:\n    popenv w_body\n";
  };
  return std::string(family.window) + "script outer\n" + run(1) + "end\n" + "script inner\n" + code + "end\n" +
         "object o\n  event create\n" + run(0) + "  end\nend\n" + "room r\n  instance o 0 0\nend\n";
}

// The game run for two frames with the refusal setting, its saves in the
// folder.
SRunResult RunWithRefusal(const std::vector<uint8_t>& game, const std::string& setting) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), game);
  return RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")},
                   0, {{"VANTOR_TEST_FAIL_ALLOC", setting}});
}

// The family's game run with the setting: what it printed before the
// refusal, and the save area compared with what it was.
SRunResult RunRefused(const SFamily& family, const SPlace& place, const std::string& setting) {
  CTempFolder folder;
  const std::string save = folder.File("save");
  std::filesystem::create_directories(save);
  const std::string bytes = SaveBytes();
  WriteBytes(save + "/" + kSaveName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const std::map<std::string, std::string> before = FilesUnder(save);
  const std::string code = Show(Str("made")) + family.code + Show(Str("after"));
  WriteBytes(folder.File("game.ios"), Game(GameText(family, place, code)));
  SRunResult run = RunVantor(folder, {"--save-dir", save, "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")},
                             0, {{"VANTOR_TEST_FAIL_ALLOC", setting}});
  EXPECT_EQ(run.out, "made\n") << run.err.substr(0, 3000);
  EXPECT_TRUE(FilesUnder(save) == before) << "the save area changed";
  // The error is reported once, naming the event and the code that ran.
  EXPECT_EQ(Occurrences(run.err, "ERROR!!! ::"), 1u) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find(place.event), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find(std::string("Out of memory running ") + place.running + "\n"), std::string::npos)
      << run.err.substr(0, 3000);
  EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
  return run;
}

// A family's built-in, refused in one place.
class OutOfMemory : public ::testing::TestWithParam<std::tuple<size_t, size_t>> {
 protected:
  const SFamily& Family() const { return Families()[std::get<0>(GetParam())]; }
  const SPlace& Place() const { return kPlaces[std::get<1>(GetParam())]; }
};

// One request refused: the runtime error of the code that called the built-in.
TEST_P(OutOfMemory, ARefusedRequestIsTheRuntimeErrorOfTheRun) {
  const SRunResult run = RunRefused(Family(), Place(), kPast);
  EXPECT_NE(run.err.find("stack frame is\n"), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_EQ(run.err.find("out of memory: a request was refused"), std::string::npos) << run.err.substr(0, 3000);
}

// Memory used up from that request on: the report cannot get memory either,
// and is made without its call stack from memory set aside at start-up.
TEST_P(OutOfMemory, MemoryUsedUpIsReportedWithoutTheCallStack) {
  const SRunResult run = RunRefused(Family(), Place(), std::string(kPast) + " then all");
  EXPECT_NE(run.err.find("(memory was refused while this report was made: no call stack)\n"), std::string::npos)
      << run.err.substr(0, 3000);
  EXPECT_EQ(run.err.find("stack frame is"), std::string::npos) << run.err.substr(0, 3000);
}

INSTANTIATE_TEST_SUITE_P(Families, OutOfMemory,
                         ::testing::Combine(::testing::Range(size_t(0), Families().size()),
                                            ::testing::Range(size_t(0), std::size(kPlaces))),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                           return TestNameOf(std::string(Families()[std::get<0>(info.param)].name) + " in " +
                                             kPlaces[std::get<1>(info.param)].name);
                         });

// Create events nested 30 and 300 deep, each making an instance of the next
// type, the deepest asking for 1.6 MB, with every request of more than 1,000
// bytes refused: the first refusal is the runtime error of the level that
// met it, whose report (32 KB and more) is refused too while the levels
// around it run. It is said once, without its call stack, naming the event
// and the code of one level (no older level reports it through a frame that
// is gone), and the run ends with the error's status.
TEST(OutOfMemory, ARefusalInNestedCreateEventsIsTheRuntimeErrorOfItsLevel) {
  for (const int depth : {30, 300}) {
    SCOPED_TRACE(std::to_string(depth) + " levels");
    std::string text;
    for (int level = 0; level < depth; ++level) {
      const std::string code = level + 1 < depth
                                   ? Drop(Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(level + 1)}))
                                   : Drop(Call("array_create", {Num(100000), Num(0)})) + Show(Str("deepest"));
      text += "object o" + std::to_string(level) + "\n  event create\n" + code + "  end\nend\n";
    }
    const SRunResult run = RunWithRefusal(Game(text + "room r\n  instance o0 0 0\nend\n"), "past 1000");
    EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Occurrences(run.err, "ERROR!!! ::"), 1u) << run.err.substr(0, 3000);
    EXPECT_NE(run.err.find("(memory was refused while this report was made: no call stack)\n"), std::string::npos)
        << run.err.substr(0, 3000);
    const std::regex report("ERROR in\naction number 1\nof Create Event\nfor object o([0-9]+):\n\n\n"
                            "Out of memory running vnl_Object_o([0-9]+)_0_0\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(run.err, found, report)) << run.err.substr(0, 3000);
    EXPECT_EQ(found[1], found[2]) << "the event of one level, the code of another";
  }
}

// A recursion 30 and 300 levels deep through map's callback, each level
// with a for-in walk open, whose deepest level asks for a text of 20,000
// characters, with every request of more than 4,000 bytes refused: the
// refusal is the runtime error, said once, and the run ends with its
// status; whatever a refused request left (an object taken from the pool
// for a call's locals or an array, the walks of every level) is given back,
// so the sanitizers report no leak. Also in a game of the older format
// with 300 variable names, where every call's locals object is refused
// its cells.
TEST(OutOfMemory, ARefusalUnderNestedMapCallbacksLeavesNothingHeld) {
  auto when = [](const std::string& test, const std::string& label) {
    return Var(test) + Num(0) + "    cmp.v.v gt\n    bf " + label + "\n";
  };
  const std::string walk = Var("global.o") + "    call.i \"@@ForInIterator@@\" 1\n    dup.v 0\n" +
                           "    call.i \"@@ForInIteratorGetNext@@\" 1\n    popz.v\n";
  const std::string rec =
      "script rec\n" + when("global.go", "unarmed") + walk + when("global.n", "bottom") +
      Store("global.n", Var("global.n") + Num(1) + "    sub.v.v\n") +
      Drop(Var("global.f") + Num(1) + "    call.i \"@@NewArray@@\" 1\n    dup.v 0\n    push.v objvalue.map\n    call.v 1\n") +
      Num(0) + "    ret.v\nbottom:\n" + Store("global.s", Call("string_repeat", {Str("x"), Num(20000)})) + Num(0) +
      "    ret.v\nunarmed:\n" + Num(0) + "    ret.v\nend\n";
  std::string names;
  for (int k = 0; k < 300; ++k) names += Store("global.v" + std::to_string(k), Num(k));
  for (const bool older : {false, true}) {
    for (const int depth : {30, 300}) {
      SCOPED_TRACE(std::to_string(depth) + (older ? " levels, older format" : " levels"));
      const std::string text =
          std::string(older ? "format 14\n" : "") + "window 640 480 0x8000\nglobal_init\n" + Store("global.go", Num(0)) +
          "end\n" + rec + "script names\n" + names + "end\nroom r\n  creation_code\n" +
          Store("global.o", Num(1) + Str("a") + "    call.i \"@@NewObject@@\" 2\n") +
          Store("global.f", "    push.i 100000\n    conv.i.v\n    call.i \"@@script_ref@@\" 1\n") +
          Store("global.go", Num(1)) + Store("global.n", Num(depth)) + Drop(Var("global.f") + Var("global.f") + "    call.v 0\n") +
          Show(Str("after")) + "  end\nend\n";
      const SRunResult run = RunWithRefusal(Game(text), "past 4000");
      EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Occurrences(run.err, "ERROR!!! ::"), 1u) << run.err.substr(0, 3000);
      EXPECT_NE(run.err.find("Out of memory running vnl_"), std::string::npos) << run.err.substr(0, 3000);
    }
  }
}

// Each request a run's code makes refused in turn, the first alone, then the
// second alone, and so on until none is left to refuse: a few of each family
// (a text, an array, a list holding the text, a buffer written with it, the
// text doubled). Wherever the refusal falls, the run ends in the runtime
// error, with no leak and no report of the sanitizers; past the last
// request the run goes through.
TEST(OutOfMemory, EveryRequestOfARunRefusedInTurnIsTheRuntimeError) {
  const std::string code =
      Store("global.s", Call("string_repeat", {Str("ab"), Num(3)})) +
      Store("global.a", Call("array_create", {Num(10), Num(0)})) + Store("global.l", Call("ds_list_create")) +
      Drop(Call("ds_list_add", {Var("global.l"), Var("global.s")})) +
      Store("global.b", Call("buffer_create", {Num(64), Num(1), Num(1)})) +
      Drop(Call("buffer_write", {Var("global.b"), Num(11), Var("global.s")})) +
      Show(Var("global.s") + Var("global.s") + "    add.v.v\n");
  const std::vector<uint8_t> game = Game("room r\n  creation_code\n" + code + "  end\nend\n");
  int refused = 0;
  for (int n = 1; n <= 100; ++n) {
    SCOPED_TRACE("request " + std::to_string(n));
    const SRunResult run = RunWithRefusal(game, std::to_string(n));
    if (run.status == 0) {
      EXPECT_EQ(run.out, "abababababab\n");
      break;
    }
    ++refused;
    EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
    EXPECT_NE(run.err.find("Out of memory running vnl_Room_r_Create\n"), std::string::npos) << run.err.substr(0, 3000);
  }
  // The run asks for a request of each built-in at the least.
  EXPECT_GE(refused, 6);
  EXPECT_LT(refused, 100);
}

}  }  // namespace
