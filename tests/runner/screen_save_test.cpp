// The screen save: its name check, nothing written while the frame buffer
// cannot be read back, and the PNG files of the writer it uses.
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/file_test_support.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "rendering/image_decode.h"
#include "rendering/screen_capture.h"
#include "runner/command_line.h"
#include "runner/command_screen_save.h"

namespace { namespace VANTOR_UNITY_ID {

// Error state and pending room are globals, so they are reset on both sides of each test. The
// pending room starts at -1, which lets a test see whether a call changed it.
struct ScreenSave : FileAreas {
  void SetUp() override {
    FileAreas::SetUp();
    Error_ResetState();
    Run_CommandLineFlags.headless = true;
    Run_PendingRoom = -1;
  }
  void TearDown() override {
    Error_ResetState();
    Run_PendingRoom = -1;
    FileAreas::TearDown();
  }
};

// Reads four bytes with the highest first, the order PNG uses for lengths, sizes and checksums: 0,
// 0, 0, 13 gives 13. The caller has to make sure that four bytes remain.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST_F(ScreenSave, AnEmptyNameIsReportedAndNothingIsWrittenWithoutAFrameBuffer) {
  Command_ScreenSave("");
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Trying to save screen to empty image file name."),
            std::string::npos);
  EXPECT_NE(Run_PendingRoom, -400);  // not fatal
  Command_ScreenSave(nullptr);
  Command_ScreenSave("shot.png");
  // Neither the null name nor the valid one may leave a file in a headless run.
  EXPECT_FALSE(LoadSave_SaveFileExists("shot.png"));
}

TEST_F(ScreenSave, PngFilesHoldThePixelsWithSoundChunks) {
  const int32_t width = 3, height = 2;
  std::vector<uint8_t> pixels(size_t(width * height * 4));
  // The 24 bytes run 0, 11, 22 up to 253 without wrapping, so no two are equal and swapped
  // channels or rows would show.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 11);
  ASSERT_TRUE(write_png_file("shots/one.png", pixels.data(), width, height));
  int64_t length = 0;
  uint8_t* data = LoadSave_ReadSaveFile("shots/one.png", &length);
  ASSERT_NE(data, nullptr);
  std::vector<uint8_t> file(data, data + length);
  MemoryManager::Free(data);

  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ASSERT_GT(file.size(), 8u);
  EXPECT_EQ(std::memcmp(file.data(), kSignature, 8), 0);
  std::vector<std::string> types;
  std::vector<uint8_t> packed;
  // A chunk is a length, a type, the data and a checksum, so 12 bytes come on top of the data. The
  // size is asserted before any of the data is read.
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t size = U32(file, at);
    ASSERT_LE(at + 12 + size, file.size());
    const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
    types.push_back(type);
    // The checksum covers the type and the data but not the length, hence the start at at + 4 and
    // the size + 4.
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), &file[at + 4], uInt(size + 4));
    EXPECT_EQ(U32(file, at + 8 + size), uint32_t(crc)) << type;
    if (type == "IHDR") {
      ASSERT_EQ(size, 13u);
      EXPECT_EQ(U32(file, at + 8), uint32_t(width));
      EXPECT_EQ(U32(file, at + 12), uint32_t(height));
      EXPECT_EQ(file[at + 16], 8);  // bit depth
      EXPECT_EQ(file[at + 17], 6);  // RGBA
    }
    if (type == "IDAT") packed.insert(packed.end(), &file[at + 8], &file[at + 8 + size]);
    at += 12 + size;
  }
  EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
  int32_t readWidth = 0, readHeight = 0;
  const uint8_t* read = PNG_Decode(file.data(), file.size(), readWidth, readHeight, false);
  ASSERT_NE(read, nullptr);
  // Checks both sizes in one number: 3 by 2 gives 302.
  EXPECT_EQ(readWidth * 100 + readHeight, width * 100 + height);
  // The decoded pixels are compared before PNG_FreeDecoded releases them.
  EXPECT_EQ(std::vector<uint8_t>(read, read + pixels.size()), pixels);
  PNG_FreeDecoded();
}

TEST_F(ScreenSave, PngWriterRefusesEmptyImagesAndNames) {
  const uint8_t pixel[4] = {1, 2, 3, 4};
  EXPECT_FALSE(write_png_file("a.png", pixel, 0, 1));
  EXPECT_FALSE(write_png_file("a.png", pixel, 1, -1));
  EXPECT_FALSE(write_png_file("a.png", nullptr, 1, 1));
  EXPECT_FALSE(write_png_file(nullptr, pixel, 1, 1));
  EXPECT_FALSE(write_png_file("../outside.png", pixel, 1, 1));
  // The refused calls for this name must not leave an empty or partial file behind.
  EXPECT_FALSE(LoadSave_SaveFileExists("a.png"));
}

}  }  // namespace
