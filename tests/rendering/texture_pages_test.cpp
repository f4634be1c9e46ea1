// Texture pages, their entries, embedded images and page-entry handles, from
// games written by vgame's writer and loaded through the game-file reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "capture_streams.h"
#include "drawing/texture_handles.h"
#include "foundation/game_file.h"
#include "rendering/image_decode.h"
#include "rendering/rendering_services.h"
#include "rendering/texture_page.h"
#include "rendering/texture_page_handles.h"
#include "rendering/texture_pages.h"
#include "runner/game_data.h"
#include "runner/game_file_support.h"

namespace { namespace VANTOR_UNITY_ID {

// Loads small written games and checks what the reader leaves in memory: texture pages, page
// entries, embedded images and the handles that name entries. The fixture's tests go through Load,
// which writes the text, loads it and hands back the console output, and then inspect the global
// tables. Entries lie inside GameFile.base, so they and their handles last until FreeGameData. The
// header test at the end needs no game and feeds hand-built bytes straight to the image reader.
const char* const kPages =
    "texture png 8 4 fill 0xFF0000FF scalable 1 mip 3\n"
    "texture raw 2 2 format 1 fill 0xFFFFFFFF\n"
    "page_entry source 1 2 3 4 target 5 6 7 8 full 9 10 texture 1\n"
    "page_entry texture 7\n"
    "embedded particle_spark 0\n"
    "embedded flare\n"
    "background bg size 8 4\n";

class TexturePagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A failed ASSERT can leave a test before its own clean-up, so both releases run here too.
    PNG_FreeDecoded();
    FreeGameData();
  }
  // Loads the game; what the loader printed on the debug console goes to out.
  static void Load(const std::string& text, std::string& out) {
    std::string report;
    const std::vector<uint8_t> file = WriteGame(text);
    // The capture ends before the first ASSERT, so a failed load cannot leave stdout redirected.
    // ASSERT macros need a void function, hence the out parameter.
    testing::internal::CaptureStdout();
    const bool loaded = LoadWrittenGame(file, report);
    out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(loaded) << report;
    ASSERT_EQ(report, "");
  }
  // The background's entry comes first in Tpag_Offsets, so the first page_entry line of kPages is
  // Entry(1).
  static STexturePageEntry Entry(uint32_t i) { return TexturePageEntry_Read(GameFile.base + Tpag_Offsets[i]); }
};

TEST_F(TexturePagesTest, PagesOfBothLayoutsKeepTheirImageData) {
  for (const char* major : {"major 1\n", "major 2\n"}) {
    SCOPED_TRACE(major);
    std::string out;
    Load(std::string(major) + kPages, out);
    // Index 6 is the digit after "major "; the mip option is expected from the major 2 game only,
    // and as 0 from major 1.
    const bool version2 = major[6] == '2';
    const auto& pages = TexturePages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].flags, 1u);
    EXPECT_EQ(pages[0].mipOption, version2 ? 3u : 0u);
    EXPECT_EQ(pages[1].flags, 0u);

    STextureImageInfo info;
    ASSERT_TRUE(TextureImage_ReadHeader(pages[0].data, pages[0].available, info));
    EXPECT_EQ(int(info.kind), int(ETextureImageKind::kPng));
    EXPECT_EQ(info.width * 100 + info.height, 804);
    int32_t width = 0, height = 0;
    const uint8_t* pixels = PNG_Decode(pages[0].data, pages[0].available, width, height, false);
    ASSERT_NE(pixels, nullptr);
    // Pixel 31 is the last of the 8 x 4 image, so the decode must have reached its end.
    EXPECT_EQ(std::memcmp(pixels + 4 * 31, "\xFF\x00\x00\xFF", 4), 0);
    PNG_FreeDecoded();
    ASSERT_TRUE(TextureImage_ReadHeader(pages[1].data, pages[1].available, info));
    EXPECT_EQ(int(info.kind), int(ETextureImageKind::kRaw));
    EXPECT_EQ(info.width * 100 + info.height + info.rawFormat * 10000, 10202);

    // Entries: the background's on page 0, then the page_entry lines; page
    // indexes become the pages' texture ids, a bad index stays and is logged.
    ASSERT_EQ(Tpag_Count, 3u);
    EXPECT_EQ(Entry(0).texture, pages[0].texture);
    const STexturePageEntry own = Entry(1);
    EXPECT_EQ(own.sourceX * 1000 + own.sourceY * 100 + own.sourceWidth * 10 + own.sourceHeight, 1234);
    EXPECT_EQ(own.targetX * 1000 + own.targetY * 100 + own.targetWidth * 10 + own.targetHeight, 5678);
    EXPECT_EQ(own.fullWidth * 1000 + own.fullHeight, 9010);
    EXPECT_EQ(own.texture, pages[1].texture);
    EXPECT_EQ(Entry(2).texture, 7);
    // Equal first and last positions mean one message, but also none at all (both npos); the next
    // check excludes that.
    EXPECT_EQ(out.find("what!!!!\n"), out.rfind("what!!!!\n")) << "logged once";
    EXPECT_NE(out.find("what!!!!\n"), std::string::npos);
    FreeGameData();
  }
}

TEST_F(TexturePagesTest, EmbeddedImagesByNameOrSubstring) {
  std::string out;
  Load(kPages, out);
  ASSERT_EQ(EmbeddedImage_Count(), 2);
  const SEmbeddedImage* spark = EmbeddedImage_Find("particle_spark", false);
  ASSERT_NE(spark, nullptr);
  // The 0 in the embedded line counts page_entry lines, and the background's entry sits before
  // them, hence offset 1.
  EXPECT_EQ(spark->entry, GameFile.base + Tpag_Offsets[1]);
  EXPECT_EQ(EmbeddedImage_Find("spark", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("spark", true), spark);
  ASSERT_NE(EmbeddedImage_Find("flare", false), nullptr);
  EXPECT_EQ(EmbeddedImage_Find("flare", false)->entry, nullptr);
  EXPECT_EQ(EmbeddedImage_Find(nullptr, true), nullptr);
  FreeGameData();

  Load(std::string("embedded_version 2\n") + kPages, out);
  EXPECT_EQ(EmbeddedImage_Count(), 0);
  EXPECT_EQ(EmbeddedImage_Find("flare", true), nullptr);
}

TEST_F(TexturePagesTest, HandlesNameOnlyLiveEntries) {
  std::string out;
  Load(kPages, out);
  int64_t handles[3];
  for (uint32_t i = 0; i < 3; ++i) {
    handles[i] = TexturePageHandle_Find(GameFile.base + Tpag_Offsets[i]);
    EXPECT_GE(handles[i], kTexturePageHandleBase);
    EXPECT_EQ(TexturePageHandle_Entry(handles[i]), GameFile.base + Tpag_Offsets[i]);
  }
  const int64_t address = int64_t(reinterpret_cast<uintptr_t>(GameFile.base + Tpag_Offsets[1]));
  // Texture ids of live textures are texture values; numbers past the table are not.
  EXPECT_EQ(Texture_ResolveSlot(TexturePages()[1].texture), TexturePages()[1].texture);
  // Among these are one past the last texture id, one below the handle base and an entry's raw
  // address: neither lookup may take a number for a pointer.
  for (int64_t unknown : {int64_t(-1), int64_t(Texture_Count()), int64_t(0x4000), kTexturePageHandleBase - 1,
                          handles[2] + 1000, address}) {
    EXPECT_EQ(TexturePageHandle_Entry(unknown), nullptr) << unknown;
    EXPECT_EQ(Texture_ResolveSlot(unknown), -1) << unknown;
  }

  // An entry of a run-time owner lives until its owner is freed.
  uint8_t runtime[kTexturePageEntrySize] = {};
  int owner = 0;
  const int64_t own = TexturePageHandle_Register(runtime, &owner);
  EXPECT_EQ(TexturePageHandle_Register(runtime, &owner), own) << "one handle an entry";
  EXPECT_EQ(TexturePageHandle_Entry(own), runtime);
  TexturePageHandle_ReleaseOwner(&owner);
  EXPECT_EQ(TexturePageHandle_Entry(own), nullptr);
  // With a fresh number for the same entry, a handle kept from before the release cannot come to
  // name it again.
  EXPECT_NE(TexturePageHandle_Register(runtime, &owner), own) << "handles are not reused";
  // Ends the second registration while runtime still exists, since the table holds a pointer to
  // that local array.
  TexturePageHandle_ReleaseOwner(&owner);

  // The game file's entries go with the file.
  FreeGameData();
  for (int64_t handle : handles) EXPECT_EQ(TexturePageHandle_Entry(handle), nullptr);
}

TEST(TextureImageHeader, PagesNeedingMoreDataThanThereIsAreRefused) {
  auto raw = [](uint32_t width, uint32_t height, uint32_t format, size_t pixelBytes) {
    std::string bytes = "RAW ";
    for (uint32_t word : {width, height, format}) bytes.append(reinterpret_cast<const char*>(&word), 4);
    bytes.append(pixelBytes, '\xFF');
    return bytes;
  };
  // A 52-byte header with height at 4, width at 8 and the magic at 44; its other fields stay zero.
  auto pvr = [](uint32_t width, uint32_t height, size_t dataBytes) {
    std::string bytes(52, '\0');
    std::memcpy(&bytes[4], &height, 4);
    std::memcpy(&bytes[8], &width, 4);
    std::memcpy(&bytes[44], "PVR!", 4);
    bytes.append(dataBytes, '\0');
    return bytes;
  };
  // Sizes sit at the limit and one byte under it: a 4 x 4 raw page takes 64 bytes in format 0 and
  // 32 in format 1, an 8 x 8 PVR page 32. 0x10000 x 0x10000 is 2^32 pixels, which wraps to 0 in 32
  // bits, so a 32-bit size check would accept it. The 10-byte case ends inside the 16-byte raw
  // header.
  const struct {
    std::string data;
    bool readable;
  } cases[] = {
      {raw(4, 4, 0, 64), true},      {raw(4, 4, 0, 63), false}, {raw(4, 4, 1, 32), true},
      {raw(4, 4, 1, 31), false},     {raw(0x10000, 0x10000, 0, 16), false},
      {raw(2, 2, 0, 0).substr(0, 10), false},
      {pvr(8, 8, 32), true},         {pvr(8, 8, 31), false},   {"GIF89a....", false},
  };
  for (const auto& c : cases) {
    STextureImageInfo info;
    bool read = false;
    const std::string out = Captured([&] {
      read = TextureImage_ReadHeader(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size(), info);
    }).first;
    EXPECT_EQ(read, c.readable) << c.data.size();
    // The unknown signature, the one starting with G, must be refused too, but no message is
    // required for it.
    if (!c.readable && c.data[0] != 'G') { EXPECT_NE(out, "") << "a refused page is logged"; }
  }
}

}  }  // namespace
