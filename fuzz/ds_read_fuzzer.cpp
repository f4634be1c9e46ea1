// libFuzzer target over the container text forms: ds_list_read, ds_map_read,
// ds_grid_read, ds_queue_read, ds_stack_read and ds_priority_read, called as
// scripts call them. The first byte picks the kind (and, with bit 3, the
// legacy form); the rest is the text. What was read is written back and the
// container destroyed, so a damaged container shows up here too.
#include <cstdint>

#include "fuzz_support.h"
#include "library/ds_async.h"
#include "library/library_services.h"

namespace {

struct SKind {
  const char* create;
  const char* read;
  const char* write;
  const char* destroy;
};
const SKind kKinds[] = {
    {"ds_list_create", "ds_list_read", "ds_list_write", "ds_list_destroy"},
    {"ds_map_create", "ds_map_read", "ds_map_write", "ds_map_destroy"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_write", "ds_grid_destroy"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_write", "ds_queue_destroy"},
    {"ds_stack_create", "ds_stack_read", "ds_stack_write", "ds_stack_destroy"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_write", "ds_priority_destroy"},
};

bool Setup() {
  fuzz::QuietRunner();
  InitDSFunctions();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  const SKind& kind = kKinds[data[0] % 6];
  const bool legacy = (data[0] & 8) != 0;
  const double id = kind.create == kKinds[2].create ? fuzz::CallReal(kind.create, {fuzz::Real(2), fuzz::Real(2)})
                                                    : fuzz::CallReal(kind.create, {});
  const std::string text = fuzz::AsText(data + 1, size - 1);
  if (legacy) fuzz::CallDrop(kind.read, {fuzz::Real(id), fuzz::Text(text), fuzz::Real(1)});
  else fuzz::CallDrop(kind.read, {fuzz::Real(id), fuzz::Text(text)});
  fuzz::CallDrop(kind.write, {fuzz::Real(id)});
  fuzz::CallDrop(kind.destroy, {fuzz::Real(id)});
  DS_FreeAll();
  fuzz::ResetErrors();
  return 0;
}
