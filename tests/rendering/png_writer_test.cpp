// The PNG writer's files read back by libpng and by ImageMagick.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "e2e/run_vantor.h"
#include "foundation/file_layer.h"
#include "rendering/png_writer.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// The file as 8-bit RGBA through libpng's own reader; empty when unreadable.
Bytes ReadWithLibpng(const std::string& path, int32_t& width, int32_t& height) {
  png_image image{};
  // libpng requires the version to be set and the rest of the structure to be zero before reading
  // begins.
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // The format must be chosen before the buffer is sized, because PNG_IMAGE_SIZE depends on it:
  // four bytes a pixel here.
  image.format = PNG_FORMAT_RGBA;
  Bytes pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  // The sizes are written only after a complete read; on failure the caller's values stay as they
  // were.
  width = int32_t(image.width);
  height = int32_t(image.height);
  return pixels;
}

// The file as raw RGBA bytes through ImageMagick.
Bytes ReadWithImageMagick(const std::string& path) {
  Bytes out;
  // popen succeeds even when the command itself fails; the result is then empty or short and the
  // comparison with the pixels fails.
  FILE* pipe = popen(("/usr/bin/convert '" + path + "' -depth 8 rgba:-").c_str(), "r");
  if (!pipe) return out;
  uint8_t chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof(chunk), pipe)) > 0;) out.insert(out.end(), chunk, chunk + n);
  pclose(pipe);
  return out;
}

TEST(PngWriter, WritesRgbaThatOtherReadersRead) {
  CTempFolder folder;
  Platform_SetSaveDirectory(folder.Path() + "/save");
  // The second pixel is fully transparent but has a colour, which has to survive the round trip.
  const Bytes twoByOne = {255, 0, 0, 255, 10, 20, 30, 0};
  Bytes gradient(7 * 5 * 4);
  // 37 is odd, so the 140 bytes are all different modulo 256, and swapped channels, rows or
  // columns would show.
  for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = uint8_t(i * 37 + 11);
  const struct {
    const char* name;
    const Bytes& pixels;
    int32_t width, height;
  } cases[] = {{"shot.png", twoByOne, 2, 1}, {"nested/deeper/odd.png", gradient, 7, 5}};
  for (const auto& c : cases) {
    // Names are relative to the save directory. The test does not create nested/deeper, so the
    // writer has to.
    ASSERT_TRUE(write_png_file(c.name, c.pixels.data(), c.width, c.height)) << c.name;
    const std::string path = folder.Path() + "/save/" + c.name;
    int32_t width = 0, height = 0;
    EXPECT_EQ(ReadWithLibpng(path, width, height), c.pixels) << c.name;
    // Both sizes are packed into one number, 7 x 5 as 7005, so swapped sizes (5007) fail.
    EXPECT_EQ(width * 1000 + height, c.width * 1000 + c.height) << c.name;
    EXPECT_EQ(ReadWithImageMagick(path), c.pixels) << c.name;
  }
  // A width of 0 is refused before a file appears.
  EXPECT_FALSE(write_png_file("empty.png", twoByOne.data(), 0, 1));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/save/empty.png"));
  Platform_SetSaveDirectory("");
}

}  }  // namespace
