// libFuzzer target over the runner's command line: ParseCommandLine of the
// input text, then every argument read back by parameter_count and
// parameter_string as scripts read them. Then the line the runner makes to
// start a game and go back to another, with the input's two halves as the
// names: the parse must read back exactly those four tokens, whatever the
// names hold. The values the options set are put back afterwards.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "fuzz_support.h"
#include "library/library_services.h"
#include "runner_options.h"

namespace {

IConsole* g_release = nullptr;

bool Setup() {
  fuzz::QuietRunner();
  InitFileFunctions();
  g_release = ReleaseConsole;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const std::string text = fuzz::AsText(data, size);
  ParseCommandLine(text.c_str());
  const double count = fuzz::CallReal("parameter_count", {});
  for (double i = -1; i <= count + 1; ++i) fuzz::CallDrop("parameter_string", {fuzz::Real(i)});
  fuzz::PutBackRunnerOptions(g_release);

  const std::string game = text.substr(0, text.size() / 2), back = text.substr(text.size() / 2);
  SCommandText line = CommandText_Game(game);
  line.AddWords("-exit");
  line.AddName(back);
  ParseCommandLine(line);
  const std::vector<std::string> expected = {"-game", line.names[0], "-exit", line.names[1]};
  if (CommandLine_Arguments != expected || CommandLine.record || CommandLine.playback) {
    std::fprintf(stderr, "command_line_fuzzer: the names were not read back whole from: %s\n", line.text.c_str());
    std::abort();
  }

  fuzz::PutBackRunnerOptions(g_release);
  fuzz::ResetErrors();
  return 0;
}
