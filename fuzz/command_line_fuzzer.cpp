// libFuzzer target over the runner's command line: ParseCommandLine of the
// input text, then every argument read back by parameter_count and
// parameter_string as scripts read them. The values the options set are put
// back afterwards.
#include <cstdint>
#include <cstdlib>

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
  fuzz::ResetErrors();
  return 0;
}
