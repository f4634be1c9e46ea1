// libFuzzer target over the input-file reader (vantor --input): the text
// becomes the events of its steps or a "name:line: message" error.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<SInputScriptEvent> events;
  std::string error;
  if (!InputScript_Parse(fuzz::AsText(data, size), "fuzz", events, error) && error.empty()) std::abort();
  return 0;
}
