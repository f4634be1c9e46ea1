// libFuzzer target over the unzip of the IDE download and zip_unzip: the
// input is a zip archive in the save area, expanded (at most 16 MB) into a
// folder of it that is removed afterwards. Nothing may be written outside it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "runner/command_unzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietRunnerOnce();
  fuzz::PutFile("archive.zip", data, size);
  const std::string target = fuzz::SaveArea() + "out";
  std::vector<std::string> paths;
  Command_UnzipBounded((fuzz::SaveArea() + "archive.zip").c_str(), target.c_str(), 8, 1024, &paths, int64_t(16) << 20);
  std::error_code ignored;
  std::filesystem::remove_all(target, ignored);
  // Only the archive and the folder were there: anything else escaped it.
  for (const auto& entry : std::filesystem::directory_iterator(fuzz::SaveArea(), ignored))
    if (entry.path().filename() != "archive.zip") std::abort();
  fuzz::ResetErrors();
  return 0;
}
