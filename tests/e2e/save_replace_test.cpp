// Saves that land whole in one folder, through the vantor binary: another
// program exchanging the save folder with a second one without pause while
// the game saves thousands of buffers, texts and INI files; a large buffer
// save whose folder is renamed away while it is written.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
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

}  // namespace VANTOR_UNITY_ID
}  // namespace
