#include <gtest/gtest.h>

#include <functional>

#include "foundation/console.h"
#include "foundation/resource_names.h"
#include "foundation/run_globals.h"
#include "game_file_support.h"
#include "runner/game_header.h"

namespace { namespace VANTOR_UNITY_ID {

class GameFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    FreeGameData();
    GameFile_LoadFailed = false;
  }
};

struct SDamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* message;  // part of the report
};

TEST_F(GameFileTest, DamagedContainersAreRefusedWithAReason) {
  const std::vector<uint8_t> good = WriteGame("project \"P\"\n");
  const SDamageCase cases[] = {
      {"bad magic", [](auto& f) { f[0] = 'X'; }, "no FORM header"},
      {"length is the file size", [](auto& f) { SetU32(f, 4, uint32_t(f.size())); }, "length field"},
      {"truncated in a chunk", [](auto& f) { f.resize(f.size() - 3); SetU32(f, 4, uint32_t(f.size() - 8)); },
       "runs past the end"},
      {"chunk size past the end", [](auto& f) { SetU32(f, 12, 0x7FFFFFF0); }, "chunk GEN8 runs past the end"},
      {"trailing partial header", [](auto& f) { f.insert(f.end(), {1, 2, 3}); SetU32(f, 4, uint32_t(f.size() - 8)); },
       "chunk header runs past"},
      {"too short", [](auto& f) { f.resize(6); }, "too short"},
  };
  for (const SDamageCase& c : cases) {
    std::vector<uint8_t> file = good;
    c.damage(file);
    GameFile_LoadFailed = false;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Wad_CheckContainer(file.data(), int64_t(file.size()), "g.ios")) << c.name;
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Error on load"), std::string::npos) << c.name;
    EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
  }
  std::vector<uint8_t> reversed = good;
  std::memcpy(reversed.data(), "MROF", 4);
  EXPECT_TRUE(Wad_CheckContainer(reversed.data(), int64_t(reversed.size()), "g.ios"));
}

TEST_F(GameFileTest, UnknownChunkFailsTheLoadButTheOthersStillLoad) {
  UseGameFile(WriteGame("project \"Kept\"\nraw_chunk ZZZZ 01020304\nraw_chunk QQQQ\n"));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(LoadBothPasses());
  std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("unknown Chunk ZZZZ:1515870810"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("QQQQ"), std::string::npos) << "an empty chunk is stepped over";
  EXPECT_EQ(Run_ProjectName, "Kept");
}

TEST_F(GameFileTest, SecondHeaderWins) {
  std::vector<uint8_t> first = WriteGame("game_id 1\n");
  std::vector<uint8_t> second = WriteGame("game_id 2\n");
  size_t at = FindChunk(second, "GEN8");
  uint32_t size = GetU32(second, at + 4);
  // The second header's string offsets point into its own file; keep them valid by
  // appending the whole second file's header chunk with offsets shifted.
  std::vector<uint8_t> chunk(second.begin() + at, second.begin() + at + 8 + size);
  SetU32(chunk, 8 + 8, 0);   // no configuration name
  SetU32(chunk, 8 + 40, 0);  // no project name
  SetU32(chunk, 8 + 100, 0); // no display name
  first.insert(first.end(), chunk.begin(), chunk.end());
  SetU32(first, 4, uint32_t(first.size() - 8));
  UseGameFile(first);
  ASSERT_TRUE(LoadBothPasses());
  EXPECT_EQ(Run_GameId, 2);
}

TEST_F(GameFileTest, LengthMismatchInMemoryLoadsNothing) {
  std::vector<uint8_t> file = WriteGame("game_id 9\n");
  SetU32(file, 4, uint32_t(file.size()));
  Run_GameId = 0;
  UseGameFile(file);
  EXPECT_TRUE(LoadBothPasses());
  EXPECT_EQ(Run_GameId, 0);
}

// A game's tables go with it: once it is freed none of its resources is
// left, and a second game without those chunks (an object-runtime game,
// whose resource object lists every name it finds) finds none of them.
// Sounds are the audio engine's, found by name only.
TEST_F(GameFileTest, ASecondGameFindsNoneOfTheFirstGamesResources) {
  const std::vector<uint8_t> first = WriteGame(
      "sprite spr_a\nbackground bg_a\nfont fnt_a\nend\nsound snd_a\npath pth_a\n  point 0 0\nend\n"
      "timeline tl_a\n  moment 0\n  end\nend\nscript scr_a\n  exit.i\nend\nshader sh_a\n"
      "object obj_a\nend\nroom rm_a\nend\n");
  std::string without = "window 640 480 0x8000\n";
  for (const char* chunk : {"SPRT", "BGND", "FONT", "SOND", "AUDO", "PATH", "TMLN", "SCPT", "SHDR", "OBJT", "ROOM"})
    without += std::string("omit_chunk ") + chunk + "\n";
  const std::vector<uint8_t> second = WriteGame(without);
  struct SKind {
    EResourceKind kind;
    const char* name;
  };
  const SKind kinds[] = {
      {RESOURCE_SPRITE, "spr_a"}, {RESOURCE_BACKGROUND, "bg_a"}, {RESOURCE_FONT, "fnt_a"},
      {RESOURCE_AUDIO, "snd_a"},  {RESOURCE_PATH, "pth_a"},      {RESOURCE_TIMELINE, "tl_a"},
      {RESOURCE_SCRIPT, "scr_a"}, {RESOURCE_SHADER, "sh_a"},     {RESOURCE_OBJECT, "obj_a"},
      {RESOURCE_ROOM, "rm_a"},
  };
  UseGameFile(first);
  ::testing::internal::CaptureStderr();
  const bool loaded = LoadBothPassesAfresh();
  const std::string report = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(loaded) << report;
  for (const SKind& k : kinds) EXPECT_EQ(Resource_Find(k.kind, k.name), 0) << k.name;
  FreeGameData();
  for (const SKind& k : kinds) EXPECT_EQ(Resource_Count(k.kind), 0) << k.name;
  UseGameFile(second);
  ::testing::internal::CaptureStderr();
  LoadBothPassesAfresh();
  ::testing::internal::GetCapturedStderr();
  for (const SKind& k : kinds) EXPECT_EQ(Resource_Find(k.kind, k.name), -1) << k.name;
  Code_Function_Free();
}

// Every prefix of a complete file, and every byte changed, goes through both
// passes without reading or writing outside the file.
TEST_F(GameFileTest, DamagedFilesNeverReadOutsideTheFile) {
  const std::vector<uint8_t> good = WriteGame(
      "project \"P\"\nconstant \"A\" \"B\"\nlanguage_entries \"e\"\nlanguage \"L\" \"r\" \"t\"\n"
      "script s\n  push.v global.a\n  pop.v.v global.b\n  push.v global.a\n  call.i s 1\n  exit.i\nend\n"
      "global_init\n  push.v global.b\n  call.i s 1\n  popz.v\nend\n");
  // Damaged names end the game (not the test) as in a game launched by another.
  Run_HasExitGame = true;
  for (size_t length = 0; length <= good.size(); ++length) {
    std::vector<uint8_t> file(good.begin(), good.begin() + length);
    if (length >= 8) SetU32(file, 4, uint32_t(length - 8));
    UseGameFile(file);
    ::testing::internal::CaptureStderr();
    LoadBothPassesAfresh();
    ::testing::internal::GetCapturedStderr();
  }
  for (size_t at = 8; at < good.size(); ++at) {
    std::vector<uint8_t> file = good;
    file[at] ^= 0xFF;
    UseGameFile(file);
    ::testing::internal::CaptureStderr();
    LoadBothPassesAfresh();
    ::testing::internal::GetCapturedStderr();
  }
  Run_HasExitGame = false;
  Error_ResetState();
  Run_PendingRoom = -1;
}

}  }  // namespace
