// The load benchmark: an empty game (global code that prints one line, one
// empty room) and games of 10,000 to 100,000 code units (scripts and object
// events) with large string tables, written by the game-file writer, each run
// by the runner in a fresh process until its first frame and to the end of
// the run. Prints per game the time to read the file, the elapsed and the
// processor time to the first frame and to the end of the run, and the
// processor time per unit beyond the empty game's at both ends. Then the
// processor time of the vantor program itself on the empty game, from exec to
// exit after one frame, and of vantor --version.
//
//   load_bench [--quick] [--rooms] [--runs N] [--keep DIR]
//
// --quick runs the empty and the smallest game only; --rooms adds 1,000 rooms
// of 100 instances to each game but the empty one (for when the loader reads
// rooms); --runs takes the best of N runs (default 3); --keep writes the games
// into DIR and leaves them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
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
  double firstFrame = 0;     // loaded, prepared, global initialisation run, one frame
  double endOfRun = 0;       // and the run ended and the game freed
  double cpuFirstFrame = 0;  // processor time (user and system) to the first frame
  double cpuEndOfRun = 0;    // and to the end of the run
  bool ok = false;
};

double ProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Starts binary with the arguments in a new process (spawned, so that it
// shares nothing with this one) whose standard output and error go to
// /dev/null and whose descriptor 3 is resultFd when that is not -1.
pid_t Spawn(const std::string& binary, const std::vector<std::string>& arguments, int resultFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (resultFd >= 0) posix_spawn_file_actions_adddup2(&actions, resultFd, 3);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  std::string program = binary;
  argv.push_back(program.data());
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = -1;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&actions);
  return child;
}

// The child's part of RunOnce: runs the game, writes its times to descriptor 3.
int RunChild(const std::string& path) {
  Run_CommandLine = CommandText_Game(path);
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
  t.cpuEndOfRun = ProcessorSeconds() - cpuStart;
  return write(3, &t, sizeof t) == ssize_t(sizeof t) ? 0 : 1;
}

// Runs the game in a fresh process of this program (a fresh start, as the
// player gets it).
STimes RunOnce(const std::string& path) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  pid_t child = Spawn("/proc/self/exe", {"--run-one", path}, pipeEnds[1]);
  close(pipeEnds[1]);
  STimes t;
  ssize_t got = child > 0 ? read(pipeEnds[0], &t, sizeof t) : 0;
  close(pipeEnds[0]);
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  if (child <= 0 || got != sizeof t || !WIFEXITED(status) || WEXITSTATUS(status) != 0) t.ok = false;
  return t;
}

// The processor time (user and system) of the vantor program run with the
// arguments, from exec to exit; negative when it fails.
double ProgramSeconds(const std::vector<std::string>& arguments) {
  pid_t child = Spawn(VANTOR_BINARY, arguments, -1);
  int status = 0;
  rusage usage{};
  if (child <= 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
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
  if (argc == 3 && std::string(argv[1]) == "--run-one") return RunChild(argv[2]);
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
  SLargeGameShape empty;
  empty.globals = 0;
  empty.instanceNames = 0;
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
  std::vector<SCase> cases = {{"empty", empty}, {"10k", Shape(10000, 17)}};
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
    row.units = LargeGame_Units(c.shape);
    row.megabytes = double(file.size()) / 1e6;
    row.read = 1e9;
    row.times.firstFrame = row.times.endOfRun = row.times.cpuFirstFrame = row.times.cpuEndOfRun = 1e9;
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
      row.times.cpuEndOfRun = std::min(row.times.cpuEndOfRun, t.cpuEndOfRun);
    }
    rows.push_back(row);
  }

  // The program itself: exec, the dynamic loader, static start-up, the run, exit.
  const std::string emptyPath = folder + "/empty.ios";
  double programEmpty = 1e9, programVersion = 1e9;
  for (int r = 0; r < std::max(runs, 5); ++r) {
    double run = ProgramSeconds({"--max-frames", "1", "--no-frame-limit", emptyPath});
    double version = ProgramSeconds({"--version"});
    if (run < 0 || version < 0) {
      std::fprintf(stderr, "the vantor program failed on %s\n", emptyPath.c_str());
      return 1;
    }
    programEmpty = std::min(programEmpty, run);
    programVersion = std::min(programVersion, version);
  }
  if (keep.empty()) std::filesystem::remove_all(folder);

  // Per unit: the processor time beyond that of the empty game, to the first
  // frame and to the end of the run (processor time, so that other work on
  // the machine does not count).
  const STimes& base = rows[0].times;
  std::printf("%-9s %8s %7s %8s %11s %9s %10s %10s %9s %9s %10s\n", "game", "units", "MB", "read ms", "1st frame ms",
              "end ms", "cpu 1st ms", "cpu end ms", "us/u 1st", "us/u end", "frame/read");
  for (const SRow& r : rows) {
    char perUnit[2][16] = {"-", "-"};
    if (&r != &rows[0]) {
      const double units = r.units;
      std::snprintf(perUnit[0], sizeof perUnit[0], "%.2f", (r.times.cpuFirstFrame - base.cpuFirstFrame) / units * 1e6);
      std::snprintf(perUnit[1], sizeof perUnit[1], "%.2f", (r.times.cpuEndOfRun - base.cpuEndOfRun) / units * 1e6);
    }
    std::printf("%-9s %8d %7.1f %8.2f %11.1f %9.1f %10.1f %10.1f %9s %9s %10.1f\n", r.label.c_str(), r.units,
                r.megabytes, r.read * 1e3, r.times.firstFrame * 1e3, r.times.endOfRun * 1e3,
                r.times.cpuFirstFrame * 1e3, r.times.cpuEndOfRun * 1e3, perUnit[0], perUnit[1],
                r.times.firstFrame / r.read);
  }
  std::printf("vantor on the empty game, exec to exit after one frame: %.1f ms cpu; vantor --version: %.1f ms cpu\n",
              programEmpty * 1e3, programVersion * 1e3);
  return 0;
}
