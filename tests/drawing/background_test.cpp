#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "capture_streams.h"
#include "drawing/background.h"
#include "drawing/sprite.h"
#include "drawing/drawing_services.h"
#include "drawing/tilesets.h"
#include "foundation/image_room.h"
#include "foundation/run_globals.h"
#include "rendering/bitmap.h"
#include "rendering/graphics_device.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_pages.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

class BackgroundTest : public ::testing::Test {
 protected:
  void TearDown() override {
    Background_Free();
    FreeGameData();
  }
  // Loads a written game; the result of the main pass.
  static bool Load(const std::vector<uint8_t>& file) { return LoadWrittenGame(file, s_Report); }
  static inline std::string s_Report;
};

// The tile-set fields are read only from a record of version 2 or more in
// version-2 content; everything else reads the same either way.
TEST_F(BackgroundTest, RecordsGiveNamesSizesFlagsAndTileSetsByVersion) {
  const std::string records =
      "background bg_sky size 320 200 transparent 1 smooth 1 preload 0"
      " tile 16 8 border 2 1 columns 20 tiles 12 frames 3 frame_time 250000\n"
      "background bg_bare page 0 smooth 1\n";
  struct SCase {
    const char* content;
    const char* version;
    bool tiles;
  } cases[] = {
      {"major 2\n", "", true},
      {"major 2\n", " version 1", false},
      {"major 1\n", "", false},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.content) + c.version);
    std::string text = std::string(c.content) + records;
    text.insert(text.find('\n', text.find("bg_sky")), c.version);
    ASSERT_TRUE(Load(WriteGame(text))) << s_Report;
    EXPECT_EQ(s_Report, "");
    ASSERT_EQ(Background_Count(), 2);
    const CBackground* sky = Background_Get(0);
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(sky->GetWidth(), 320);
    EXPECT_EQ(sky->GetHeight(), 200);
    EXPECT_TRUE(sky->GetTransparent());
    EXPECT_TRUE(sky->GetSmooth());
    EXPECT_FALSE(sky->GetPreload());
    ASSERT_NE(sky->m_pageEntry, nullptr);
    EXPECT_GE(sky->GetTexture(), kTexturePageHandleBase) << "a handle, not an address";
    EXPECT_EQ(TexturePageHandle_Entry(sky->GetTexture()), sky->m_pageEntry);
    const STileSet* set = Background_GetTileSet(0);
    ASSERT_EQ(set, &sky->m_tileSet);
    const STileSet expected = c.tiles ? STileSet{16, 8, 12, 3, 250000, 2, 1, 20} : STileSet{};
    EXPECT_EQ(set->tileWidth, expected.tileWidth);
    EXPECT_EQ(set->tileHeight, expected.tileHeight);
    EXPECT_EQ(set->tileCount, expected.tileCount);
    EXPECT_EQ(set->frames, expected.frames);
    EXPECT_EQ(set->frameLength, expected.frameLength);
    EXPECT_EQ(set->borderX, expected.borderX);
    EXPECT_EQ(set->borderY, expected.borderY);
    EXPECT_EQ(set->columns, expected.columns);
    EXPECT_EQ(set->tileIds != nullptr, c.tiles);

    // Without a texture-page entry: a valid background of size 0.
    const CBackground* bare = Background_Get(1);
    ASSERT_NE(bare, nullptr);
    EXPECT_TRUE(Background_Exists(1));
    EXPECT_EQ(bare->GetWidth(), 0);
    EXPECT_EQ(bare->GetHeight(), 0);
    EXPECT_TRUE(bare->GetSmooth());
    EXPECT_EQ(bare->m_pageEntry, nullptr);
    EXPECT_EQ(bare->GetTexture(), -1);

    EXPECT_EQ(Background_Find("bg_bare"), 1);
    EXPECT_EQ(Background_Find("BG_BARE"), -1);
    EXPECT_STREQ(Background_GetName(0), "bg_sky");
    for (int32_t index : {-1, 2}) {
      EXPECT_FALSE(Background_Exists(index));
      EXPECT_EQ(Background_GetTileSet(index), nullptr);
      EXPECT_STREQ(Background_GetName(index), "<undefined>");
    }
  }
}

// The page entry is the file's: the texture pages' loader has rewritten its
// page index to the page's texture id (none here, so -1).
TEST_F(BackgroundTest, PageEntryIsUsedInPlace) {
  std::vector<uint8_t> file = WriteGame("background a page 0\nbackground b size 40 30\n");
  ASSERT_TRUE(Load(file)) << s_Report;
  const uint32_t entry = GetU32(file, ChunkRecord(file, "BGND", 1) + 0x10);
  ASSERT_NE(entry, 0u);
  EXPECT_EQ(Background_Get(1)->m_pageEntry, GameFile.base + entry);
  const STexturePageEntry fields = TexturePageEntry_Read(Background_Get(1)->m_pageEntry);
  EXPECT_EQ(fields.sourceWidth, 40);
  EXPECT_EQ(fields.targetHeight, 30);
  ASSERT_EQ(TexturePages().size(), 1u);
  EXPECT_EQ(fields.texture, TexturePages()[0].texture) << "the page index became the page's texture id";
}

// Tile ids lie in the record: given ones in order, missing ones show tile t
// at every frame; anything outside the table shows nothing.
TEST_F(BackgroundTest, TileIdsMapTilesAndFramesToImageTiles) {
  ASSERT_TRUE(Load(WriteGame("background a tile 8 8 tiles 3 frames 2 ids 0 0 5 6 9\n"))) << s_Report;
  const STileSet* set = Background_GetTileSet(0);
  ASSERT_NE(set, nullptr);
  struct SCase {
    int32_t tile, frame;
    uint32_t image;
  } cases[] = {{0, 0, 0}, {1, 0, 5}, {1, 1, 6}, {2, 0, 9}, {2, 1, 2},
               {3, 0, 0}, {-1, 0, 0}, {1, 2, 0}, {1, -1, 0}};
  for (const SCase& c : cases) EXPECT_EQ(set->ImageTile(c.tile, c.frame), c.image) << c.tile << " " << c.frame;
}

// Copies take the size, flags and page entry (its pixels cannot be read back
// without a device), never the tile set; a copy into an emptied slot fills it.
TEST_F(BackgroundTest, DuplicateAndAssignShareThePageEntry) {
  ASSERT_TRUE(Load(WriteGame("background a size 64 32 transparent 1 tile 16 16 tiles 8\nbackground b page 0\n")))
      << s_Report;
  const int32_t copy = Background_Duplicate(0);
  EXPECT_EQ(copy, 2);
  EXPECT_STREQ(Background_GetName(copy), "__newbackground2");
  const CBackground* duplicate = Background_Get(copy);
  EXPECT_EQ(duplicate->GetWidth(), 64);
  EXPECT_TRUE(duplicate->GetTransparent());
  EXPECT_EQ(duplicate->m_pageEntry, Background_Get(0)->m_pageEntry);
  EXPECT_EQ(duplicate->m_tileSet.tileCount, 0);
  EXPECT_EQ(duplicate->m_tileSet.tileWidth, 0);

  ASSERT_TRUE(Background_Delete(1));
  EXPECT_TRUE(Background_Assign(1, 0));
  EXPECT_EQ(Background_Get(1)->GetHeight(), 32);
  EXPECT_FALSE(Background_Assign(3, 0));
  EXPECT_FALSE(Background_Assign(0, 7));
  EXPECT_EQ(Background_Count(), 3);
}

TEST_F(BackgroundTest, EmptySlotsStayEmpty) {
  std::vector<uint8_t> file = WriteGame("background a\nbackground b\n");
  SetU32(file, FindChunk(file, "BGND") + 12, 0);
  ASSERT_TRUE(Load(file)) << s_Report;
  EXPECT_EQ(Background_Count(), 2);
  EXPECT_FALSE(Background_Exists(0));
  EXPECT_EQ(Background_Find("a"), -1);
  EXPECT_EQ(Background_Find("b"), 1);
  EXPECT_EQ(Background_AddEmpty(), 2);
}

// Every damaged count or offset is refused as a damaged file.
TEST_F(BackgroundTest, DamagedRecordsAreRefused) {
  const std::string text = "background a size 8 8 tile 4 4 tiles 4\n";
  struct SCase {
    const char* name;
    void (*damage)(std::vector<uint8_t>& file);
    const char* message;
  } cases[] = {
      {"count", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "BGND") + 8, 1000); },
       "The background list does not fit its chunk"},
      {"name", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "BGND", 0), 0x7FFFFFF0); },
       "Background 0 lies outside the file"},
      // The file ends with a zero word: a record there has no name and no room.
      {"record", [](std::vector<uint8_t>& f) { SetU32(f, FindChunk(f, "BGND") + 12, uint32_t(f.size() - 4)); },
       "the record does not fit the file"},
      {"page entry", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "BGND", 0) + 0x10, uint32_t(f.size() - 10)); },
       "the texture-page entry lies outside the file"},
      {"tile count", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "BGND", 0) + 0x30, 0x10000000); },
       "the tile ids do not fit the file"},
      {"frames", [](std::vector<uint8_t>& f) { SetU32(f, ChunkRecord(f, "BGND", 0) + 0x2C, 0xFFFFFFFF); },
       "the tile ids do not fit the file"},
  };
  for (const SCase& c : cases) {
    std::vector<uint8_t> file = WriteGame(text);
    c.damage(file);
    EXPECT_FALSE(Load(file)) << c.name;
    EXPECT_NE(s_Report.find("Error on load"), std::string::npos) << c.name << s_Report;
    EXPECT_NE(s_Report.find(c.message), std::string::npos) << c.name << s_Report;
  }
}

// An image wider or higher than the largest texture becomes an opaque red
// background of the size cut to the limit, with one console line; one within
// the limit keeps its pixels. Either way the background owns its bitmap, a
// texture and a page entry covering it.
TEST_F(BackgroundTest, ImagesPastTheTextureLimitAreCutToRed) {
  const int32_t saved = GraphicsDevice.maxTextureSize;
  GraphicsDevice.maxTextureSize = 4096;
  struct SCase {
    int32_t width, height, expectedWidth, expectedHeight;
    bool red;
  } cases[] = {{5000, 100, 4096, 100, true}, {100, 5000, 100, 4096, true}, {4096, 100, 4096, 100, false}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<uint8_t> green(size_t(c.width) * size_t(c.height) * 4, 0);
    for (size_t i = 0; i < green.size(); i += 4) green[i + 1] = green[i + 3] = 255;
    std::unique_ptr<TImageList> list(TImageList::Create(green.data(), c.width, c.height));
    std::unique_ptr<TBitmap> image(list->GetFrame(0));
    CBackground background;
    const auto [out, err] = Captured([&] { background.CreateFromImage(image.get(), false, false, false, true); });
    EXPECT_EQ(out.find("Error creating background: image width or height exceeds maximum texture size of 4096") !=
                  std::string::npos,
              c.red)
        << out;
    EXPECT_EQ(background.GetWidth(), c.expectedWidth);
    EXPECT_EQ(background.GetHeight(), c.expectedHeight);
    ASSERT_NE(background.GetBitmap(), nullptr);
    EXPECT_EQ(background.GetBitmap()->GetWidth(), c.expectedWidth);
    EXPECT_EQ(background.GetBitmap()->Pixel(7, 7), c.red ? 0xFF0000FFu : 0xFF00FF00u);
    EXPECT_GE(background.m_texture, 0);
    ASSERT_TRUE(background.m_ownsPageEntry);
    const STexturePageEntry entry = TexturePageEntry_Read(background.m_pageEntry);
    EXPECT_EQ(entry.sourceWidth, c.expectedWidth);
    EXPECT_EQ(entry.fullHeight, c.expectedHeight);
    EXPECT_EQ(entry.texture, background.m_texture);
    EXPECT_EQ(TexturePageHandle_Entry(background.GetTexture()), background.m_pageEntry);
  }
  GraphicsDevice.maxTextureSize = saved;
}

// Colour and gradient fills own their pixels; the alpha of one background
// from another needs both to own pixels, else one console line and no change.
TEST_F(BackgroundTest, FillsOwnPixelsAndAlphaNeedsThemOnBothSides) {
  ASSERT_TRUE(Load(WriteGame("major 1\nbackground a size 8 8\n"))) << s_Report;
  CBackground* colour = Background_Get(Background_AddEmpty());
  colour->CreateColour(5, 3, 0x0000FF, false);
  ASSERT_NE(colour->GetBitmap(), nullptr);
  EXPECT_EQ(colour->GetBitmap()->Pixel(4, 2), 0xFF0000FFu);
  CBackground* gradient = Background_Get(Background_AddEmpty());
  gradient->CreateGradient(4, 2, 0x000000, 0xFFFFFF, 0, false);
  EXPECT_EQ(gradient->GetBitmap()->Pixel(0, 0), 0xFF000000u);
  EXPECT_GT(gradient->GetBitmap()->Pixel(3, 0) & 0xFF, 0x80u);

  const auto [out, err] = Captured([&] { Background_Get(0)->SetAlphaFromBackground(colour); });
  EXPECT_NE(out.find("Both bitmaps need to be duplicated first"), std::string::npos) << out;
  EXPECT_EQ(Background_Get(0)->GetBitmap(), nullptr);
  colour->SetAlphaFromBackground(gradient);
  EXPECT_EQ(colour->GetBitmap()->Pixel(0, 0) >> 24, 0u) << "black gives alpha 0";

  // Copies of run-time backgrounds copy the pixels and own their entry.
  ASSERT_TRUE(Background_Assign(0, 1));
  EXPECT_NE(Background_Get(0)->GetBitmap(), colour->GetBitmap());
  EXPECT_EQ(Background_Get(0)->GetBitmap()->Pixel(4, 2), 0xFF0000FFu);
  EXPECT_TRUE(Background_Get(0)->m_ownsPageEntry);
  EXPECT_NE(Background_Get(0)->m_pageEntry, colour->m_pageEntry);
}

// The game's end gives back the room of every image it made at run time:
// colours, gradients, copies and assignments of backgrounds, sprites of
// pixels and their copies, freed with the tables and not deleted one by one.
TEST_F(BackgroundTest, TheGamesEndGivesBackTheRoomOfEveryImage) {
  ASSERT_TRUE(Load(WriteGame("major 1\nbackground a size 8 8\n"))) << s_Report;
  const uint64_t start = ImageRoom_Held();
  ASSERT_TRUE(Background_Get(Background_AddEmpty())->CreateColour(64, 32, 0x0000FF, false));
  ASSERT_TRUE(Background_Get(Background_AddEmpty())->CreateGradient(16, 16, 0, 0xFFFFFF, 2, false));
  const int32_t copy = Background_Duplicate(1);
  ASSERT_NE(Background_Get(copy)->GetBitmap(), nullptr);
  ASSERT_TRUE(Background_Assign(0, 2));
  const std::vector<uint32_t> pixels(8 * 4, 0xFF00FF00u);
  const int32_t sprite = Sprite_AddFromPixels(reinterpret_cast<const uint8_t*>(pixels.data()), 8, 4, 2, false, false,
                                              0, 0);
  ASSERT_GE(sprite, 0);
  ASSERT_GE(Sprite_Duplicate(sprite), 0);
  EXPECT_EQ(ImageRoom_Held() - start, ImageRoom_ForImage(64, 32) * 2 + ImageRoom_ForImage(16, 16) * 2 +
                                          ImageRoom_ForImage(8, 4) * 2);
  Background_Free();
  Sprite_Free();
  EXPECT_EQ(ImageRoom_Held(), start);
}

}  }  // namespace
