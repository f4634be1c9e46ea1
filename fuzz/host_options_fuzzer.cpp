// libFuzzer target over the vantor command's own arguments: the input is the
// argument list after the command's name, one argument per NUL-ended piece.
// Host_ParseOptions reads it; when it names a game, Host_RunnerCommandLine
// makes the runner's command line of it, and the runner's ParseCommandLine
// must read back exactly "-game", the path (whatever it holds) and each
// runner option as given (a quoted option is one token, a blank never splits
// one). The values the runner's options set are put back afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "fuzz_support.h"
#include "host/host_options.h"
#include "runner_options.h"

namespace {

IConsole* g_release = nullptr;

bool Setup() {
  fuzz::QuietRunner();
  g_release = ReleaseConsole;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  constexpr size_t kMostArguments = 256;
  std::vector<std::string> pieces{"vantor"};
  std::string piece;
  for (size_t i = 0; i < size && pieces.size() <= kMostArguments; ++i) {
    if (data[i] != 0) {
      piece += char(data[i]);
      continue;
    }
    pieces.push_back(piece);
    piece.clear();
  }
  if (!piece.empty() && pieces.size() <= kMostArguments) pieces.push_back(piece);
  std::vector<const char*> argv;
  for (const std::string& p : pieces) argv.push_back(p.c_str());

  SHostOptions options;
  if (Host_ParseOptions(int(argv.size()), argv.data(), options) != EHostAction::kRun) return 0;
  const std::string gamePath = Host_AbsolutePath(options.game);
  SCommandText commandLine;
  std::string error;
  if (!Host_RunnerCommandLine(gamePath, options.runnerOptions, commandLine, error)) return 0;

  ParseCommandLine(commandLine);
  std::vector<std::string> expected{"-game", gamePath};
  expected.insert(expected.end(), options.runnerOptions.begin(), options.runnerOptions.end());
  if (CommandLine_Arguments != expected) {
    std::fprintf(stderr, "host_options_fuzzer: the runner read %zu arguments of %zu from: %s\n",
                 CommandLine_Arguments.size(), expected.size(), commandLine.text.c_str());
    std::abort();
  }
  fuzz::PutBackRunnerOptions(g_release);
  fuzz::ResetErrors();
  return 0;
}
