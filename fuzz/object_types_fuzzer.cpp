// libFuzzer target over run-time changes of object types: the bytes are
// calls (object_add, object_set_parent, object_delete, object_event_clear,
// instances made, changed and destroyed), each followed by a step of a small
// game, with the check of the kept lists against a rebuild on
// (object_types_driver.h).
#include <cstddef>
#include <cstdint>

#include "object_types_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  object_types_fuzz::Run(data, size);
  return 0;
}
