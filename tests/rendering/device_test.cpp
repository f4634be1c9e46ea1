// The device: clears, draw alpha, the visible rectangle, the version string,
// texture size rounding under overridden capabilities, the default texture.
#include <gtest/gtest.h>

#include "gl_harness.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"

namespace { namespace VANTOR_UNITY_ID {

using DeviceTest = CRenderTest;

// Drives the graphics device through its own calls and checks either the pixels read back from a
// small target or the fields of the global device state. Drawing tests share a render fixture that
// has already begun a frame, while the tests of alpha, visible rectangle and version parsing check
// calculations alone. Clears, texture size rounding, the default texture and the frame flags make
// up the rest. Global settings such as the draw alpha persist between tests, so a value that is
// changed can matter to later ones.
TEST_F(DeviceTest, ClearReadsBackExactly) {
  for (uint32_t colour : {Rgba(0, 0, 0, 0), Rgba(255, 255, 255, 255), Rgba(1, 2, 3, 4), Rgba(200, 100, 50, 128)}) {
    GR_Clear(colour);
    const SImage image = ReadBack();
    for (int32_t y = 0; y < kTargetHeight; ++y) {
      for (int32_t x = 0; x < kTargetWidth; ++x) {
        ASSERT_EQ(TPixel({image.At(x, y)[0], image.At(x, y)[1], image.At(x, y)[2], image.At(x, y)[3]}),
                  PixelOf(colour))
            << x << "," << y;
      }
    }
  }
}

// The third argument selects what is cleared: 2 is depth, 1 is colour. The case runs again with
// GR_ClearByDrawing set, because that way of clearing must leave the colour alone as well.
TEST_F(DeviceTest, DepthOnlyClearKeepsTheColour) {
  GR_Clear(Rgba(10, 20, 30, 255));
  GR_D3D_Clear(Rgba(200, 200, 200, 255), 0, 2, 0.25f);
  EXPECT_EQ(Pixel(5, 5), PixelOf(Rgba(10, 20, 30, 255)));
  GR_ClearByDrawing = true;
  GR_D3D_Clear(Rgba(200, 200, 200, 255), 0, 2, 0.25f);
  EXPECT_EQ(Pixel(5, 5), PixelOf(Rgba(10, 20, 30, 255)));
  // A colour clear in the same mode must take effect, which shows that the check before it did not
  // pass merely because nothing was drawn.
  GR_D3D_Clear(Rgba(90, 80, 70, 255), 0, 1, 1.0f);
  EXPECT_EQ(Pixel(5, 5), PixelOf(Rgba(90, 80, 70, 255)));
}

// The fraction is dropped, not rounded: 0.5 x 255 = 127.5 is stored as 127, and 0.999 x 255 =
// 254.745 as 254.
TEST(DrawAlpha, TruncatesAfterClamping) {
  const struct {
    float alpha;
    uint32_t stored;
  } cases[] = {{1.5f, 255}, {-1.0f, 0}, {0.5f, 127}, {1.0f, 255}, {0.999f, 254}};
  GR_SetColour(0x123456);
  for (const auto& c : cases) {
    GR_SetAlpha(c.alpha);
    EXPECT_EQ(GraphicsDevice.drawAlpha, c.stored) << c.alpha;
    // The alpha occupies the top byte above the unchanged colour, so 0.5 gives 0x7F123456.
    EXPECT_EQ(GR_GetColour(), c.stored << 24 | 0x123456u) << c.alpha;
  }
  // The alpha is global, so it is put back to opaque for later drawing.
  GR_SetAlpha(1.0f);
}

TEST(VisibleRect, WholePixelsAroundTheView) {
  const struct {
    float x, y, w, h, angle;
    int32_t left, top, right, bottom;
  } cases[] = {
      {10.5f, 20.5f, 100, 50, 0, 9, 19, 111, 71},
      {10.5f, 20.5f, 100, 50, 0.0005f, 9, 19, 111, 71},  // counts as unrotated
      {0, 0, 100, 50, 45, -3, -28, 103, 78},              // the rotated view's bounding box
  };
  // Without rotation the view gains a pixel on each side and loses the fraction: 10.5 - 1 = 9.5
  // gives 9, and 110.5 + 1 = 111.5 gives 111. At 45 degrees the half width is (50 + 25) x 0.7071 =
  // 53.03 around the centre 50, so -3.03 and 103.03 become -3 and 103.
  for (const auto& c : cases) {
    GR_SetVisibleRect(c.x, c.y, c.w, c.h, c.angle);
    const int32_t* r = GraphicsDevice.visibleRect;
    EXPECT_EQ((std::array<int32_t, 4>{r[0], r[1], r[2], r[3]}), (std::array<int32_t, 4>{c.left, c.top, c.right, c.bottom}))
        << c.angle;
  }
}

TEST(GLVersion, AnyES2OrLaterIsTheES2Renderer) {
  const struct {
    const char* text;
    bool matched;
    int32_t major, minor;
  } cases[] = {
      {"OpenGL ES 2.0 IMGSGX543-124.1", true, 2, 0},
      {"OpenGL ES-CM 1.1 Apple", true, 1, 1},
      {"OpenGL ES 3.2 Mesa 22.3.6", true, 2, 0},
      {"OpenGL ES GLSL ES 1.0.16", false, 9, 9},
      {"OpenGL ES 1.0", false, 9, 9},
      {"4.6 (Core Profile) Mesa", false, 9, 9},
  };
  for (const auto& c : cases) {
    // 9 is a marker no case expects from a match, so it shows that a text that does not match
    // leaves both outputs untouched.
    int32_t major = 9, minor = 9;
    EXPECT_EQ(GR_ParseGLVersion(c.text, &major, &minor), c.matched) << c.text;
    EXPECT_EQ(major, c.major) << c.text;
    EXPECT_EQ(minor, c.minor) << c.text;
  }
}

TEST_F(DeviceTest, TextureSizesRoundUnderTheDevicesLimits) {
  const struct {
    bool npot;
    int32_t maxSize, width, height, roundedWidth, roundedHeight;
  } cases[] = {
      {false, 2048, 100, 300, 128, 512},
      {false, 4096, 3000, 16, 2048, 16},  // 4096 is halved
      {false, 256, 300, 1, 256, 1},
      {true, 2048, 100, 300, 100, 300},
  };
  for (const auto& c : cases) {
    // The override must exist before the texture is created, since the size is chosen during
    // creation. Without free sizes each side is rounded up to a power of two by itself, 100 to 128
    // and 300 to 512, and then brought down to the limit, so 300 under a limit of 256 ends at 256.
    CCapabilityOverride capabilities(c.npot, c.maxSize);
    STexture* texture = GLTexture_Create(c.width, c.height, 0, 0, 6);
    EXPECT_EQ(texture->width, c.roundedWidth) << c.width << "x" << c.height << " max " << c.maxSize;
    EXPECT_EQ(texture->height, c.roundedHeight) << c.width << "x" << c.height << " max " << c.maxSize;
    GLTexture_Free(texture);
  }
}

TEST_F(DeviceTest, DefaultTextureIsSixteenSquareWhite) {
  STexture* texture = GLTexture_GetDefault();
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->width, 16);
  EXPECT_EQ(texture->height, 16);
  // A textured draw without a texture samples it: the vertex colour comes through.
  auto* v = static_cast<SVertex24*>(Batch_AllocVertices(PR_TRIANGLELIST, nullptr, 24, 3));
  // The triangle's legs are 64 long, so pixel (4, 4) lies well inside it. White multiplied by the
  // vertex colour leaves that colour unchanged.
  v[0] = {0, 0, 0, Rgba(30, 60, 90, 255), 0, 0};
  v[1] = {64, 0, 0, Rgba(30, 60, 90, 255), 1, 0};
  v[2] = {0, 64, 0, Rgba(30, 60, 90, 255), 0, 1};
  EXPECT_EQ(Pixel(4, 4), PixelOf(Rgba(30, 60, 90, 255)));
}

TEST_F(DeviceTest, FrameBeginAndEndAreIdempotent) {
  EXPECT_TRUE(GraphicsDevice.inFrame);
  GR_D3D_StartFrame();
  EXPECT_TRUE(GraphicsDevice.inFrame);
  GR_D3D_EndFrame(true);
  EXPECT_FALSE(GraphicsDevice.inFrame);
  EXPECT_TRUE(GraphicsDevice.framePresented);
  // Ending a frame that has already ended is ignored, so the false passed here does not overwrite
  // the presented flag; the next start is what clears it.
  GR_D3D_EndFrame(false);
  EXPECT_TRUE(GraphicsDevice.framePresented);
  GR_D3D_StartFrame();
  EXPECT_FALSE(GraphicsDevice.framePresented);
}

}  }  // namespace
