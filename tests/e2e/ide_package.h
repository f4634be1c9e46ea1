// The check of a run that fetched its game from a local IDE server: the
// download's status lines in order, the IDE's game run instead of the
// bundle's, and the package unpacked into the save area.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_vantor.h"

inline void ExpectTheIdeGameRan(const SRunResult& run, int port, const CTempFolder& folder) {
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"127.0.0.1 port " + std::to_string(port), "Connecting...", "Downloaded: Expanding...",
                               "InitRunner", "from the IDE"},
                              missing))
      << missing << "\n" << run.out;
  EXPECT_EQ(run.out.find("from the bundle"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(folder.File("save/game/assets/game.ios")));
}
