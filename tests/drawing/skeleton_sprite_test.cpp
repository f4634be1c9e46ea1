// Skeleton sprites: from sprite records of written games (texts scrambled,
// the page embedded) and from ".json" files with their atlas, the page
// textures they own, and the lines a bad skeleton prints.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/skeleton/skeleton_atlas.h"
#include "drawing/skeleton_sprite.h"
#include "drawing/sprite.h"
#include "foundation/file_layer.h"
#include "rendering/png_writer.h"
#include "rendering/texture_table.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kAtlas = "rig.png\nsize: 8, 8\nformat: RGBA8888\nbody\n  rotate: false\n  xy: 2, 1\n  size: 4, 6\n";
const char* const kRig = R"({"bones": [{"name": "root"}, {"name": "hip", "parent": "root", "y": 3}],
  "slots": [{"name": "body", "bone": "hip", "attachment": "body"}],
  "skins": {"default": {"body": {"body": {"width": 4, "height": 6}}}},
  "animations": {"idle": {"bones": {"hip": {"rotate": [{"time": 0, "angle": 0}, {"time": 0.5, "angle": 10}]}}}}})";

int32_t UsedTextures() {
  int32_t used = 0;
  for (int32_t i = 0; i < Texture_Count(); ++i) used += Texture_SlotUsed(i) ? 1 : 0;
  return used;
}

class SkeletonSpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SkeletonSprite_RegisterHooks();
    m_folder = std::filesystem::temp_directory_path() / ("vantor_skeleton_" + std::to_string(getpid()));
    std::filesystem::create_directories(m_folder / "sprites");
    Platform_SetSaveDirectory(m_folder.string());
  }
  void TearDown() override {
    Sprite_Free();
    FreeGameData();
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(m_folder);
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::ofstream((m_folder / name).string(), std::ios::binary) << text;
    return (m_folder / name).string();
  }
  // A game of skeleton sprites, one per (json, atlas) pair, each on an 8 x 8 page.
  std::vector<uint8_t> SkeletonGame(const std::vector<std::pair<std::string, std::string>>& rigs) {
    std::string text;
    for (size_t i = 0; i < rigs.size(); ++i) {
      const std::string n = std::to_string(i);
      text += "sprite rig" + n + " form extended kind 2 skeleton " + Write("g" + n + ".json", rigs[i].first) + " " +
              Write("g" + n + ".atlas", rigs[i].second) + " skeleton_page 8 8\n";
    }
    return WriteGame(text);
  }
  // Loads the game; what it printed on standard output.
  std::string Load(const std::vector<uint8_t>& game) {
    testing::internal::CaptureStdout();
    std::string report;
    EXPECT_TRUE(LoadWrittenGame(game, report)) << report;
    return testing::internal::GetCapturedStdout();
  }
  static const CSkeletonSprite* SkeletonOf(int32_t sprite) {
    const CSprite* s = Sprite_Get(sprite);
    return s ? static_cast<const CSkeletonSprite*>(s->m_skeleton) : nullptr;
  }
  std::filesystem::path m_folder;
};

TEST_F(SkeletonSpriteTest, ScrambleRoundTripRestartsPerText) {
  const std::string text = std::string(kRig) + kAtlas;
  std::vector<uint8_t> bytes(text.begin(), text.end());
  SkeletonText_Scramble(bytes.data(), bytes.size());
  EXPECT_NE(std::string(bytes.begin(), bytes.end()), text);
  std::vector<uint8_t> shorter(text.begin(), text.begin() + 10);
  SkeletonText_Scramble(shorter.data(), shorter.size());
  EXPECT_TRUE(std::equal(shorter.begin(), shorter.end(), bytes.begin()));  // the key starts afresh each text
  SkeletonText_Unscramble(bytes.data(), bytes.size());
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
}

// The record's texts are read through the key and the page texture comes
// from the embedded PNG at the stated size; the game file stays as written.
TEST_F(SkeletonSpriteTest, RecordLoadsWithItsEmbeddedPage) {
  const std::vector<uint8_t> game = SkeletonGame({{kRig, kAtlas}});
  const std::string out = Load(game);
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  const CSkeletonSprite* skeleton = SkeletonOf(0);
  ASSERT_NE(skeleton, nullptr);
  EXPECT_EQ(Sprite_Get(0)->m_kind, CSprite::kSkeleton);
  ASSERT_TRUE(skeleton->IsValid());
  EXPECT_EQ(skeleton->m_data->bones.size(), 2u);
  ASSERT_NE(skeleton->m_data->FindAnimation("idle"), nullptr);
  const skeleton::AtlasPage& page = *skeleton->m_atlas->Pages()[0];
  EXPECT_EQ(page.width, 8);
  EXPECT_EQ(page.height, 8);
  EXPECT_TRUE(Texture_Exists(page.rendererObject));
  EXPECT_EQ(std::memcmp(GameFile.data, game.data(), game.size()), 0);
}

// A record whose JSON does not read prints the reader's line and the error
// line, keeps no skeleton and no texture.
TEST_F(SkeletonSpriteTest, BadRecordPrintsBothLinesAndKeepsNothing) {
  const int32_t before = UsedTextures();
  const std::string out = Load(SkeletonGame({{R"({"bones": [{"name": "a", "parent": "z"}]})", kAtlas}}));
  EXPECT_NE(out.find("Spine Error:Parent bone not found: z\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: Parent bone not found: z\n"), std::string::npos) << out;
  EXPECT_EQ(SkeletonOf(0), nullptr);
  EXPECT_EQ(Sprite_Get(0)->m_kind, CSprite::kSkeleton);
  EXPECT_EQ(UsedTextures(), before);
  // A record whose page picture does not decode is no skeleton either.
  const std::string text = "sprite rig form extended kind 2 skeleton " + Write("p.json", kRig) + " " +
                           Write("p.atlas", kAtlas) + " skeleton_png " + Write("p.png", "not a picture") + "\n";
  Sprite_Free();
  FreeGameData();
  const std::string bad = Load(WriteGame(text));
  EXPECT_NE(bad.find("Error: Page image not loaded: rig.png"), std::string::npos) << bad;
  EXPECT_EQ(SkeletonOf(0), nullptr);
}

// Deleting a skeleton sprite frees its own page texture; an atlas made over
// a texture it borrows leaves it, as does deleting another sprite.
TEST_F(SkeletonSpriteTest, DestroyFreesOnlyItsOwnPages) {
  Load(SkeletonGame({{kRig, kAtlas}, {kRig, kAtlas}}));
  ASSERT_NE(SkeletonOf(0), nullptr);
  ASSERT_NE(SkeletonOf(1), nullptr);
  const int32_t first = SkeletonOf(0)->m_atlas->Pages()[0]->rendererObject;
  const int32_t second = SkeletonOf(1)->m_atlas->Pages()[0]->rendererObject;
  ASSERT_NE(first, second);
  { auto borrowed = skeleton::Atlas::CreateSingle("hat", first, 8, 8, 0, 0, 4, 4); }
  EXPECT_TRUE(Texture_Exists(first));
  EXPECT_TRUE(Sprite_Delete(1));
  EXPECT_FALSE(Texture_Exists(second));
  EXPECT_TRUE(Texture_Exists(first));
}

// A ".json" path loads the atlas beside it; page pictures are looked up by
// their names alone. The lines name the first region, page and the skin.
TEST_F(SkeletonSpriteTest, FilesBesideEachOtherLoad) {
  const uint32_t pixels[64] = {};
  ASSERT_TRUE(write_png_file("rig.png", reinterpret_cast<const uint8_t*>(pixels), 8, 8));
  for (const char* path : {"sprites/hero.json", "hero.json"}) {
    SCOPED_TRACE(path);
    const std::string stem = std::string(path).substr(0, std::strlen(path) - 5);
    Write(stem + ".json", kRig);
    Write(stem + ".atlas", kAtlas);
    testing::internal::CaptureStdout();
    const int32_t index = Sprite_Add(path, 1, false, true, false, true, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(index, 0) << out;
    EXPECT_EQ(Sprite_Get(index)->m_kind, CSprite::kSkeleton);
    ASSERT_NE(SkeletonOf(index), nullptr);
    for (const char* line : {"First region name: body, x: 2, y: 1\n", "First page name: rig.png, size: 8, 8\n",
                             "Default skin name: default\n"})
      EXPECT_NE(out.find(line), std::string::npos) << line << " in " << out;
    EXPECT_TRUE(Texture_Exists(SkeletonOf(index)->m_atlas->Pages()[0]->rendererObject));
  }
  // Without its atlas, or with the page only beside the JSON, nothing is added.
  std::filesystem::remove(m_folder / "sprites/hero.atlas");
  EXPECT_EQ(Sprite_Add("sprites/hero.json", 1, false, true, false, true, 0, 0), -1);
  std::filesystem::rename(m_folder / "rig.png", m_folder / "sprites/rig.png");
  EXPECT_EQ(Sprite_Add("hero.json", 1, false, true, false, true, 0, 0), -1);
  std::filesystem::rename(m_folder / "sprites/rig.png", m_folder / "rig.png");
  // A file that does not read prints both lines and adds nothing.
  Write("bad.json", R"({"bones": [)");
  Write("bad.atlas", kAtlas);
  testing::internal::CaptureStdout();
  EXPECT_EQ(Sprite_Add("bad.json", 1, false, true, false, true, 0, 0), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Spine Error:Invalid JSON"), std::string::npos) << out;
  EXPECT_NE(out.find("Error: Invalid JSON"), std::string::npos) << out;
}

}  }  // namespace
