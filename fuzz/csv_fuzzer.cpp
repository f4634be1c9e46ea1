// libFuzzer target over CSV files: the input is a file in the save area read
// by load_csv into a new grid, which is then written out as its text form.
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
  if (grid >= 0) fuzz::CallDrop("ds_grid_write", {fuzz::Real(grid)});
  DS_FreeAll();
  fuzz::ResetErrors();
  return 0;
}
