// The seeds of the object_types fuzz target, each run once through its
// driver (the check of the kept lists against a rebuild on: a difference
// ends the process and fails the test).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../fuzz/object_types_driver.h"

namespace { namespace VANTOR_UNITY_ID {

TEST(ObjectTypesSeeds, EverySeedRunsThroughTheDriver) {
  const std::filesystem::path folder = std::filesystem::path(VANTOR_SOURCE_DIR) / "fuzz/corpus/object_types";
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    object_types_fuzz::Run(bytes.data(), bytes.size());
    ++seeds;
  }
  EXPECT_GT(seeds, 0u);
}

}  }  // namespace
