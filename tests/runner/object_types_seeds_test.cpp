// The seeds of the object_types fuzz target, each run once through its
// driver (the check of the kept lists against a rebuild on: a difference
// ends the process and fails the test).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../fuzz/object_types_driver.h"

namespace { namespace VANTOR_UNITY_ID {

// The driver quiets the runner's consoles and starts its own game for the
// life of the process, as a fuzzing process wants: the seeds run in a child
// process, so the tests after this one in the same program meet the runner
// as they left it. The child names each seed before it runs it.
TEST(ObjectTypesSeeds, EverySeedRunsThroughTheDriver) {
  const std::filesystem::path folder = std::filesystem::path(VANTOR_SOURCE_DIR) / "fuzz/corpus/object_types";
  EXPECT_EXIT(
      {
        size_t seeds = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
          std::fprintf(stderr, "seed %s\n", entry.path().filename().c_str());
          std::ifstream file(entry.path(), std::ios::binary);
          const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
          object_types_fuzz::Run(bytes.data(), bytes.size());
          ++seeds;
        }
        std::fflush(stderr);
        std::_Exit(seeds > 0 ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  }  // namespace
