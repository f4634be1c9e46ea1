// libFuzzer target over "hiscore.dat": the input is the file in the save
// area, read by HighScore_Load as at start-up; the table is then laid out
// as file bytes again and reset.
#include <cstdint>

#include "fuzz_support.h"
#include "runner/high_scores.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  fuzz::PutFile("hiscore.dat", data, size);
  HighScore_Reset();
  HighScore_Load();
  for (int32_t position = 1; position <= kHighScoreCount; ++position) HighScore_GetName(position);
  const std::string bytes = HighScore_FileBytes();
  (void)bytes;
  HighScore_Reset();
  return 0;
}
