// libFuzzer target over buffers loaded from disk. Input: one byte n (the
// low four bits), n plan bytes, then the file. The file is put in the save
// area and read by buffer_load; the plan gives the value types read from it
// in turn (strings and texts included) until the end (or a read that moves
// nothing; the position read as buffer_tell answers it), and the offsets of a
// buffer_load_partial into a second, fixed buffer.
#include <cstdint>

#include "fuzz_support.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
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
  if (size == 0) return 0;
  const size_t planSize = data[0] & 15;
  if (size < 1 + planSize) return 0;
  const uint8_t* plan = data + 1;
  fuzz::PutFile("fuzz.bin", data + 1 + planSize, size - 1 - planSize);

  const double loaded = fuzz::CallReal("buffer_load", {fuzz::Text("fuzz.bin")});
  if (loaded >= 0) {
    const double bytes = fuzz::CallReal("buffer_get_size", {fuzz::Real(loaded)});
    double at = 0;
    for (int reads = 0; reads < 1024 && at < bytes; ++reads) {
      const int type = planSize > 0 ? 1 + plan[size_t(reads) % planSize] % 13 : BUFFER_U8;
      fuzz::CallDrop("buffer_read", {fuzz::Real(loaded), fuzz::Real(type)});
      const double next = Buffer_Get(int32_t(loaded))->m_Position;
      if (next == at) break;  // a read at the end moves nothing
      at = next;
    }
    fuzz::CallDrop("buffer_delete", {fuzz::Real(loaded)});
  }

  const double fixed = fuzz::CallReal("buffer_create", {fuzz::Real(32), fuzz::Real(0), fuzz::Real(1)});
  const double source = planSize > 1 ? int8_t(plan[0]) : 0;
  const double count = planSize > 2 ? int8_t(plan[1]) : -1;
  const double destination = planSize > 3 ? int8_t(plan[2]) : 0;
  fuzz::CallDrop("buffer_load_partial", {fuzz::Real(fixed), fuzz::Text("fuzz.bin"), fuzz::Real(source),
                                         fuzz::Real(count), fuzz::Real(destination)});
  fuzz::CallDrop("buffer_delete", {fuzz::Real(fixed)});
  fuzz::ResetErrors();
  return 0;
}
