// libFuzzer target over CSV files: the input is a file in the save area read
// by load_csv into a new grid; its size and far corner are read back as
// scripts read them, and freeing it walks every cell. (Writing the grid out
// as text, the grid writer's work and fuzzed by ds_read, cost several times
// the read.)
#include <cstdint>

#include "fuzz_support.h"
#include "library/library_services.h"

namespace {

bool Setup() {
  fuzz::QuietRunner();
  InitFileFunctions();
  InitDSFunctions();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  fuzz::PutFile("fuzz.csv", data, size);
  const double grid = fuzz::CallReal("load_csv", {fuzz::Text("fuzz.csv")});
  if (grid >= 0) {
    const double width = fuzz::CallReal("ds_grid_width", {fuzz::Real(grid)});
    const double height = fuzz::CallReal("ds_grid_height", {fuzz::Real(grid)});
    fuzz::CallDrop("ds_grid_get", {fuzz::Real(grid), fuzz::Real(width - 1), fuzz::Real(height - 1)});
  }
  DS_FreeAll();
  fuzz::ResetErrors();
  return 0;
}
