// The high-score table and the bytes of hiscore.dat.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/file_layer.h"
#include "runner/high_scores.h"

namespace { namespace VANTOR_UNITY_ID {

struct HighScores : ::testing::Test {
  std::filesystem::path root;
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-scores-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    Platform_SetSaveDirectory((root / "save").string() + "/");
    HighScore_Reset();
    HighScore_Load();  // clears the changed flag; there is no file yet
  }
  void TearDown() override {
    HighScore_Reset();
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(root);
  }
  std::string FileBytes() const {
    std::ifstream in(root / "save/hiscore.dat", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void PutFile(const std::string& bytes) const {
    std::filesystem::create_directories(root / "save");
    std::ofstream(root / "save/hiscore.dat", std::ios::binary) << bytes;
  }
};

std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

TEST_F(HighScores, InsertsBelowEqualScoresAndDropsTheTenth) {
  for (int32_t score : {500, 400, 100}) HighScore_Add("p", score);
  HighScore_Add("new", 100);
  EXPECT_EQ(HighScore_GetValue(4), 100);
  EXPECT_STREQ(HighScore_GetName(4), "new");
  EXPECT_STREQ(HighScore_GetName(5), "<nobody>");
  for (int i = 0; i < 6; ++i) HighScore_Add("fill", 50);
  EXPECT_EQ(HighScore_GetValue(10), 50);
  HighScore_Save();
  EXPECT_FALSE(HighScore_Changed());
  HighScore_Add("low", 50);  // not above the tenth: nothing changes
  EXPECT_FALSE(HighScore_Changed());
  HighScore_Add(nullptr, 600);
  EXPECT_EQ(HighScore_GetName(1), nullptr);
  EXPECT_EQ(HighScore_GetValue(0), 0);
  EXPECT_EQ(HighScore_GetName(11), nullptr);
}

TEST_F(HighScores, FileBytes) {
  HighScore_Add("Alice", 900);  // five bytes: three of padding
  HighScore_Add("Bobb", 800);   // four bytes: none
  HighScore_Add(nullptr, -1);   // below the empty entries' 0: position 3 is still "<nobody>"
  HighScore_Save();
  std::string expected = "HISC" + U32(0);
  expected += U32(5) + "Alice" + "\xF0\xF0\xF0" + U32(900);
  expected += U32(4) + "Bobb" + U32(800);
  for (int i = 0; i < 8; ++i) expected += U32(8) + "<nobody>" + U32(0);
  expected.replace(4, 4, U32(uint32_t(expected.size())));
  EXPECT_EQ(FileBytes(), expected);

  HighScore_Reset();
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(1), "Alice");
  EXPECT_EQ(HighScore_GetValue(2), 800);
  EXPECT_FALSE(HighScore_Changed());
}

TEST_F(HighScores, OnlyAChangedTableIsWritten) {
  HighScore_Clear();
  HighScore_Save();
  EXPECT_FALSE(std::filesystem::exists(root / "save/hiscore.dat"));
}

TEST_F(HighScores, DamagedFilesAreReadAsFarAsTheyHold) {
  // The third entry's name claims 300 bytes: the first two are read.
  std::string bytes = "HISC" + U32(0) + U32(1) + "a\xF0\xF0\xF0" + U32(7) + U32(0) + U32(6) + U32(300);
  bytes.replace(4, 4, U32(uint32_t(bytes.size())));
  PutFile(bytes);
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(1), "a");
  EXPECT_EQ(HighScore_GetValue(1), 7);
  EXPECT_EQ(HighScore_GetName(2), nullptr);
  EXPECT_EQ(HighScore_GetValue(2), 6);
  EXPECT_STREQ(HighScore_GetName(3), "<nobody>");

  // A name running past the end of the data stops the reading there.
  HighScore_Reset();
  bytes = "HISC" + U32(0) + U32(200) + "short";
  bytes.replace(4, 4, U32(uint32_t(bytes.size())));
  PutFile(bytes);
  HighScore_Load();
  EXPECT_STREQ(HighScore_GetName(1), "<nobody>");

  // A length field larger than the file, or another magic: nothing is read.
  for (const std::string& foreign : {"HISC" + U32(999) + U32(1) + "b\xF0\xF0\xF0" + U32(5),
                                     "HISX" + U32(16) + U32(1) + "b\xF0\xF0\xF0" + U32(5)}) {
    HighScore_Reset();
    PutFile(foreign);
    HighScore_Load();
    EXPECT_EQ(HighScore_GetValue(1), 0);
  }
}

}  }  // namespace
