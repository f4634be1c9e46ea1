// The picture comparison and a frame held against its reviewed reference.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "gl_harness.h"
#include "image_compare.h"
#include "process_temp.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"

namespace { namespace VANTOR_UNITY_ID {

// Every byte gets the value, alpha included, so Plain(8, 4, 100) is grey with alpha 100. The sizes
// are widened before they are multiplied.
SImage Plain(int32_t width, int32_t height, uint8_t value) {
  SImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(size_t(width) * size_t(height) * 4, value);
  return image;
}

TEST(ImageCompare, ToleranceAndAllowedPixels) {
  const std::string at = ProcessTempPath("compare");
  const std::string a = at + "_a.png", b = at + "_b.png", diff = at + "_a.diff.png";
  // The destructor deletes the files even when an ASSERT leaves the test early.
  struct SRemoved {
    std::vector<std::string> paths;
    ~SRemoved() {
      for (const std::string& path : paths) std::filesystem::remove(path);
    }
  } removed{{a, b, diff}};
  SImage first = Plain(8, 4, 100), second = Plain(8, 4, 100);
  // The index is (y * width + x) * 4 + channel, so this is pixel (2, 1), byte 41. The next line
  // changes the very last byte of the picture.
  second.pixels[(1 * 8 + 2) * 4 + 1] = 103;  // one pixel, green 3 apart
  second.pixels[(3 * 8 + 7) * 4 + 3] = 90;   // another, alpha 10 apart
  std::string error;
  ASSERT_TRUE(Image_WritePng(a, first, error)) << error;
  ASSERT_TRUE(Image_WritePng(b, second, error)) << error;
  // A pixel counts as different when a channel, alpha included, is further apart than the
  // tolerance; a difference equal to it passes. At tolerance 3 only the alpha pixel counts, so one
  // allowed pixel is enough; at 2 both count and two are needed.
  const struct {
    int32_t tolerance, allowed;
    bool match;
  } cases[] = {{10, 0, true}, {3, 1, true}, {3, 0, false}, {2, 1, false}, {2, 2, true}};
  for (const auto& c : cases) {
    // A diff left by an earlier failing row would otherwise be found after a row that matches.
    std::filesystem::remove(diff);
    std::string message;
    EXPECT_EQ(Image_CompareFiles(a, b, c.tolerance, c.allowed, message), c.match)
        << c.tolerance << "/" << c.allowed << ": " << message;
    EXPECT_EQ(std::filesystem::exists(diff), !c.match) << "a diff picture is written beside a failure only";
  }
  SImage read;
  ASSERT_TRUE(Image_ReadPng(b, read, error)) << error;
  EXPECT_EQ(read.pixels, second.pixels);
  std::string message;
  // Tolerance 255 accepts every pixel value, so only the difference in size can fail this
  // comparison.
  ASSERT_TRUE(Image_WritePng(b, Plain(4, 4, 100), error));
  EXPECT_FALSE(Image_CompareFiles(a, b, 255, 1000, message));
  EXPECT_NE(message.find("sizes differ"), std::string::npos) << message;
}

using PictureTest = CRenderTest;

// A checkered texture, linearly filtered, on a rotated quad in a
// perspective view: pixels the description does not pin exactly.
TEST_F(PictureTest, RotatedTexturedQuadMatchesItsReference) {
  uint8_t pixels[4 * 4 * 4];
  for (int32_t i = 0; i < 16; ++i) {
    // Adding the row to the column shifts each row by one texel; with the column alone the texture
    // would be striped.
    const bool dark = ((i % 4) + (i / 4)) % 2;
    pixels[i * 4 + 0] = dark ? 40 : 240;
    pixels[i * 4 + 1] = dark ? 80 : 200;
    pixels[i * 4 + 2] = dark ? 160 : 60;
    pixels[i * 4 + 3] = 255;
  }
  STexture* texture = GLTexture_CreateFromRGBA(pixels, 4, 4);
  GR_D3D_SetTexInterpolation(true);
  GR_D3D_SetProjectionPerspective(0, 0, 64, 64, 0);
  // Added transforms apply after the existing ones: the quad's centre (32, 32) moves to the
  // origin, turns there and moves back. Without this the quad would swing around the corner of the
  // view.
  GR_D3D_TransformSetTranslation(-32, -32, 0);
  GR_D3D_TransformAddRotationZ(30);
  GR_D3D_TransformAddRotationX(40);
  GR_D3D_TransformAddTranslation(32, 32, 0);
  // A strip takes its corners in zigzag order: the triangles are 0, 1, 2 and 1, 2, 3, sharing the
  // edge from top right to bottom left.
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLESTRIP, texture, 24, 4));
  v[0] = {8, 8, 0, Rgba(255, 255, 255, 255), 0, 0};
  v[1] = {56, 8, 0, Rgba(255, 255, 255, 255), 1, 0};
  v[2] = {8, 56, 0, Rgba(255, 255, 255, 255), 0, 1};
  v[3] = {56, 56, 0, Rgba(255, 255, 255, 255), 1, 1};
  // ReadBack draws what is still pending in the batch, and those vertices refer to the texture, so
  // it is freed only afterwards.
  ExpectMatchesReference(ReadBack(), "rotated_textured_quad", 2, 8);
  GLTexture_Free(texture);
}

}  }  // namespace
