// libFuzzer target over vector-sprite data (the files of sprite_add and the
// game file's vector sprites): read, its bitmap items decoded and its
// gradients made into textures, then freed.
#include <cstdint>
#include <string>

#include "drawing/vector_data.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  SVectorData vector;
  std::string error;
  VectorData_Read(data, size, vector, error);
  VectorData_Free(vector);
  fuzz::ResetErrors();
  return 0;
}
