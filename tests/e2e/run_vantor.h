// Runs the vantor binary on written games and collects what it printed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game_writer.h"
#include "image_compare.h"
#include "sanitized_child.h"

struct SRunResult {
  int status = -1;  // exit status; 128 + signal when killed by one (see RunProgram)
  long maxRssKb = 0;  // the largest resident size the process (or one it waited for) reached
  std::string out;
  std::string err;
};

// A fresh folder for one test, removed with the object.
class CTempFolder {
 public:
  CTempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-e2e-XXXXXX").string();
    m_Path = mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~CTempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(m_Path, ignored);
  }
  const std::string& Path() const { return m_Path; }
  std::string File(const std::string& name) const { return m_Path + "/" + name; }

 private:
  std::string m_Path;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The display number from which `xvfb-run -a` looks for a free one, spread
// by process and by call: displays started at the same moment by tests
// running side by side would otherwise race for the same number, and a game
// could open its window beside another test's.
inline std::string XvfbFirstDisplay() {
  static int calls = 0;
  return std::to_string(100 + (int(getpid()) * 37 + 13 * calls++) % 3000);
}

// The virtual display's server arguments (xvfb-run -s), with extra ones. The
// server does not reset when its last client leaves (-noreset): a client that
// connects while it resets is refused, the more often the busier the machine.
// vantor holds the server when it starts SDL's video again through EGL
// (Window.AnXServerWithoutGlxGivesTheContextThroughEgl runs once without
// -noreset); the flag keeps the tests apart from the server's resets anyway.
inline std::string XvfbServer(const std::string& extra = "") {
  return "-screen 0 1024x768x24 -noreset" + (extra.empty() ? std::string() : " " + extra);
}

inline bool HaveXvfb() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// command (its program first) run under a virtual display of its own.
inline std::vector<std::string> UnderXvfb(const std::vector<std::string>& command,
                                          const std::string& server = XvfbServer()) {
  std::vector<std::string> whole = {"xvfb-run", "-a", "-n", XvfbFirstDisplay(), "-s", server};
  whole.insert(whole.end(), command.begin(), command.end());
  return whole;
}

// Whether this process leaves its plain runs out: it runs under a test
// setting of the whole process (CTest's CollectorStress and TypesCheck
// shards of e2e_tests set VANTOR_GC_STRESS and VANTOR_TYPES_CHECK), which
// the plain runner of a sanitized build, the runner as users build it,
// reads none of: its runs there would repeat those of the same tests
// without the setting and check nothing the setting is for. A test leaves
// them out there (RunProgram fails a plain run it starts); where the plain
// runner is vantor itself, which reads the settings, they stay.
inline bool PlainRunsLeftOut() {
  if (std::string(VANTOR_PLAIN_BINARY) == VANTOR_BINARY) return false;
  for (const char* name : {"VANTOR_GC_STRESS", "VANTOR_TYPES_CHECK"}) {
    const char* value = std::getenv(name);
    if (value && *value && std::strcmp(value, "0") != 0) return true;
  }
  return false;
}

// The launcher that runs a command under a seccomp filter answering openat2
// with an error: refuse_openat2 ENOSYS|EPERM PROGRAM [ARGUMENTS...].
inline std::string RefuseOpenat2Binary() {
  return (std::filesystem::path(VANTOR_BINARY).parent_path() / "refuse_openat2").string();
}

// Runs a program (its path first) with the arguments; standard output and
// error go to files in folder. A stackBytes above 0 is the main thread's
// stack limit for the run (deep recursion then shows at depths a test can
// reach quickly). vantor opens a window where a display exists, so the
// variables naming one are removed: a run is headless unless the test runs
// it under a display of its own (xvfb-run) or sets them in environment
// (name, value; an empty value removes the variable). A sanitized program
// ends with a sanitizer's own status when it reports a fault (the options
// given, this run's or environment's, end with it); when the leak check
// fails in itself, the status is the one the program returned
// (sanitized_child.h). Every run is checked here, whatever status its test
// expects: a sanitizer's report or an end by a signal fails the test. The
// run goes through peak_child (built beside vantor), which gives its peak
// resident size: the one this process's wait gives would be at least this
// test program's own size when it forked.
inline SRunResult RunProgram(const CTempFolder& folder, const std::vector<std::string>& command, size_t stackBytes = 0,
                             const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  if (PlainRunsLeftOut()) {
    for (const std::string& word : command) {
      if (word != VANTOR_PLAIN_BINARY) continue;
      ADD_FAILURE() << "a plain run under a test setting the plain runner does not read: leave it out "
                       "(PlainRunsLeftOut)";
      return {};
    }
  }
  std::string outPath = folder.File("stdout.txt"), errPath = folder.File("stderr.txt");
  const std::string peakPath = folder.File("peak.txt");
  std::remove(peakPath.c_str());
  // The sanitizers' options, environment's or else this run's, each ending
  // with its status.
  std::vector<std::pair<std::string, std::string>> variables = environment;
  for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
    bool given = false;
    for (const auto& variable : environment) given = given || variable.first == name;
    if (!given) variables.emplace_back(name, std::getenv(name) ? std::getenv(name) : "");
  }
  for (auto& [name, value] : variables) value = SanitizedChildOptions(name, value);
  // The child is started with posix_spawn, which shares this process's
  // memory until the exec: a fork of a sanitized test program copied its
  // page tables (hundreds of MiB, the shadow among them) only for the exec to
  // drop them, some ten milliseconds of system time a run on each side.
  // peak_child sets the stack limit a run asks for.
  std::vector<std::string> words = {(std::filesystem::path(VANTOR_BINARY).parent_path() / "peak_child").string()};
  if (stackBytes > 0) words.insert(words.end(), {"--stack", std::to_string(stackBytes)});
  words.push_back(peakPath);
  // VANTOR_E2E_REFUSE_OPENAT2 (ENOSYS or EPERM; CTest's runs of the save
  // area's games under it) runs the command, and all it starts, under a
  // seccomp filter answering the kernel's openat2 so.
  if (const char* refused = std::getenv("VANTOR_E2E_REFUSE_OPENAT2"); refused != nullptr && *refused != '\0')
    words.insert(words.end(), {RefuseOpenat2Binary(), refused});
  words.insert(words.end(), command.begin(), command.end());
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool replaced = name == "DISPLAY" || name == "WAYLAND_DISPLAY";
    for (const auto& variable : variables) replaced = replaced || name == variable.first;
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : variables)
    if (!value.empty()) entries.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&files);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawned);
    return {};
  }
  SRunResult result;
  int status = 0;
  waitpid(child, &status, 0);
  result.maxRssKb = std::atol(ReadText(peakPath).c_str());
  result.out = ReadText(outPath);
  result.err = ReadText(errPath);
  std::string what;
  for (const std::string& word : command) what += (what.empty() ? "" : " ") + word;
  result.status = SanitizedChildStatus(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), result.err, what);
  const std::string fault = SanitizedChildFault(status, result.err);
  if (!fault.empty()) ADD_FAILURE() << what << ": " << fault;
  return result;
}

// A table case's words as a test name: each word capitalised, all but
// letters and digits dropped ("repeat of 64 KiB" is RepeatOf64KiB).
inline std::string TestNameOf(const std::string& words) {
  std::string name;
  bool start = true;
  for (const char c : words) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (kept) name += start && c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
    start = !kept;
  }
  return name;
}

// The sanitizer options of this run with more after them (for a child's
// environment: a run that must meet a refused allocation, say).
inline std::string SanitizerOptionsWith(const std::string& more) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return std::string(asan ? asan : "") + ":" + more;
}

// Runs the runner (a path) with the arguments, as RunProgram does.
inline SRunResult RunRunner(const std::string& runner, const CTempFolder& folder,
                            const std::vector<std::string>& arguments, size_t stackBytes,
                            const std::vector<std::pair<std::string, std::string>>& environment) {
  std::vector<std::string> command = {runner};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProgram(folder, command, stackBytes, environment);
}

// Runs vantor with the arguments, as RunProgram does.
inline SRunResult RunVantor(const CTempFolder& folder, const std::vector<std::string>& arguments,
                            size_t stackBytes = 0,
                            const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  return RunRunner(VANTOR_BINARY, folder, arguments, stackBytes, environment);
}

// command with the plain runner in the sanitized one's place (a run through
// `timeout` or `env`, say).
inline std::vector<std::string> OnPlainRunner(std::vector<std::string> command) {
  for (std::string& word : command)
    if (word == VANTOR_BINARY) word = VANTOR_PLAIN_BINARY;
  return command;
}

// The runner without sanitizers (VANTOR_PLAIN_BINARY: in a sanitized build
// the runner as users build it, which reads no test settings; else vantor
// itself), on which the tests measure peaks and soaks: a sanitized run's
// peak is mostly the sanitizer's shadow and the quarantine of freed blocks,
// and its soaks cost some twenty times the CPU. A game measured there runs
// on the sanitized vantor too, for its checks, in its own form or at a
// bound set small.
inline SRunResult RunPlainVantor(const CTempFolder& folder, const std::vector<std::string>& arguments,
                                 size_t stackBytes = 0,
                                 const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  return RunRunner(VANTOR_PLAIN_BINARY, folder, arguments, stackBytes, environment);
}

// Runs the game for the frames on the plain runner, so that its peak
// (maxRssKb) shows what the game keeps.
inline SRunResult RunForPeak(const std::vector<uint8_t>& game, int frames) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), game);
  return RunPlainVantor(folder, {"--max-frames", std::to_string(frames), "--no-frame-limit", folder.File("game.ios")});
}

// Runs the game for the frames on the sanitized runner (the sanitizers'
// checks of a game whose peak RunForPeak measures).
inline SRunResult RunChecked(const std::vector<uint8_t>& game, int frames) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), game);
  return RunVantor(folder, {"--max-frames", std::to_string(frames), "--no-frame-limit", folder.File("game.ios")});
}

// Writes the game described by text as folder/game.ios and runs it for a few
// frames with the save area in the folder.
inline SRunResult RunGame(const CTempFolder& folder, const std::vector<uint8_t>& game,
                          const std::vector<std::string>& runnerOptions = {}, int frames = 3,
                          size_t stackBytes = 0, bool plain = false) {
  WriteBytes(folder.File("game.ios"), game);
  std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", std::to_string(frames),
                                        "--no-frame-limit", folder.File("game.ios")};
  arguments.insert(arguments.end(), runnerOptions.begin(), runnerOptions.end());
  return plain ? RunPlainVantor(folder, arguments, stackBytes) : RunVantor(folder, arguments, stackBytes);
}

// RunGame on the plain runner, for the run's peak.
inline SRunResult RunPlainGame(const CTempFolder& folder, const std::vector<uint8_t>& game,
                               const std::vector<std::string>& runnerOptions = {}, int frames = 3,
                               size_t stackBytes = 0) {
  return RunGame(folder, game, runnerOptions, frames, stackBytes, true);
}

inline std::vector<uint8_t> Game(const std::string& text) {
  std::vector<uint8_t> file;
  std::string error;
  if (!GameWriter_BuildFromText(text, file, error)) {
    std::fprintf(stderr, "game text: %s\n", error.c_str());
    std::abort();
  }
  return file;
}

// The game the text describes, run for steps frames on the sanitized runner.
inline SRunResult RunSteps(const std::string& text, int steps) { return RunChecked(Game(text), steps); }

// The game the text describes, run for steps frames on the plain runner, for its peak.
inline SRunResult PeakSteps(const std::string& text, int steps) { return RunForPeak(Game(text), steps); }

// A game that prints line once a step runs one step and three on the plain
// runner, each ending sound: the peak after three steps is within 2 MiB of
// one's. (A table of such games runs them on the sanitized runner together,
// as rooms of one game.) Left out where the plain runs are (PlainRunsLeftOut).
inline void ExpectFlatOverPlainSteps(const std::string& text, const std::string& line) {
  if (PlainRunsLeftOut()) return;
  const std::vector<uint8_t> game = Game(text);
  const SRunResult one = RunForPeak(game, 1);
  const SRunResult three = RunForPeak(game, 3);
  EXPECT_EQ(one.status, 0) << one.err.substr(0, 3000);
  EXPECT_EQ(three.status, 0) << three.err.substr(0, 3000);
  EXPECT_EQ(one.out, line) << one.err.substr(0, 3000);
  EXPECT_EQ(three.out, line + line + line) << three.err.substr(0, 3000);
  EXPECT_LT(three.maxRssKb - one.maxRssKb, 2048L) << "KiB: one step " << one.maxRssKb << ", three " << three.maxRssKb;
}

// ExpectFlatOverPlainSteps, and three steps on the sanitized runner (its checks).
inline void ExpectFlatOverSteps(const std::string& text, const std::string& line) {
  const SRunResult checked = RunChecked(Game(text), 3);
  EXPECT_EQ(checked.status, 0) << checked.err.substr(0, 3000);
  EXPECT_EQ(checked.out, line + line + line) << checked.err.substr(0, 3000);
  ExpectFlatOverPlainSteps(text, line);
}

// folder/game.ios run offscreen for a few frames (GL ES 2.0 asked of Mesa),
// the options before the game's path.
inline SRunResult RunOffscreenFrames(const CTempFolder& folder, int frames, const std::vector<std::string>& options = {}) {
  std::vector<std::string> arguments = {"--offscreen", "--max-frames", std::to_string(frames), "--no-frame-limit"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(folder.File("game.ios"));
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, arguments);
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  return run;
}

// A written game run offscreen for a few frames, its save area in the folder.
inline SRunResult RunOffscreenGame(const CTempFolder& folder, const std::string& text, int frames = 2) {
  WriteBytes(folder.File("game.ios"), Game(text));
  return RunOffscreenFrames(folder, frames, {"--save-dir", folder.File("save")});
}

// A written game (folder/game.ios) run offscreen for a few frames and its last
// frame read back from the screenshot; a failure names the run's status, its
// error output and why the picture could not be read.
inline ::testing::AssertionResult ScreenshotOf(const CTempFolder& folder, const std::string& text, SRunResult& run,
                                               SImage& image, int frames = 2) {
  WriteBytes(folder.File("game.ios"), Game(text));
  run = RunOffscreenFrames(folder, frames, {"--screenshot", folder.File("shot.png")});
  if (run.status != 0) return ::testing::AssertionFailure() << "status " << run.status << "\n" << run.err;
  std::string error;
  if (!Image_ReadPng(folder.File("shot.png"), image, error)) {
    return ::testing::AssertionFailure() << error << "\n" << run.out << run.err;
  }
  return ::testing::AssertionSuccess();
}

// How many times part stands in text (overlapping ones counted).
inline size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The first file called name under root, "" when none.
inline std::string FindFileUnder(const std::string& root, const std::string& name) {
  if (!std::filesystem::exists(root)) return "";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.path().filename() == name) return entry.path().string();
  }
  return "";
}

// A run with the check of the object types' kept lists on ended well and
// the check found nothing.
inline void ExpectRanWithTypesHeld(const SRunResult& run) {
  EXPECT_EQ(run.status, 0) << run.err.substr(0, 3000);
  EXPECT_EQ(run.err.find("Object type check"), std::string::npos) << run.err.substr(0, 3000);
}

// True when every line of expected occurs in text, in that order.
inline bool HasLinesInOrder(const std::string& text, const std::vector<std::string>& expected, std::string& missing) {
  std::istringstream lines(text);
  std::string line;
  size_t next = 0;
  while (next < expected.size() && std::getline(lines, line)) {
    if (line == expected[next]) ++next;
  }
  if (next < expected.size()) missing = expected[next];
  return next == expected.size();
}
