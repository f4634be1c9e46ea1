// The game's files linked from a shared folder, and listings of a link
// leading out, through the vantor binary in every layout of the save area:
// a folder of its own inside the game's folder, none given (the user's data
// folder), the game's folder itself and the folder above it. The game file
// and the data files are read through their links as the bundle is read in
// each; what the game writes never goes through a link leading out of the
// save area, and a listing never names what lies behind one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "unwritable_place.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

struct SLayout {
  const char* what;
  const char* given;  // --save-dir, relative to the game's folder; empty: none
  const char* save;   // the save folder below the test's folder ("xdg": the user's data folder's)
};
const std::vector<SLayout>& Layouts() {
  static const std::vector<SLayout> layouts = {
      {"a folder in the game's folder", "save", "game/save"},
      {"none given", "", "xdg"},
      {"the game's folder", ".", "game"},
      {"the folder above the game's", "..", ""},
  };
  return layouts;
}

// vantor (or another runner) run from the game's folder on game.ios, the
// user's data folder in the test's folder.
SRunResult RunLayout(const CTempFolder& folder, const SLayout& layout, const char* runner = VANTOR_BINARY,
                     const char* walkOnly = "") {
  std::vector<std::string> command = {"timeout", "-s", "KILL", "300", "env", "-C", folder.File("game"),
                                      runner, "--offscreen"};
  if (layout.given[0] != '\0') command.insert(command.end(), {"--save-dir", layout.given});
  command.insert(command.end(), {"--max-frames", "1", "--no-frame-limit", "game.ios"});
  return RunProgram(folder, command, 0,
                    {{"MESA_GLES_VERSION_OVERRIDE", "2.0"},
                     {"XDG_DATA_HOME", folder.File("xdg-data")},
                     {"VANTOR_AREA_WALK_ONLY", walkOnly}});
}

// The save folder of a layout; with none given, the one the game names
// (game_save_id, printed as "save <folder>" by a first run).
std::string SaveFolder(const CTempFolder& folder, const SLayout& layout) {
  if (std::string(layout.save) != "xdg") return layout.save[0] == '\0' ? folder.Path() : folder.File(layout.save);
  WriteBytes(folder.File("game/game.ios"),
             Game("room r0 width 32 height 24\n  creation_code\n" +
                  Print({Str("save"), Var("self.game_save_id")}) + "  end\nend\n"));
  const SRunResult run = RunLayout(folder, layout);
  const size_t at = run.out.find("save ");
  EXPECT_NE(at, std::string::npos) << run.out << run.err;
  if (at == std::string::npos) return folder.File("xdg-data/none");
  std::string save = run.out.substr(at + 5, run.out.find('\n', at) - at - 5);
  fs::remove(folder.File("game/game.ios"));
  return save;
}

// A run's folders: the test's (with the game's folder), one outside every
// layout's save area, and the layout's save folder, made.
struct SFolders {
  CTempFolder folder, elsewhere;
  std::string save;
  explicit SFolders(const SLayout& layout) {
    fs::create_directories(folder.File("game"));
    save = SaveFolder(folder, layout);
    fs::create_directories(save);
  }
};

int g_label = 0;
// global.line = the first line of the name, "none" when no read finds it.
std::string FirstLine(const std::string& name) {
  const std::string skip = "noread" + std::to_string(g_label++);
  return Store("global.line", Str("none")) + Store("global.r", Call("file_text_open_read", {name})) +
         Var("global.r") + Num(0) + "    cmp.v.v ge\n    bf " + skip + "\n" +
         Store("global.line", Call("file_text_read_string", {Var("global.r")})) +
         Drop(Call("file_text_close", {Var("global.r")})) + skip + ":\n";
}
// Writes the text when the open gives a file; prints the open's answer.
std::string TextWrite(const std::string& tag, const std::string& open, const std::string& name) {
  const std::string skip = "nowrite" + std::to_string(g_label++);
  return Store("global.f", Call(open, {name})) + Print({Str(tag), Var("global.f")}) + Var("global.f") + Num(0) +
         "    cmp.v.v ge\n    bf " + skip + "\n" + Drop(Call("file_text_write_string", {Var("global.f"), Str("X")})) +
         Drop(Call("file_text_close", {Var("global.f")})) + skip + ":\n";
}

TEST(LinkedGameFiles, StartAndReadInEveryLayoutWhileWritesThroughALinkLeadingOutAreRefused) {
  for (const SLayout& layout : Layouts()) {
    SCOPED_TRACE(layout.what);
    const SFolders folders(layout);
    const CTempFolder& folder = folders.folder;
    const std::string& save = folders.save;
    const std::string shared = folders.elsewhere.File("shared/");
    // The game's files live in a shared folder; the game's folder links them.
    WriteBytes(shared + "data.txt", {'D', 'A', 'T', 'A', '\n'});
    WriteBytes(shared + "assets/level.txt", {'L', 'E', 'V', 'E', 'L', '\n'});
    WriteBytes(shared + "victim.txt", {'K', 'E', 'E', 'P', '\n'});
    fs::create_symlink(shared + "game.ios", folder.File("game/game.ios"));
    fs::create_symlink(shared + "data.txt", folder.File("game/data.txt"));
    fs::create_directory_symlink(shared + "assets", folder.File("game/assets"));
    // A link in the save area leading out, written to by every writer.
    fs::create_symlink(shared + "victim.txt", save + "/out.txt");

    std::string code;
    code += FirstLine(Str("data.txt")) + Store("global.data", Var("global.line"));
    code += FirstLine(Str("assets/level.txt"));
    code += Store("global.b", Call("buffer_load", {Str("data.txt")}));
    code += Print({Str("read"), Call("file_exists", {Str("data.txt")}), Var("global.data"), Var("global.line"),
                   Call("buffer_read", {Var("global.b"), Num(11)})});
    code += TextWrite("write", "file_text_open_write", Str("out.txt"));
    code += TextWrite("append", "file_text_open_append", Str("out.txt"));
    code += Print({Str("save"), Call("buffer_save", {Var("global.b"), Str("out.txt")})});
    code += Drop(Call("file_open_write", {Str("out.txt")}));
    code += Drop(Call("file_close"));
    code += Print({Str("done")});
    WriteBytes(shared + "game.ios", Game("room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n"));

    const SRunResult run = RunLayout(folder, layout);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"read 1 DATA LEVEL DATA", "write -1", "append -1", "save -1", "done"},
                                missing))
        << missing << " in\n" << run.out << run.err;
    EXPECT_EQ(ReadText(shared + "victim.txt"), "KEEP\n");
    EXPECT_TRUE(fs::is_symlink(save + "/out.txt"));
    EXPECT_EQ(ReadText(shared + "data.txt"), "DATA\n");
  }
}

// A writer of a file through the name in global.n: its code leaves its
// open's answer in global.o ("-" where the writer answers none) and what a
// read through the name then gives in global.line. Each call makes code of
// labels of its own.
struct SWriter {
  const char* name;
  bool answers;  // its open answers a file (1 here) or -1
  std::string code;
  const char* file;  // what the file the name leads to then holds; null: not looked at
  const char* line;
};
std::vector<SWriter> Writers() {
  const std::string n = Var("global.n"), f = Var("global.f"), none = Store("global.o", Str("-"));
  // The open's answer kept; the rest of the code runs only on a file it opened.
  auto opened = [&](const std::string& open, const std::string& write) {
    const std::string skip = "unopened" + std::to_string(g_label++);
    return Store("global.f", open) + Store("global.o", f) + f + Num(0) + "    cmp.v.v ge\n    bf " + skip + "\n" +
           write + skip + ":\n";
  };
  return {
      {"read", false, none + FirstLine(n), "old\n", "old"},
      {"text", true,
       opened(Call("file_text_open_write", {n}),
              Drop(Call("file_text_write_string", {f, Str("T")})) + Drop(Call("file_text_close", {f}))) +
           FirstLine(n),
       "T", "T"},
      {"append", true,
       opened(Call("file_text_open_append", {n}),
              Drop(Call("file_text_write_string", {f, Str("A")})) + Drop(Call("file_text_close", {f}))) +
           FirstLine(n),
       "old\nA", "old"},
      {"binary", true,
       opened(Call("file_bin_open", {n, Num(1)}),
              Drop(Call("file_bin_write_byte", {f, Num(66)})) + Drop(Call("file_bin_close", {f}))) +
           FirstLine(n),
       "B", "B"},
      {"both", true,
       opened(Call("file_bin_open", {n, Num(2)}),
              Drop(Call("file_bin_write_byte", {f, Num(67)})) + Drop(Call("file_bin_close", {f}))) +
           FirstLine(n),
       "Cld\n", "Cld"},
      {"legacy", false,
       none + Drop(Call("file_open_write", {n})) + Drop(Call("file_write_string", {Str("L")})) +
           Drop(Call("file_close")) + FirstLine(n),
       "L", "L"},
      {"ini", false,
       none + Drop(Call("ini_open", {n})) + Drop(Call("ini_write_string", {Str("s"), Str("k"), Str("v")})) +
           Drop(Call("ini_close")) + Drop(Call("ini_open", {n})) +
           Store("global.line", Call("ini_read_string", {Str("s"), Str("k"), Str("none")})) + Drop(Call("ini_close")),
       nullptr, "v"},
      // A buffer's save replaces what the name holds: the link itself may go.
      {"buffer", false,
       none + Store("global.b", Call("buffer_create", {Num(8), Num(1), Num(1)})) +
           Drop(Call("buffer_write", {Var("global.b"), Num(11), Str("U")})) +
           Drop(Call("buffer_save", {Var("global.b"), n})) + Drop(Call("buffer_delete", {Var("global.b")})) +
           Store("global.b", Call("buffer_load", {n})) +
           Store("global.line", Call("buffer_read", {Var("global.b"), Num(11)})),
       nullptr, "U"},
  };
}

// The runner of a run: as users build it, sanitized, or sanitized with the
// part-by-part walk alone.
struct SRunner {
  const char* name;
  bool plain;
  const char* walkOnly;
};
const SRunner kRunners[] = {{"Users", true, ""}, {"Sanitized", false, ""}, {"WalkAlone", false, "1"}};
void PrintTo(const SRunner& runner, std::ostream* out) { *out << runner.name; }

class WritesThroughLinks : public ::testing::TestWithParam<SRunner> {};

// Links in the save area that lead out through the folder above it and come
// back in: one through a link to that folder by its path, one through a
// link "..". Every reader and writer reaches the file they name, in every
// layout, with the kernel resolving and with the walk alone; a writer's
// open of a place no write can take (a folder, a file where a folder should
// be) answers -1 rather than a handle whose text the close would lose.
TEST_P(WritesThroughLinks, ALinkThroughTheFolderAboveTheAreaReachesItsFileAndUnwritablePlacesFailAtTheOpen) {
  if (GetParam().plain && PlainRunsLeftOut()) GTEST_SKIP() << "the users' runner reads no test setting";
  const size_t writers = Writers().size();
  for (const SLayout& layout : Layouts()) {
    SCOPED_TRACE(layout.what);
    const SFolders folders(layout);
    const CTempFolder& folder = folders.folder;
    std::string saveFolder = folders.save;
    while (saveFolder.size() > 1 && saveFolder.back() == '/') saveFolder.pop_back();
    const fs::path save(saveFolder);
    const std::string area = save.filename().string();
    fs::create_directory_symlink(save.parent_path(), save / "par");
    fs::create_directory_symlink("..", save / "uprel");
    std::string code;
    std::vector<std::string> expected;
    for (size_t k = 0; k < writers; ++k) {
      for (const std::string way : {"par", "uprel"}) {
        const SWriter writer = Writers()[k];
        const std::string row = std::string(writer.name) + "_" + way;
        WriteBytes((save / (row + ".dat")).string(), {'o', 'l', 'd', '\n'});
        fs::create_symlink(way + "/" + area + "/" + row + ".dat", save / (row + ".lnk"));
        code += Store("global.n", Str(row + ".lnk")) + writer.code +
                Print({Str(row), Var("global.o"), Call("file_exists", {Var("global.n")}), Var("global.line")});
        expected.push_back(row + " " + (writer.answers ? "1" : "-") + " 1 " + writer.line);
      }
    }
    // Places no write can take: a folder, a file where a folder should be, a
    // file the player cannot change (and a link inside the area to it) and
    // a folder the player cannot change (where one can be made).
    fs::create_directories(save / "folder.dat");
    WriteBytes((save / "plain.dat").string(), {'p', '\n'});
    WriteBytes((save / "locked.dat").string(), {'l', '\n'});
    fs::create_symlink("locked.dat", save / "locked.lnk");
    fs::create_directories(save / "locked");
    const CUnwritablePlace lockedFile((save / "locked.dat").string()), lockedFolder((save / "locked").string());
    std::vector<std::string> unwritable = {"folder.dat", "plain.dat/inner.dat"};
    if (lockedFile.Made()) unwritable.insert(unwritable.end(), {"locked.dat", "locked.lnk"});
    if (lockedFolder.Made()) unwritable.push_back("locked/new.dat");
    for (const std::string& name : unwritable) {
      code += Store("global.n", Str(name)) +
              Print({Str(name), Call("file_text_open_write", {Var("global.n")}),
                     Call("file_text_open_append", {Var("global.n")}), Call("file_bin_open", {Var("global.n"), Num(1)}),
                     Call("file_bin_open", {Var("global.n"), Num(2)})});
      expected.push_back(name + " -1 -1 -1 -1");
    }
    WriteBytes(folder.File("game/game.ios"),
               Game("room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n"));
    const SRunResult run =
        RunLayout(folder, layout, GetParam().plain ? VANTOR_PLAIN_BINARY : VANTOR_BINARY, GetParam().walkOnly);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, expected, missing)) << missing << " in\n" << run.out << run.err;
    for (const SWriter& writer : Writers()) {
      for (const std::string way : {"par", "uprel"}) {
        const std::string row = std::string(writer.name) + "_" + way;
        const std::string held = ReadText((save / (row + ".dat")).string());
        if (writer.file != nullptr) {
          EXPECT_EQ(held, writer.file) << row;
        }
        if (writer.name == std::string("ini")) {
          EXPECT_NE(held.find("k=\"v\""), std::string::npos) << row << ": " << held;
        }
        if (writer.name != std::string("buffer")) {
          EXPECT_TRUE(fs::is_symlink(save / (row + ".lnk"))) << row;
        }
      }
    }
    EXPECT_TRUE(fs::is_directory(save / "folder.dat"));
    EXPECT_EQ(ReadText((save / "plain.dat").string()), "p\n");
    EXPECT_EQ(ReadText((save / "locked.dat").string()), "l\n");
    EXPECT_TRUE(fs::is_symlink(save / "locked.lnk"));
    EXPECT_FALSE(fs::exists(save / "locked/new.dat"));
  }
}

INSTANTIATE_TEST_SUITE_P(Runner, WritesThroughLinks, ::testing::ValuesIn(kRunners),
                         [](const ::testing::TestParamInfo<SRunner>& info) { return std::string(info.param.name); });

// global.leaks += the names listed by file_find_* of the pattern that begin with "secret".
std::string CountListed(const std::string& pattern) {
  const std::string tag = std::to_string(g_label++);
  return Store("global.n", Call("file_find_first", {Str(pattern), Num(0)})) + "list" + tag + ":\n" +
         Var("global.n") + Str("") + "    cmp.v.v ne\n    bf listed" + tag + "\n" +
         Call("string_pos", {Str("secret"), Var("global.n")}) + Num(1) + "    cmp.v.v eq\n    bf kept" + tag + "\n" +
         Store("global.leaks", Var("global.leaks") + Num(1) + "    add.v.v\n") + "kept" + tag + ":\n" +
         Store("global.n", Call("file_find_next")) + "    b list" + tag + "\nlisted" + tag + ":\n" +
         Drop(Call("file_find_close"));
}

// A link in the save area to a folder outside: nothing of that folder is
// listed, through the link or below it, in any layout (with the game's
// folder as the save area the bundle's listing meets it too).
TEST(ListingsStayInside, ALinkToAFolderOutsideListsNothingOfIt) {
  for (const SLayout& layout : Layouts()) {
    SCOPED_TRACE(layout.what);
    const SFolders folders(layout);
    const CTempFolder& folder = folders.folder;
    const std::string& save = folders.save;
    const std::string outside = folders.elsewhere.File("outside/");
    WriteBytes(outside + "secret1.txt", {'s'});
    WriteBytes(outside + "deeper/secret2.txt", {'s'});
    WriteBytes(save + "/mine.txt", {'m'});
    fs::create_directory_symlink(outside, save + "/lnk");
    const std::string code = Store("global.leaks", Num(0)) + CountListed("lnk/*") + CountListed("lnk/*/*") +
                             CountListed("*/secret*") + CountListed("lnk/secret1.txt") +
                             Print({Str("leaks"), Var("global.leaks"),
                                    Call("file_find_first", {Str("mine*"), Num(0)})});
    WriteBytes(folder.File("game/game.ios"),
               Game("room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n"));
    const SRunResult run = RunLayout(folder, layout);
    EXPECT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find("leaks 0 mine.txt\n"), std::string::npos) << run.out << run.err;
  }
}

// Another program swaps the name without pause between a folder of the area
// and a link to a folder outside while the game lists it: no listing names
// anything of the outside folder.
TEST(ListingsStayInside, ALinkSwappedInWhileListingListsNothingOfItsFolder) {
  CTempFolder folder;
  const std::string save = folder.File("game/save/"), outside = folder.File("outside/");
  WriteBytes(outside + "secret1.txt", {'s'});
  WriteBytes(outside + "secret2.txt", {'s'});
  WriteBytes(save + "lnk/mine.txt", {'m'});
  fs::create_directory_symlink(outside, save + "twin");
  constexpr int kTurns = 1500;
  const std::string code = Store("global.leaks", Num(0)) + Store("global.i", Num(0)) + "turn:\n" +
                           Var("global.i") + Num(kTurns) + "    cmp.v.v lt\n    bf turns_end\n" +
                           CountListed("lnk/*") +
                           Store("global.i", Var("global.i") + Num(1) + "    add.v.v\n") + "    b turn\nturns_end:\n" +
                           Print({Str("leaks"), Var("global.leaks")});
  WriteBytes(folder.File("game/game.ios"),
             Game("room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n"));
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const std::string a = save + "lnk", b = save + "twin";
    while (!stop.load()) renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
  });
  const SRunResult run = RunLayout(folder, Layouts()[0]);
  stop = true;
  swapper.join();
  EXPECT_EQ(run.status, 0) << run.err << run.out;
  EXPECT_NE(run.out.find("leaks 0\n"), std::string::npos) << run.out << run.err;
}

}  }  // namespace
