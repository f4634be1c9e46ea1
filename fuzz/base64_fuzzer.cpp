// libFuzzer target over base64 texts: Base64_Decode into a block of exactly
// the capacity the first byte gives (so a write past it is caught), and the
// scripts' buffer_base64_decode and buffer_base64_decode_ext (into a small
// fixed buffer at an offset from the second byte).
#include <cstdint>
#include <memory>

#include "foundation/base64.h"
#include "fuzz_support.h"
#include "library/library_services.h"

namespace {

bool Setup() {
  fuzz::QuietRunner();
  InitBufferFunctions();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size < 2) return 0;
  const int32_t capacity = data[0];
  const int32_t offset = int32_t(data[1]) - 16;
  const std::string text = fuzz::AsText(data + 2, size - 2);

  std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(capacity > 0 ? capacity : 1)]);
  Base64_Decode(text.c_str(), capacity, out.get(), (data[1] & 1) != 0);

  const double made = fuzz::CallReal("buffer_base64_decode", {fuzz::Text(text)});
  if (made >= 0) fuzz::CallDrop("buffer_delete", {fuzz::Real(made)});

  const double fixed = fuzz::CallReal("buffer_create", {fuzz::Real(16), fuzz::Real(0), fuzz::Real(1)});
  fuzz::CallDrop("buffer_base64_decode_ext", {fuzz::Real(fixed), fuzz::Text(text), fuzz::Real(offset)});
  fuzz::CallDrop("buffer_delete", {fuzz::Real(fixed)});
  fuzz::ResetErrors();
  return 0;
}
