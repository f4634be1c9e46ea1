// Saves that land whole in one folder, and writes that answer when they did
// not land, through the vantor binary: another program exchanging the save
// folder with a second one without pause while the game saves thousands of
// buffers, texts and INI files; a large buffer save whose folder is renamed
// away while it is written; and every writer of the save area on a full
// file system (a small tmpfs in a private mount namespace).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

namespace fs = std::filesystem;

std::string Sum(const std::string& a, const std::string& b) { return a + b + "    add.v.v\n"; }
// global.failed grows by one when the value compares to the other by the test (eq, ne, ...).
std::string CountWhen(const std::string& value, const std::string& test, const std::string& other,
                      const std::string& tag) {
  return value + other + "    cmp.v.v " + test + "\n    bf counted_" + tag + "\n" +
         Store("global.failed", Sum(Var("global.failed"), Num(1))) + "counted_" + tag + ":\n";
}
std::string RoomGame(const std::string& code) {
  return "room r0 width 32 height 24\n  creation_code\n" + code + "  end\nend\n";
}

// A folder on a memory file system where there is one (a save flushed to a
// disk costs milliseconds, thousands of them seconds), else a temporary one.
class CMemoryFolder {
 public:
  CMemoryFolder() {
    std::string pattern = (fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0
                               ? std::string("/dev/shm")
                               : fs::temp_directory_path().string()) +
                          "/vantor-e2e-XXXXXX";
    m_path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~CMemoryFolder() {
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Names in the folder left by an unfinished replace.
std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error))
    if (entry.path().filename().string().rfind(".vantor-write-", 0) == 0) found.push_back(entry.path().string());
  return found;
}

// The game is game/game.ios of the folder; the save area is the path given.
SRunResult RunWithSaves(const CTempFolder& folder, const std::string& save, const std::vector<std::string>& prefix = {},
                        int frames = 1) {
  std::vector<std::string> command = prefix;
  command.insert(command.end(), {"timeout", "-s", "KILL", "300", VANTOR_BINARY, "--save-dir", save, "--max-frames",
                                 std::to_string(frames), "--no-frame-limit", folder.File("game/game.ios")});
  return RunProgram(folder, command);
}

// Saves of each kind the game makes while the folders are exchanged: some
// six hundred of 3,333 buffer saves were lost when a replace looked its
// folder up again for each of its steps.
constexpr int kSaves = 1500;

TEST(SavesInOneFolder, AFolderExchangedWithoutPauseHoldsEachSaveWholeInExactlyOneOfTheTwo) {
  CTempFolder folder;
  const CMemoryFolder area;
  const std::string save = area.File("save"), other = area.File("other");
  fs::create_directories(save);
  fs::create_directories(other);
  // Save i: b<i>.dat holding "b<i>", t<i>.txt holding "t<i>", i<i>.ini
  // holding k="i<i>" in section s; each answer that is not the success's counted.
  std::string body = Store("global.s", Call("string", {Var("global.i")}));
  body += Drop(Call("buffer_seek", {Var("global.b"), Num(0), Num(0)})) +
          Drop(Call("buffer_write", {Var("global.b"), Num(13), Sum(Str("b"), Var("global.s"))})) +
          CountWhen(Call("buffer_save_ext", {Var("global.b"), Sum(Sum(Str("b"), Var("global.s")), Str(".dat")), Num(0),
                                             Call("buffer_tell", {Var("global.b")})}),
                    "ne", Num(0), "b");
  body += Store("global.f", Call("file_text_open_write", {Sum(Sum(Str("t"), Var("global.s")), Str(".txt"))})) +
          Drop(Call("file_text_write_string", {Var("global.f"), Sum(Str("t"), Var("global.s"))})) +
          CountWhen(Call("file_text_close", {Var("global.f")}), "ne", Num(0), "t");
  body += Drop(Call("ini_open", {Sum(Sum(Str("i"), Var("global.s")), Str(".ini"))})) +
          Drop(Call("ini_write_string", {Str("s"), Str("k"), Sum(Str("i"), Var("global.s"))})) +
          CountWhen(Call("ini_close"), "eq", Str(""), "i");
  const std::string code = Store("global.failed", Num(0)) +
                           Store("global.b", Call("buffer_create", {Num(16), Num(1), Num(1)})) +
                           Store("global.i", Num(0)) + "turn:\n" + Var("global.i") + Num(kSaves) +
                           "    cmp.v.v lt\n    bf turns_end\n" + body +
                           Store("global.i", Sum(Var("global.i"), Num(1))) + "    b turn\nturns_end:\n" +
                           Print({Str("failed"), Var("global.failed")});
  WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));

  std::atomic<bool> stop{false};
  std::atomic<long> exchanges{0};
  std::thread exchanger([&] {
    while (!stop.load()) {
      if (renameat2(AT_FDCWD, save.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0) break;
      ++exchanges;
    }
  });
  const SRunResult run = RunWithSaves(folder, save);
  stop = true;
  exchanger.join();
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GT(exchanges.load(), 0) << std::strerror(errno);
  EXPECT_NE(run.out.find("failed 0\n"), std::string::npos) << run.out;
  int lost = 0, twice = 0, damaged = 0;
  std::string example;
  for (int i = 0; i < kSaves; ++i) {
    const std::string n = std::to_string(i);
    const std::pair<std::string, std::string> files[] = {
        {"b" + n + ".dat", "b" + n}, {"t" + n + ".txt", "t" + n}, {"i" + n + ".ini", "[s]\r\nk=\"i" + n + "\"\r\n"}};
    for (const auto& [name, text] : files) {
      const bool here = fs::exists(save + "/" + name), there = fs::exists(other + "/" + name);
      if (here == there) {
        ++(here ? twice : lost);
        if (example.empty()) example = name + (here ? " in both" : " in neither");
      } else if (ReadText((here ? save : other) + "/" + name) != text) {
        ++damaged;
        if (example.empty()) example = name + " holds " + ReadText((here ? save : other) + "/" + name);
      }
    }
  }
  EXPECT_EQ(lost + twice + damaged, 0) << lost << " lost, " << twice << " in both, " << damaged << " damaged of "
                                       << 3 * kSaves << " (" << exchanges.load() << " exchanges); e.g. " << example;
  EXPECT_EQ(Temporaries(save), std::vector<std::string>());
  EXPECT_EQ(Temporaries(other), std::vector<std::string>());
}

// Waits in the background for a replace's temporary in the folder and
// renames the folder away as soon as one is made; midWrite tells whether
// the temporary still lay in the moved folder just after (its rename over
// the target not made yet).
class CMoveOnTemporary {
 public:
  CMoveOnTemporary(const std::string& folder, const std::string& moved) : m_folder(folder), m_moved(moved) {
    m_watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_watch >= 0 && inotify_add_watch(m_watch, folder.c_str(), IN_CREATE) >= 0)
      m_thread = std::thread([this] { Watch(); });
  }
  ~CMoveOnTemporary() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_watch >= 0) close(m_watch);
  }
  bool Watching() const { return m_thread.joinable(); }
  // After the run.
  bool Moved() {
    Stop();
    return m_movedAway;
  }
  bool MidWrite() {
    Stop();
    return m_midWrite;
  }

 private:
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  void Watch() {
    alignas(inotify_event) char events[4096];
    while (!m_stop.load() && !m_movedAway) {
      pollfd ready = {m_watch, POLLIN, 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      const ssize_t got = read(m_watch, events, sizeof events);
      for (ssize_t at = 0; at < got && !m_movedAway;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        const std::string name = event->len > 0 ? event->name : "";
        if (name.rfind(".vantor-write-", 0) == 0 && std::rename(m_folder.c_str(), m_moved.c_str()) == 0) {
          m_movedAway = true;
          m_midWrite = fs::exists(m_moved + "/" + name);
        }
        at += ssize_t(sizeof(inotify_event) + event->len);
      }
    }
  }
  std::string m_folder, m_moved;
  int m_watch = -1;
  std::atomic<bool> m_stop{false};
  bool m_movedAway = false, m_midWrite = false;
  std::thread m_thread;
};

TEST(SavesInOneFolder, ALargeBufferSaveWhoseFolderIsRenamedAwayMidWriteLandsWholeInTheMovedFolder) {
  constexpr double kBytes = 64.0 * 1024 * 1024;
  const std::string code = Store("global.b", Call("buffer_create", {Num(kBytes), Num(0), Num(1)})) +
                           Drop(Call("buffer_poke", {Var("global.b"), Num(0), Num(13), Str("head")})) +
                           Drop(Call("buffer_poke", {Var("global.b"), Num(kBytes - 4), Num(13), Str("tail")})) +
                           Print({Str("saved"), Call("buffer_save", {Var("global.b"), Str("big.dat")})});
  // A move made after the save was renamed into place shows nothing: the
  // run is made again (the temporary lives while 64 MiB are written and
  // flushed, so the first run is mid-write but on a starved machine).
  bool midWrite = false;
  for (int attempt = 0; attempt < 5 && !midWrite; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    CTempFolder folder;
    const std::string save = folder.File("save"), moved = folder.File("moved");
    fs::create_directories(save);
    WriteBytes(folder.File("game/game.ios"), Game(RoomGame(code)));
    CMoveOnTemporary mover(save, moved);
    ASSERT_TRUE(mover.Watching()) << std::strerror(errno);
    const SRunResult run = RunWithSaves(folder, save);
    ASSERT_TRUE(mover.Moved()) << run.out << run.err;
    midWrite = mover.MidWrite();
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("saved 0\n"), std::string::npos) << run.out;
    // Whole in the folder it was made in, nothing at the configured path.
    EXPECT_FALSE(fs::exists(save + "/big.dat"));
    ASSERT_TRUE(fs::exists(moved + "/big.dat"));
    EXPECT_EQ(fs::file_size(moved + "/big.dat"), uintmax_t(kBytes));
    std::ifstream in(moved + "/big.dat", std::ios::binary);
    char head[4] = {}, tail[4] = {};
    in.read(head, 4);
    in.seekg(std::streamoff(kBytes - 4));
    in.read(tail, 4);
    EXPECT_EQ(std::string(head, 4) + std::string(tail, 4), "headtail");
    EXPECT_EQ(Temporaries(moved), std::vector<std::string>());
    EXPECT_EQ(Temporaries(save), std::vector<std::string>());
  }
  EXPECT_TRUE(midWrite) << "the folder was never moved while the save was being written";
}

// Every writer of the save area on a file system with no room left: each
// answers its failure as its built-in does (-1; the empty text for
// ini_close; status 0 for an asynchronous save; game_save's warning), and
// the whole-or-nothing writers leave the earlier file and no temporary.
// Step 1 writes each file small (every answer a success); step 2 fills the
// file system with a text file larger than it, then writes each one again,
// larger than the room a truncated file gives back.
struct SWriterRow {
  const char* row;
  std::string code;  // writes global.data (the pass's text) to its file; leaves its answer in global.v
};

// The file system's size, and the second step's texts: four pages, more than
// a truncated file gives back (one page; two after the rewrite's empty close).
constexpr int kDiskBytes = 256 << 10, kLarger = 16384;

std::vector<SWriterRow> FullDiskRows() {
  const std::string data = Var("global.data"), v = "global.v";
  const std::string text = Store("global.f", Call("file_text_open_write", {Str("text.txt")})) +
                           Drop(Call("file_text_write_string", {Var("global.f"), data})) +
                           Store(v, Call("file_text_close", {Var("global.f")}));
  const std::string append = Store("global.f", Call("file_text_open_append", {Str("text.txt")})) +
                             Drop(Call("file_text_write_string", {Var("global.f"), data})) +
                             Store(v, Call("file_text_close", {Var("global.f")}));
  // A binary file of global.n bytes of 'A', one a call.
  auto binaryFile = [](const std::string& name) {
    const std::string tag = name.substr(0, name.find('.')) + "_$";
    return Store("global.f", Call("file_bin_open", {Str(name), Num(1)})) + Store("global.j", Num(0)) + tag + ":\n" +
           Var("global.j") + Var("global.n") + "    cmp.v.v lt\n    bf " + tag + "_end\n" +
           Drop(Call("file_bin_write_byte", {Var("global.f"), Num(65)})) +
           Store("global.j", Sum(Var("global.j"), Num(1))) + "    b " + tag + "\n" + tag + "_end:\n";
  };
  const std::string binary = binaryFile("binary.dat") + Store(v, Call("file_bin_close", {Var("global.f")}));
  // The rewrite writes the bytes; the close then writes nothing more.
  const std::string rewrite = binaryFile("rewritten.dat") + Store(v, Call("file_bin_rewrite", {Var("global.f")})) +
                              Drop(Call("file_bin_close", {Var("global.f")}));
  // Appends to a file of the bundle alone, which is first copied into the
  // save area, writing nothing more: the open answers when the copy fails.
  const std::string bundleAppend =
      Store("global.f", Call("file_text_open_append", {Str("bundled_$.txt")})) + Store(v, Var("global.f")) +
      Var("global.f") + Num(0) + "    cmp.v.v ge\n    bf unopened_$\n" +
      Store(v, Call("file_text_close", {Var("global.f")})) + "unopened_$:\n";
  const std::string legacyAppend = Drop(Call("file_open_append", {Str("legacy_$.txt")})) + Store(v, Call("file_close"));
  const std::string legacy = Drop(Call("file_open_write", {Str("legacy.txt")})) +
                             Drop(Call("file_write_string", {data})) + Store(v, Call("file_close"));
  const std::string ini = Drop(Call("ini_open", {Str("settings.ini")})) +
                          Drop(Call("ini_write_string", {Str("s"), Str("k"), data})) +
                          Store(v, Call("string_length", {Call("ini_close")}));
  const std::string buffer = Store("global.b", Call("buffer_create", {Var("global.n"), Num(0), Num(1)})) +
                             Drop(Call("buffer_write", {Var("global.b"), Num(13), data}));
  return {
      {"text", text},
      {"append", append},
      {"bundle append", bundleAppend},
      {"binary", binary},
      {"binary rewrite", rewrite},
      {"legacy", legacy},
      {"legacy bundle append", legacyAppend},
      {"ini", ini},
      {"buffer", buffer + Store(v, Call("buffer_save", {Var("global.b"), Str("buffer.dat")}))},
      {"buffer part", Store(v, Call("buffer_save_ext", {Var("global.b"), Str("part.dat"), Num(0), Num(3)}))},
      {"secure map", Store("global.m", Call("ds_map_create")) +
                         Drop(Call("ds_map_add", {Var("global.m"), Str("k"), data})) +
                         Store(v, Call("ds_map_secure_save", {Var("global.m"), Str("map.dat")}))},
      {"copy", Store(v, Call("file_copy", {Var("global.source"), Str("copy.txt")}))},
      {"saved game", Store(v, Num(0)) + Store(v, Call("game_save", {Str("game.sav")}))},
      {"async", Store(v, Call("buffer_save_async", {Var("global.b"), Str("async.dat"), Num(0), Var("global.n")})) +
                    Store(v, Str("asked"))},
  };
}

std::string FullDiskGame() {
  auto pass = [](const std::string& name) {
    std::string code = Store("global.pass", Str(name));
    for (const SWriterRow& row : FullDiskRows()) {
      std::string rowCode = row.code;
      for (size_t at = rowCode.find('$'); at != std::string::npos; at = rowCode.find('$', at)) rowCode.replace(at, 1, name);
      code += rowCode + Print({Var("global.pass"), Str(row.row), Var("global.v")});
    }
    return code;
  };
  // Step 1: small texts; step 2: the filler, then texts of two pages.
  const std::string big = Call("string_repeat", {Str("x"), Num(kLarger)});
  std::string step = Var("global.k") + Num(0) + "    cmp.v.v eq\n    bf second\n" + Store("global.data", Str("before")) +
                     Store("global.source", Str("small.txt")) + Store("global.n", Num(6)) + pass("before") +
                     "    b stepped\nsecond:\n" + Var("global.k") + Num(1) + "    cmp.v.v eq\n    bf stepped\n";
  step += Store("global.f", Call("file_text_open_write", {Str("filler.txt")})) +
          Drop(Call("file_text_write_string", {Var("global.f"), Call("string_repeat", {Str("x"), Num(kDiskBytes + 4096)})})) +
          Print({Str("filler"), Call("file_text_close", {Var("global.f")})});
  step += Store("global.data", big) + Store("global.source", Str("big.txt")) + Store("global.n", Num(kLarger)) +
          pass("after") + "stepped:\n" + Store("global.k", Sum(Var("global.k"), Num(1)));
  const std::string async = Print({Var("global.pass"), Str("async status"), Loaded("status")});
  return "global_init\n" + Store("global.k", Num(0)) + "end\nobject ctl visible 0\n" + EventOf("step", step) +
         EventOf("other 72", async) + "end\nroom r0 width 32 height 24\n  instance ctl 0 0\nend\n";
}

TEST(FullDisk, EveryWriterOfTheSaveAreaAnswersItsFailureAndLeavesNoTemporary) {
  CTempFolder folder;
  const std::string save = folder.File("save"), copy = folder.File("copy");
  fs::create_directories(save);
  fs::create_directories(copy);
  // The save area a small tmpfs, mounted in a mount namespace of the run
  // alone; what it holds at the end copied out.
  const std::string script = folder.File("on_small_disk.sh");
  const std::string text = "save=$1; copy=$2; shift 2\n"
                           "mount -t tmpfs -o size=" + std::to_string(kDiskBytes) + " vantor-full \"$save\" || exit 97\n"
                           "[ \"$1\" = probe ] && exit 0\n"
                           "\"$@\"; status=$?\n"
                           "cp -a \"$save/.\" \"$copy/\"\n"
                           "exit $status\n";
  WriteBytes(script, std::vector<uint8_t>(text.begin(), text.end()));
  const std::vector<std::string> prefix = {"unshare", "--mount", "--propagation", "private", "sh", script, save, copy};
  std::vector<std::string> probe = prefix;
  probe.push_back("probe");
  if (RunProgram(folder, probe).status != 0)
    GTEST_SKIP() << "no tmpfs can be mounted in a private mount namespace here (needs root and unshare)";
  WriteBytes(folder.File("game/small.txt"), {'s', 'm', 'a', 'l', 'l', '\n'});
  WriteBytes(folder.File("game/big.txt"), std::vector<uint8_t>(kLarger, 'b'));
  for (const char* name : {"bundled", "legacy"}) {
    WriteBytes(folder.File(std::string("game/") + name + "_before.txt"), {'s', 'm', 'a', 'l', 'l', '\n'});
    WriteBytes(folder.File(std::string("game/") + name + "_after.txt"), std::vector<uint8_t>(kLarger, 'b'));
  }
  WriteBytes(folder.File("game/game.ios"), Game(FullDiskGame()));
  const SRunResult run = RunWithSaves(folder, save, prefix, 3);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (const char* pass : {"before", "after"}) {
    if (pass == std::string("after")) expected += "filler -1\n";
    const bool before = pass == std::string("before");
    for (const SWriterRow& row : FullDiskRows()) {
      const std::string name = row.row;
      const std::string answer = name == "async" ? "asked" : name == "ini" ? (before ? "17" : "0") : (before ? "0" : "-1");
      expected += std::string(pass) + " " + name + " " + answer + "\n";
    }
    expected += std::string(pass) + " async status " + (before ? "1" : "0") + "\n";
  }
  // The game's lines (the file layer's own messages left out).
  std::string said;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("before ", 0) == 0 || line.rfind("after ", 0) == 0 || line.rfind("filler ", 0) == 0)
      said += line + "\n";
  EXPECT_EQ(said, expected) << run.out << run.err;
  EXPECT_NE(run.err.find("WARNING: Game save failed, game.sav could not be written"), std::string::npos) << run.err;
  // The whole-or-nothing writers' files are the first step's; no temporary anywhere.
  EXPECT_EQ(ReadText(copy + "/buffer.dat"), "before");
  EXPECT_EQ(ReadText(copy + "/part.dat"), "bef");
  EXPECT_EQ(ReadText(copy + "/default/async.dat"), "before");
  EXPECT_TRUE(fs::is_regular_file(copy + "/game.sav"));
  EXPECT_GT(fs::file_size(copy + "/game.sav"), 0u);
  // The bundle's files not copied are not hidden by empty ones.
  EXPECT_EQ(ReadText(copy + "/bundled_before.txt"), "small\n");
  EXPECT_EQ(ReadText(copy + "/legacy_before.txt"), "small\n");
  EXPECT_FALSE(fs::exists(copy + "/bundled_after.txt"));
  EXPECT_FALSE(fs::exists(copy + "/legacy_after.txt"));
  EXPECT_EQ(Temporaries(copy), std::vector<std::string>());
  EXPECT_EQ(Temporaries(copy + "/default"), std::vector<std::string>());
}

}  // namespace VANTOR_UNITY_ID
}  // namespace
