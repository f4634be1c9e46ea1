/*
 * Builds small games with sprites and paths, runs them through the program and judges exit status
 * and output. The same assets must reach the main loop under two major levels. A built file is
 * then altered in place and must fail to load.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kAssets =
    "sprite spr_player size 32 32 origin 16 16 frames 2 precise 1 masks 2\n"
    "sprite spr_spine size 64 64 form extended kind 2\n"
    "path pth_square closed 1\n"
    "  point 0 0\n  point 100 0\n  point 100 100\n  point 0 100\n"
    "end\n"
    "path pth_curve smooth 1 precision 8\n"
    "  point 0 0\n  point 200 0 50\n  point 200 200\n"
    "end\n";

TEST(Assets, GamesWithSpritesAndPathsRun) {
  for (const char* level : {"major 2\n", "major 1\n"}) {
    CTempFolder folder;
    SRunResult run = RunGame(folder, Game(std::string(level) + kAssets), {"-debugoutput", "x"});
    EXPECT_EQ(run.status, 0) << level << run.out << run.err;
    EXPECT_NE(run.out.find("Process Chunk: SPRT"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Process Chunk: PATH"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Entering main loop."), std::string::npos) << run.out;
  }
}

// A damaged path record stops the load with the game file's error.
TEST(Assets, DamagedPathRecordEndsTheLoad) {
  std::vector<uint8_t> file = Game(kAssets);
  // The chunks start after the 8-byte container header; each has a 4-byte name and a 4-byte
  // length, so a step is 8 plus that length.
  size_t path = 8;
  while (path + 8 <= file.size() && std::memcmp(&file[path], "PATH", 4) != 0) {
    uint32_t size;
    std::memcpy(&size, &file[path + 4], 4);
    path += 8 + size;
  }
  // Also fails when no PATH chunk was found, since the walk then ends past this bound.
  ASSERT_LT(path + 16, file.size());
  uint32_t record;
  // The chunk's data begins with a count at +8; the first record's offset at +12 counts from the
  // file's start.
  std::memcpy(&record, &file[path + 12], 4);
  uint32_t huge = 0x40000000;
  std::memcpy(&file[record + 16], &huge, 4);
  CTempFolder folder;
  SRunResult run = RunGame(folder, file, {"-debugoutput", "x"});
  EXPECT_EQ(run.status, 1) << run.out << run.err;
  EXPECT_NE(run.err.find("Error on load"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("do not fit the file"), std::string::npos) << run.err;
}

}  }  // namespace
