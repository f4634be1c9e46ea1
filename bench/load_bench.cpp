// The load benchmark: games of 10,000 to 100,000 code units (scripts and
// object events) with large string tables, written by the game-file writer,
// each run by the runner in a fresh process until its first frame and to the
// end of the run. Prints per game the time to read the file, to the first
// frame and to the end of the run, and the time per unit.
//
//   load_bench [--quick] [--rooms] [--runs N] [--keep DIR]
//
// --quick runs the smallest game only; --rooms adds 1,000 rooms of 100
// instances to each game (for when the loader reads rooms); --runs takes the
// best of N runs (default 3); --keep writes the games into DIR and leaves them.
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "game_writer.h"
#include "large_game.h"
#include "runner/game_loop.h"
#include "runner/run_state.h"
#include "runner/runner_startup.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

struct SCase {
  const char* label;
  SLargeGameShape shape;
};

// Times of one run, in seconds from just before the runner starts.
struct STimes {
  double firstFrame = 0;  // loaded, prepared, global initialisation run, one frame
  double endOfRun = 0;    // and the run ended and the game freed
  double cpuFirstFrame = 0;  // processor time (user and system) to the first frame
  bool ok = false;
};

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs the game in a child process (a fresh start, as the player gets it).
STimes RunOnce(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // The game's and the runner's messages are not part of the figures.
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(1);
    Run_CommandLine = "-game \"" + path + "\"";
    Run_FrameLimiting = false;
    STimes t;
    Clock::time_point start = Clock::now();
    double cpuStart = ProcessorSeconds();
    InitRunner();
    if (Run_Active) {
      RunnerProcessFrame();
      t.firstFrame = Seconds(start, Clock::now());
      t.cpuFirstFrame = ProcessorSeconds() - cpuStart;
      t.ok = !Run_StartupFailed;
    }
    Run_Active = false;
    ExitRunner();
    t.endOfRun = Seconds(start, Clock::now());
    ssize_t wrote = write(pipeEnds[1], &t, sizeof t);
    _exit(wrote == sizeof t ? 0 : 1);
  }
  close(pipeEnds[1]);
  STimes t;
  ssize_t got = read(pipeEnds[0], &t, sizeof t);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof t || !WIFEXITED(status) || WEXITSTATUS(status) != 0) t.ok = false;
  return t;
}

// The runner's own read of the whole file.
double ReadTime(const std::string& path) {
  Clock::time_point start = Clock::now();
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadFile(path.c_str(), &length);
  double seconds = Seconds(start, Clock::now());
  MemoryManager::Free(data);
  return seconds;
}

struct SRow {
  std::string label;
  int32_t units = 0;
  double megabytes = 0;
  double read = 0;
  STimes times;
};

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  bool rooms = false;
  int runs = 3;
  std::string keep;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--quick") quick = true;
    else if (a == "--rooms") rooms = true;
    else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && i + 1 < argc) keep = argv[++i];
    else {
      std::fprintf(stderr, "usage: load_bench [--quick] [--rooms] [--runs N] [--keep DIR]\n");
      return 2;
    }
  }

  // Half the units are scripts, the rest object events over 10,000 objects,
  // all loaded and prepared with their objects (and rooms, with --rooms). Two
  // texts of 100 bytes per unit make the string table.
  auto Shape = [rooms](int32_t units, int formatLevel) {
    SLargeGameShape s;
    s.formatLevel = formatLevel;
    s.scripts = units / 2;
    s.objects = 10000;
    s.events = units - s.scripts - 1;
    s.globals = std::max(100, units / 100);
    s.instanceNames = std::max(100, units / 100);
    s.strings = units * 2;
    s.stringLength = 100;
    if (rooms) {
      s.rooms = 1000;
      s.instancesPerRoom = 100;
    }
    return s;
  };
  std::vector<SCase> cases = {{"empty", SLargeGameShape{}}, {"10k", Shape(10000, 17)}};
  if (!quick) {
    cases.push_back({"50k", Shape(50000, 17)});
    cases.push_back({"100k", Shape(100000, 17)});
    cases.push_back({"10k old", Shape(10000, 14)});
    cases.push_back({"100k old", Shape(100000, 14)});
  }

  std::string folder = keep;
  if (folder.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-load-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    folder = pattern;
  }
  std::filesystem::create_directories(folder);

  std::vector<SRow> rows;
  for (const SCase& c : cases) {
    std::vector<uint8_t> file;
    std::string error;
    Clock::time_point built = Clock::now();
    if (!GameWriter_BuildFromText(LargeGame_Text(c.shape), file, error)) {
      std::fprintf(stderr, "%s: the game does not build: %s\n", c.label, error.c_str());
      return 1;
    }
    std::string path = folder + "/" + std::string(c.label) + ".ios";
    for (char& ch : path) if (ch == ' ') ch = '_';
    if (!GameWriter_WriteFile(path, file)) return 1;
    std::fprintf(stderr, "%s: written in %.2f s (%.1f MB)\n", c.label, Seconds(built, Clock::now()),
                 double(file.size()) / 1e6);

    SRow row;
    row.label = c.label;
    row.units = c.shape.scripts + c.shape.events + 1;
    row.megabytes = double(file.size()) / 1e6;
    row.read = 1e9;
    row.times.firstFrame = row.times.endOfRun = row.times.cpuFirstFrame = 1e9;
    for (int r = 0; r < runs; ++r) {
      row.read = std::min(row.read, ReadTime(path));
      STimes t = RunOnce(path);
      if (!t.ok) {
        std::fprintf(stderr, "%s: the run failed (vantor %s tells why)\n", c.label, path.c_str());
        return 1;
      }
      row.times.firstFrame = std::min(row.times.firstFrame, t.firstFrame);
      row.times.endOfRun = std::min(row.times.endOfRun, t.endOfRun);
      row.times.cpuFirstFrame = std::min(row.times.cpuFirstFrame, t.cpuFirstFrame);
    }
    rows.push_back(row);
  }
  if (keep.empty()) std::filesystem::remove_all(folder);

  // Per unit: the processor time to the first frame beyond that of the empty
  // game (processor time, so that other work on the machine does not count).
  const double base = rows[0].times.cpuFirstFrame;
  std::printf("%-9s %8s %8s %9s %12s %11s %12s %12s %11s\n", "game", "units", "MB", "read ms", "1st frame ms",
              "end run ms", "cpu to 1st", "us per unit", "frame/read");
  for (const SRow& r : rows) {
    double perUnit = r.units > 1 ? (r.times.cpuFirstFrame - base) / r.units * 1e6 : 0;
    std::printf("%-9s %8d %8.1f %9.2f %12.1f %11.1f %12.1f %12.2f %11.1f\n", r.label.c_str(), r.units, r.megabytes,
                r.read * 1e3, r.times.firstFrame * 1e3, r.times.endOfRun * 1e3, r.times.cpuFirstFrame * 1e3, perUnit,
                r.times.firstFrame / r.read);
  }
  return 0;
}
