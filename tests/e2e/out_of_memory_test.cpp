// Memory refused to a built-in through the vantor binary, under the
// sanitizers: the test setting VANTOR_TEST_FAIL_ALLOC makes the memory
// manager refuse requests on a script's path. A refused request is the
// runtime error "Out of memory running NAME" (status 255: the error came
// from an instruction); when memory stays used up, so that the error's own
// report is refused too, the process ends with "out of memory: a request was
// refused" and status 1. Either way nothing crashes, no sanitizer reports,
// and the save area is as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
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

// The family's game run with the setting: what it printed before the
// refusal, and the save area compared with what it was.
SRunResult RunRefused(const SFamily& family, const std::string& setting) {
  CTempFolder folder;
  const std::string save = folder.File("save");
  std::filesystem::create_directories(save);
  const std::string bytes = SaveBytes();
  WriteBytes(save + "/" + kSaveName, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  const std::map<std::string, std::string> before = FilesUnder(save);
  const std::string code = Show(Str("made")) + family.code + Show(Str("after"));
  WriteBytes(folder.File("game.ios"), Game(std::string(family.window) + "room r\n  creation_code\n" + code + "  end\nend\n"));
  SRunResult run = RunVantor(folder, {"--save-dir", save, "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")},
                             0, {{"VANTOR_TEST_FAIL_ALLOC", setting}});
  EXPECT_EQ(run.out, "made\n") << run.err.substr(0, 3000);
  EXPECT_TRUE(FilesUnder(save) == before) << "the save area changed";
  return run;
}

class OutOfMemory : public ::testing::TestWithParam<size_t> {};

// One request refused: the runtime error of the code that called the built-in.
TEST_P(OutOfMemory, ARefusedRequestIsTheRuntimeErrorOfTheRun) {
  const SRunResult run = RunRefused(Families()[GetParam()], kPast);
  EXPECT_EQ(run.status, 255) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find("Out of memory running vnl_Room_r_Create\n"), std::string::npos) << run.err.substr(0, 3000);
  EXPECT_EQ(run.err.find("out of memory: a request was refused"), std::string::npos) << run.err.substr(0, 3000);
}

// Memory used up from that request on: the report cannot be made either, and
// the process ends with the line that says so.
TEST_P(OutOfMemory, MemoryUsedUpEndsTheProcessWithTheLineSayingSo) {
  const SRunResult run = RunRefused(Families()[GetParam()], std::string(kPast) + " then all");
  EXPECT_EQ(run.status, 1) << run.err.substr(0, 3000);
  EXPECT_NE(run.err.find("out of memory: a request was refused\n"), std::string::npos) << run.err.substr(0, 3000);
}

INSTANTIATE_TEST_SUITE_P(Families, OutOfMemory, ::testing::Range(size_t(0), Families().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return TestNameOf(Families()[info.param].name);
                         });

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
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), game);
    const SRunResult run =
        RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "2", "--no-frame-limit", folder.File("game.ios")},
                  0, {{"VANTOR_TEST_FAIL_ALLOC", std::to_string(n)}});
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
