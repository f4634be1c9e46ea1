// The save area as the player leaves it, through the vantor binary: the
// folder renamed away while the game runs (the area is the folder at the
// configured path at each use), saves hundreds of levels deep under a
// small descriptor limit, and links that leave the area's folder and come
// back. Each runs with the kernel resolving paths beneath the area's
// folder and with the part-by-part walk alone (VANTOR_AREA_WALK_ONLY, as on
// a kernel that refuses the call). The kernel's resolution itself is held
// against the walk it spares (VANTOR_AREA_REPORT) and against real filters
// refusing its call (refuse_openat2).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

std::string Plus(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }

// Writes the text through a handle (the file is written at the close) when the open gives one.
int g_written = 0;
std::string WriteText(const std::string& name, const std::string& text) {
  const std::string skip = "unopened" + std::to_string(g_written++);
  return Store("global.f", Call("file_text_open_write", {name})) + Var("global.f") + Num(0) + "    cmp.v.v ge\n    bf " +
         skip + "\n" + Drop(Call("file_text_write_string", {Var("global.f"), text})) +
         Drop(Call("file_text_close", {Var("global.f")})) + skip + ":\n";
}
// Waits until get_timer has moved on by the microseconds, or until the name exists when one is given.
std::string Wait(const std::string& tag, double micros, const std::string& until = "") {
  std::string code = Store("global.t0", Call("get_timer")) + "wait_" + tag + ":\n";
  if (!until.empty()) code += Call("file_exists", {Str(until)}) + Num(1) + "    cmp.v.v eq\n    bt waited_" + tag + "\n";
  return code + Call("get_timer") + Var("global.t0") + "    sub.v.v\n" + Num(micros) + "    cmp.v.v lt\n    bt wait_" +
         tag + "\nwaited_" + tag + ":\n";
}
std::string RoomGame(const std::string& code) {
  return "room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n";
}

// How the area's paths are resolved in a run.
struct SResolution {
  const char* name;
  bool walkOnly;
};
const SResolution kResolutions[] = {{"Kernel", false}, {"WalkAlone", true}};
void PrintTo(const SResolution& resolution, std::ostream* out) { *out << resolution.name; }

class SaveAreaWalk : public ::testing::TestWithParam<SResolution> {
 protected:
  // vantor run from the game's folder; the arguments before the game file.
  SRunResult Run(const CTempFolder& folder, const std::vector<std::string>& options,
                 std::vector<std::pair<std::string, std::string>> environment = {},
                 const std::vector<std::string>& prefix = {}) const {
    std::vector<std::string> command = prefix;
    command.insert(command.end(), {"timeout", "-s", "KILL", "300", "env", "-C", folder.File("game"), VANTOR_BINARY,
                                   "--offscreen", "--max-frames", "1", "--no-frame-limit"});
    command.insert(command.end(), options.begin(), options.end());
    command.push_back("game.ios");
    environment.emplace_back("MESA_GLES_VERSION_OVERRIDE", "2.0");
    environment.emplace_back("VANTOR_AREA_WALK_ONLY", GetParam().walkOnly ? "1" : "");
    return RunProgram(folder, command, 0, environment);
  }
};

// The game writes f1…f40 (a handle each, the file written at its close),
// a few milliseconds apart; after f5 it waits until the player has moved the
// save folder away (the bundle's file "moved" says so), then writes on and
// reads new.txt.
std::string MovedAwayGame() {
  std::string body = WriteText(Plus(Str("f"), Call("string", {Var("global.i")})),
                               Plus(Str("v"), Call("string", {Var("global.i")})));
  body += Var("global.i") + Num(5) + "    cmp.v.v eq\n    bf not_fifth\n" + Wait("moved", 60e6, "moved") + "not_fifth:\n";
  body += Wait("pause", 3000);
  std::string code = Store("global.i", Num(1)) + "turn:\n" + Var("global.i") + Num(40) + "    cmp.v.v le\n    bf turns_end\n" +
                     body + Store("global.i", Plus(Var("global.i"), Num(1))) + "    b turn\nturns_end:\n";
  code += FirstLine(Str("new.txt"), "new") + Print({Str("new"), Var("global.line")});
  code += FirstLine(Str("f40"), "last") + Print({Str("last"), Var("global.line"), Call("file_exists", {Str("f3")})});
  return RoomGame(code);
}

// Waits for a file the running game makes; false after two minutes.
bool AppearsIn(const std::string& area, const std::string& name) {
  for (int i = 0; i < 12000; ++i) {
    if (!area.empty() && fs::exists(area + "/" + name)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// The area's folder of the default layout once it holds the file: the one
// folder under <data>/vantor.
std::string DefaultArea(const std::string& data, const std::string& name) {
  for (int i = 0; i < 12000; ++i) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(data + "/vantor", ignored))
      if (fs::exists(entry.path() / name)) return entry.path().string();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST_P(SaveAreaWalk, TheSaveFolderMovedAwayMidRunLeavesLaterSavesAtTheConfiguredPath) {
  for (const bool defaultLayout : {false, true}) {
    for (const bool newFolder : {false, true}) {
      SCOPED_TRACE(std::string(defaultLayout ? "default layout" : "--save-dir save") +
                   (newFolder ? ", a new folder made in its place" : ", nothing in its place"));
      CTempFolder folder;
      WriteBytes(folder.File("game/game.ios"), Game(MovedAwayGame()));
      const std::string data = folder.File("data");
      SRunResult run;
      std::thread game([&] {
        run = defaultLayout ? Run(folder, {}, {{"XDG_DATA_HOME", data}}) : Run(folder, {"--save-dir", "save"});
      });
      const std::string area = defaultLayout ? DefaultArea(data, "f5") : folder.File("game/save");
      const bool fifth = AppearsIn(area, "f5");
      const std::string moved = folder.File("trash/area");
      if (fifth) {
        fs::create_directories(folder.File("trash"));
        fs::rename(area, moved);
        if (newFolder) WriteBytes(area + "/new.txt", {'f', 'r', 'e', 's', 'h', '\n'});
      }
      WriteBytes(folder.File("game/moved"), {});
      game.join();
      ASSERT_TRUE(fifth) << run.out << run.err;
      ASSERT_EQ(run.status, 0) << run.err;
      // What the new folder holds is read; the moved folder's f3 is gone with it.
      EXPECT_NE(run.out.find(newFolder ? "new fresh\n" : "new \n"), std::string::npos) << run.out;
      EXPECT_NE(run.out.find("last v40 0\n"), std::string::npos) << run.out;
      std::string atThePath, inTheMoved;
      for (int i = 1; i <= 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        if (fs::exists(area + "/" + name)) atThePath += name + " ";
        if (fs::exists(moved + "/" + name)) inTheMoved += name + " ";
      }
      EXPECT_EQ(atThePath, "f6 f7 f8 f9 f10 f11 f12 f13 f14 f15 f16 f17 f18 f19 f20 f21 f22 f23 f24 f25 f26 f27 "
                           "f28 f29 f30 f31 f32 f33 f34 f35 f36 f37 f38 f39 f40 ");
      EXPECT_EQ(inTheMoved, "f1 f2 f3 f4 f5 ");
      EXPECT_EQ(ReadText(area + "/f6"), "v6");
      EXPECT_EQ(ReadText(area + "/f40"), "v40");
    }
  }
}

// "d/d/…/d" of that many levels.
std::string Levels(int count) {
  std::string path = "d";
  for (int i = 1; i < count; ++i) path += "/d";
  return path;
}

TEST_P(SaveAreaWalk, DeepSavesAndLinksOutOfTheFolderAndBackAreSoundWork) {
  CTempFolder folder;
  const std::string save = folder.File("game/save/");
  // up.txt leads out of the area's folder (named save) and back to slot.txt;
  // out.txt out of it to a file beside it.
  WriteBytes(save + "slot.txt", {'o', 'l', 'd', '\n'});
  WriteBytes(folder.File("game/outside.txt"), {'o', 'u', 't', 's', 'i', 'd', 'e', '\n'});
  fs::create_symlink("../save/slot.txt", save + "up.txt");
  fs::create_symlink("../outside.txt", save + "out.txt");
  fs::create_directories(save + "in");
  fs::create_symlink("../../save/in/../slot.txt", save + "in/back.txt");
  fs::create_directories(save + "in/deeper");
  fs::create_symlink("../../slot.txt", save + "in/deeper/two.txt");
  std::string code = Print({Str("made"), Call("directory_create", {Str("m/" + Levels(1000))})});
  code += WriteText(Str(Levels(1500) + "/deep.txt"), Str("deep"));
  code += FirstLine(Str(Levels(1500) + "/deep.txt"), "deep") + Print({Str("deep"), Var("global.line")});
  code += WriteText(Str("up.txt"), Str("through"));
  code += FirstLine(Str("up.txt"), "up") + Print({Str("up"), Var("global.line"), Call("file_exists", {Str("up.txt")})});
  code += FirstLine(Str("in/back.txt"), "back") + Print({Str("back"), Var("global.line")});
  code += FirstLine(Str("in/deeper/two.txt"), "two") + Print({Str("two"), Var("global.line")});
  code += WriteText(Str("out.txt"), Str("leaked"));
  code += FirstLine(Str("out.txt"), "out") + Print({Str("out"), Var("global.line")});
  WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));
  const SRunResult run = Run(folder, {"--save-dir", "save"}, {}, {"prlimit", "--nofile=1024", "--"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("made 1\n"), std::string::npos) << run.out;
  EXPECT_TRUE(fs::is_directory(save + "m/" + Levels(1000)));
  EXPECT_NE(run.out.find("deep deep\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(save + Levels(1500) + "/deep.txt"), "deep");
  // The links inside are followed whichever way they are written; the one leading out never.
  EXPECT_NE(run.out.find("up through 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("back through\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("two through\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(save + "slot.txt"), "through");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(save + "up.txt")));
  EXPECT_NE(run.out.find("out \n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadText(folder.File("game/outside.txt")), "outside\n");
}

// Whether this kernel resolves a path beneath a folder in one call.
bool KernelOffersTheCall() {
  struct open_how how = {};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH;
  const long fd = syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how);
  if (fd >= 0) close(int(fd));
  return fd >= 0;
}

// Every file in the folder below it, with what it holds, in order.
std::string FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files.push_back(fs::relative(entry.path(), folder).string() + ": " + ReadText(entry.path().string()));
  std::sort(files.begin(), files.end());
  std::string all;
  for (const std::string& file : files) all += file + "\n";
  return all;
}

// The save area's common uses on files five folders deep, which the game
// prints the answers of: the kernel resolves them all in one call each
// (the runner says how under VANTOR_AREA_REPORT), none is walked part by
// part. Where its call is refused, by a real seccomp filter answering
// ENOSYS or EPERM or by the test setting, every use is walked, with the same
// answers and the same files, the users' runner's too.
TEST(AreaResolution, TheKernelResolvesTheCommonUsesAndWhereItsCallIsRefusedTheWalkGivesTheSameAnswers) {
  if (std::getenv("VANTOR_E2E_REFUSE_OPENAT2") != nullptr) GTEST_SKIP() << "its runs make their own filters";
  const std::string d = "a/b/c/d/e/";
  std::string code = WriteText(Str(d + "t.txt"), Str("one"));
  code += Store("global.f", Call("file_text_open_append", {Str(d + "t.txt")})) +
          Drop(Call("file_text_write_string", {Var("global.f"), Str("two")})) +
          Drop(Call("file_text_close", {Var("global.f")}));
  code += FirstLine(Str(d + "t.txt"), "t");
  code += Drop(Call("ini_open", {Str(d + "p.ini")})) + Drop(Call("ini_write_real", {Str("s"), Str("k"), Num(7)})) +
          Drop(Call("ini_close"));
  code += Store("global.b", Call("buffer_create", {Num(8), Num(1), Num(1)})) +
          Drop(Call("buffer_write", {Var("global.b"), Num(11), Str("saved")})) +
          Drop(Call("buffer_save", {Var("global.b"), Str(d + "b.bin")}));
  code += Store("global.f", Call("file_bin_open", {Str(d + "x.dat"), Num(1)})) +
          Drop(Call("file_bin_write_byte", {Var("global.f"), Num(88)})) + Drop(Call("file_bin_close", {Var("global.f")}));
  code += Print({Str("ops"), Var("global.line"), Call("file_exists", {Str(d + "t.txt")}),
                 Call("buffer_read", {Call("buffer_load", {Str(d + "b.bin")}), Num(11)}),
                 Call("file_copy", {Str(d + "t.txt"), Str(d + "c.txt")}),
                 Call("file_rename", {Str(d + "c.txt"), Str(d + "r.txt")}), Call("file_exists", {Str(d + "r.txt")}),
                 Call("file_delete", {Str(d + "r.txt")}), Call("file_exists", {Str(d + "r.txt")}),
                 Call("file_find_first", {Str(d + "*.txt"), Num(0)}), Call("directory_exists", {Str(d)}),
                 Call("file_exists", {Str(d + "missing")})});
  const std::vector<uint8_t> game = Game(RoomGame(code));
  struct SRefusal {
    const char* what;
    bool plain;
    const char* filter;    // the errno refuse_openat2 answers openat2 with; empty: none
    const char* walkOnly;  // VANTOR_AREA_WALK_ONLY
  };
  const SRefusal refusals[] = {
      {"the kernel's call offered", false, "", ""},  {"a filter answering ENOSYS", false, "ENOSYS", ""},
      {"a filter answering EPERM", false, "EPERM", ""}, {"the test setting", false, "", "1"},
      {"the users' runner", true, "", ""},           {"the users' runner, ENOSYS", true, "ENOSYS", ""},
      {"the users' runner, EPERM", true, "EPERM", ""},
  };
  const bool offered = KernelOffersTheCall();
  std::string out, files;
  for (const SRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.what);
    if (refusal.plain && PlainRunsLeftOut()) continue;
    CTempFolder folder;
    WriteBytes(folder.File("game/game.ios"), game);
    fs::create_directories(folder.File("game/save/" + d));
    std::vector<std::string> command = {"timeout", "-s", "KILL", "300", "env", "-C", folder.File("game"),
                                        refusal.plain ? VANTOR_PLAIN_BINARY : VANTOR_BINARY, "--offscreen",
                                        "--max-frames", "1", "--no-frame-limit", "--save-dir", "save", "game.ios"};
    if (refusal.filter[0] != '\0') command.insert(command.begin(), {RefuseOpenat2Binary(), refusal.filter});
    const SRunResult run = RunProgram(folder, command, 0,
                                      {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}, {"VANTOR_AREA_REPORT", "1"},
                                       {"VANTOR_AREA_WALK_ONLY", refusal.walkOnly}});
    ASSERT_EQ(run.status, 0) << run.err;
    if (out.empty()) {
      // The first run, the kernel's, gives the answers every other gives.
      EXPECT_NE(run.out.find("ops onetwo 1 saved 0 1 1 1 0 t.txt 1 0\n"), std::string::npos) << run.out;
      out = run.out;
      files = FilesBelow(folder.File("game/save"));
    }
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(FilesBelow(folder.File("game/save")), files);
    if (refusal.plain) continue;
    const bool walked = run.err.find("area: walk of ") != std::string::npos;
    const bool refused = refusal.filter[0] != '\0' || refusal.walkOnly[0] != '\0';
    if (!refused && offered) {
      EXPECT_NE(run.err.find("area: resolved by the kernel\n"), std::string::npos) << run.err;
      EXPECT_FALSE(walked) << run.err;
      continue;
    }
    // A kernel without the call is walked as a filter's refusal is.
    const std::string why = refusal.filter[0] != '\0' ? std::string("openat2 answers ") + refusal.filter + ")"
                            : refused                  ? std::string("VANTOR_AREA_WALK_ONLY)")
                                                       : std::string();
    EXPECT_NE(run.err.find("area: walked part by part (" + why), std::string::npos) << run.err;
    EXPECT_TRUE(walked) << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Resolution, SaveAreaWalk, ::testing::ValuesIn(kResolutions),
                         [](const ::testing::TestParamInfo<SResolution>& info) { return std::string(info.param.name); });

}  // namespace VANTOR_UNITY_ID
}  // namespace
