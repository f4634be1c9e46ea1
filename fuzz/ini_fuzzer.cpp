// libFuzzer target over the INI reader: ini_open_from_string, or ini_open of
// a file in the save area (first byte odd), then a lookup, a write and
// ini_close, which lays the document out again.
#include <cstdint>

#include "fuzz_support.h"
#include "library/library_services.h"

namespace {

bool Setup() {
  fuzz::QuietRunner();
  InitFileFunctions();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  if (data[0] & 1) {
    fuzz::PutFile("fuzz.ini", data + 1, size - 1);
    fuzz::CallDrop("ini_open", {fuzz::Text("fuzz.ini")});
  } else {
    fuzz::CallDrop("ini_open_from_string", {fuzz::Text(fuzz::AsText(data + 1, size - 1))});
  }
  fuzz::CallDrop("ini_section_exists", {fuzz::Text("a")});
  fuzz::CallDrop("ini_read_real", {fuzz::Text("a"), fuzz::Text("b"), fuzz::Real(0)});
  fuzz::CallDrop("ini_write_string", {fuzz::Text("a"), fuzz::Text("c"), fuzz::Text("d")});
  fuzz::CallDrop("ini_key_delete", {fuzz::Text("a"), fuzz::Text("b")});
  fuzz::CallDrop("ini_close", {});
  fuzz::ResetErrors();
  return 0;
}
