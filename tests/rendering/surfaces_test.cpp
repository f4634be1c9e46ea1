// Surfaces and the framebuffer stack through the offscreen context: ids,
// nesting limits with the stack left as it was, the projection sign, what
// lies at surface (0, 0) seen by every reader, clipped reads and region
// writes, the padded clear of a rounded-up texture, the built-ins' error
// paths and sizes a script gives that must not turn into large blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "drawing/graphic_functions.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "gl_harness.h"
#include "host/gl_context.h"
#include "rendering/bitmap.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/pixel_readback.h"
#include "rendering/primitives.h"
#include "rendering/render_target.h"
#include "rendering/rendering_services.h"
#include "rendering/surfaces.h"
#include "rendering/texture_table.h"
#include "rendering/window_mapping.h"

namespace { namespace VANTOR_UNITY_ID {

class SurfacesTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    GR_SetColour(0xFFFFFF);
    GR_SetAlpha(1);
    m_Backbuffer[0] = Window_GetFramebufferWidth();
    m_Backbuffer[1] = Window_GetFramebufferHeight();
    GR_SetBackbufferSize(kTargetWidth, kTargetHeight);
  }
  void TearDown() override {
    while (Surface_ResetTarget()) {
    }
    while (RenderTarget_Pop()) {
    }
    Surface_FreeAll();
    // The window's size goes back to what the next test finds at its start.
    GR_SetBackbufferSize(m_Backbuffer[0], m_Backbuffer[1]);
    CRenderTest::TearDown();
  }
  int32_t m_Backbuffer[2] = {};
  // Fills the current target's pixel (x, y) with an opaque colour.
  static void Mark(int32_t x, int32_t y, uint32_t colour) {
    GR_SetColour(colour);
    GR_DrawRectangle(false, float(x), float(y), float(x), float(y));
    GR_SetColour(0xFFFFFF);
  }
  static uint32_t Word(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
  // Calls a built-in with real arguments; the result as a double.
  static double Call(TBuiltinHandler handler, std::vector<double> values) {
    std::vector<SValue> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      std::memset(&args[i], 0, sizeof(SValue));
      args[i].val = values[i];
    }
    SValue result;
    std::memset(&result, 0, sizeof result);
    handler(result, nullptr, nullptr, int(args.size()), args.data());
    const double value = result.kind == VALUE_PTR ? double(result.v64) : result.val;
    return value;
  }
};

TEST_F(SurfacesTest, NewIdsTakeTheFirstFreeIdAtOrAboveTheCounter) {
  const int32_t a = Surface_Create(8, 8, -1), b = Surface_Create(8, 8, -1), c = Surface_Create(8, 8, -1);
  EXPECT_EQ(b, a + 1);
  EXPECT_EQ(c, a + 2);
  Surface_Free(b, false);
  EXPECT_FALSE(Surface_Exists(b));
  EXPECT_EQ(Surface_Create(8, 8, -1), c + 1);
  EXPECT_EQ(Surface_GetWidth(b), -1);
  EXPECT_EQ(Surface_GetTexture(b), -1);
  // The texture can go while the id stays; a resize gives it a new one.
  EXPECT_EQ(Surface_FreeTexture(a), 1);
  EXPECT_TRUE(Surface_Exists(a));
  EXPECT_EQ(Surface_GetWidth(a), 0);
  EXPECT_EQ(Surface_GetTexture(a), -1);
  EXPECT_TRUE(Surface_Resize(a, 4, 6));
  EXPECT_EQ(Surface_GetHeight(a), 6);
  EXPECT_NE(Surface_GetTexture(a), -1);
}

TEST_F(SurfacesTest, TheFramebufferStackHoldsNinetyNinePushes) {
  for (int i = 0; i < 99; ++i) ASSERT_EQ(RenderTarget_Push(), 1) << i;
  EXPECT_EQ(RenderTarget_Push(), 0);
  EXPECT_EQ(RenderTarget_Depth(), 99);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(RenderTarget_Pop(), 1) << i;
  EXPECT_EQ(RenderTarget_Pop(), 0);
  EXPECT_EQ(RenderTarget_Depth(), 0);
  EXPECT_EQ(RenderTarget_CurrentFramebuffer(), Host_GLContext_Framebuffer());
}

TEST_F(SurfacesTest, ATextureTargetTurnsTheSignAndPoppingTurnsItBack) {
  CCapabilityOverride npotOff(false, GraphicsDevice.maxTextureSize);
  const int32_t id = Surface_Create(200, 100, -1);
  STexture* texture = Texture_GetObject(Surface_GetTexture(id));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(RenderTarget_Set(1, texture), 0);  // one colour slot here
  ASSERT_EQ(RenderTarget_Push(), 1);
  ASSERT_EQ(RenderTarget_Set(0, texture), 1);
  EXPECT_EQ(RenderTarget_Width(), 256);
  EXPECT_EQ(RenderTarget_Height(), 128);
  EXPECT_EQ(RenderTarget_VerticalSign, -1);
  EXPECT_EQ(RenderTarget_CurrentFramebuffer(), texture->framebuffer);
  ASSERT_EQ(RenderTarget_Pop(), 1);
  EXPECT_EQ(RenderTarget_VerticalSign, 1);
  EXPECT_EQ(RenderTarget_CurrentFramebuffer(), Host_GLContext_Framebuffer());
  EXPECT_EQ(RenderTarget_Width(), kTargetWidth);
  if (GraphicsDevice.packedDepthStencil) {
    EXPECT_NE(texture->depthBuffer, kGLNone);
    EXPECT_EQ(texture->stencilBuffer, kGLNone);  // one renderbuffer serves both
  }
}

// 36 levels: the 37th set is refused and leaves both stacks as they were.
TEST_F(SurfacesTest, TheThirtySeventhTargetIsRefusedWithTheStackUnchanged) {
  const int32_t id = Surface_Create(8, 8, -1);
  for (int i = 0; i < 36; ++i) ASSERT_TRUE(Surface_SetTarget(0, id)) << i;
  EXPECT_EQ(Surface_StackWords(), 504);
  EXPECT_EQ(RenderTarget_Depth(), 36);
  EXPECT_FALSE(Surface_SetTarget(0, id));
  EXPECT_EQ(Surface_StackWords(), 504);
  EXPECT_EQ(RenderTarget_Depth(), 36);
  for (int i = 0; i < 36; ++i) ASSERT_TRUE(Surface_ResetTarget()) << i;
  EXPECT_EQ(Surface_StackWords(), 0);
  EXPECT_EQ(RenderTarget_Depth(), 0);
  EXPECT_FALSE(Surface_ResetTarget());
  EXPECT_EQ(Surface_GetTargetId(0), -1);
  EXPECT_EQ(RenderTarget_VerticalSign, 1);
  // A set that fails pushes nothing either.
  EXPECT_FALSE(Surface_SetTarget(0, id + 100));
  EXPECT_FALSE(Surface_SetTarget(4, id));
  EXPECT_EQ(Surface_StackWords(), 0);
  EXPECT_EQ(RenderTarget_Depth(), 0);
}

// When the framebuffer stack is full the surface stack stays as it was (the
// level is pushed only once the target is bound), and the refusal is said.
TEST_F(SurfacesTest, AFullFramebufferStackRefusesTheSetAndReportsIt) {
  const int32_t id = Surface_Create(8, 8, -1);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(RenderTarget_Push(), 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Surface_SetTarget(0, id));
  const std::string err = testing::internal::GetCapturedStderr();
  Error_ResetState();
  EXPECT_NE(err.find("surface stack is full - ensure surface_reset_target() is called for each surface_set_target()."),
            std::string::npos)
      << err;
  EXPECT_EQ(Surface_StackWords(), 0);
  EXPECT_EQ(RenderTarget_Depth(), 99);
}

// A marker at surface (0, 0) is the top-left for every reader and when the
// surface is drawn onto the window; nested targets restore the one below.
TEST_F(SurfacesTest, SurfaceRowZeroIsTheTopForEveryReader) {
  const int32_t outer = Surface_Create(16, 16, -1), inner = Surface_Create(8, 8, -1);
  ASSERT_TRUE(Surface_SetTarget(0, outer));
  GR_Clear(0xFF000000);
  Mark(0, 0, 0x0000FF);
  ASSERT_TRUE(Surface_SetTarget(0, inner));
  GR_Clear(0xFF000000);
  Mark(7, 0, 0x00FF00);
  ASSERT_TRUE(Surface_ResetTarget());
  Mark(15, 15, 0xFF0000);  // back in the outer surface
  ASSERT_TRUE(Surface_ResetTarget());

  uint8_t* pixels = Surface_ReadPixels(outer, 16, 16);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(Word(pixels), 0xFF0000FFu);
  EXPECT_EQ(Word(pixels + (15 * 16 + 15) * 4), 0xFFFF0000u);
  EXPECT_EQ(Word(pixels + 15 * 16 * 4), 0xFF000000u);
  MemoryManager::Free(pixels);
  pixels = Surface_ReadPixels(inner, 8, 8);
  EXPECT_EQ(Word(pixels + 7 * 4), 0xFF00FF00u);
  MemoryManager::Free(pixels);

  TBitmap* bitmap = Surface_CreateBitmap(outer, 0, 0, 16, 16);
  ASSERT_NE(bitmap, nullptr);
  uint8_t* row = nullptr;
  int32_t stride = 0;
  bitmap->ScanLine(0, row, stride);
  EXPECT_EQ(Word(row), 0xFF0000FFu);
  delete bitmap;

  Surface_Draw(outer, 0, 0);
  EXPECT_EQ(Pixel(0, 0), PixelOf(0xFF0000FFu));
  EXPECT_EQ(Pixel(15, 15), PixelOf(0xFFFF0000u));
  EXPECT_EQ(GR_GetScreenPixel(0, 0), 0xFF0000FFu);
}

TEST_F(SurfacesTest, ABitmapReadPastTheLeftEdgeHasTransparentColumns) {
  const int32_t id = Surface_Create(10, 10, -1);
  ASSERT_TRUE(Surface_SetTarget(0, id));
  GR_Clear(0xFF0000FF);
  ASSERT_TRUE(Surface_ResetTarget());
  testing::internal::CaptureStdout();
  TBitmap* bitmap = Surface_CreateBitmap(id, -2, 0, 10, 10);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_NE(bitmap, nullptr);
  EXPECT_NE(out.find("Trying to grab data from outside surface bounds: x = -2, y = 0, w = 10, h = 10"),
            std::string::npos);
  for (int32_t y : {0, 9}) {
    uint8_t* row = nullptr;
    int32_t stride = 0;
    bitmap->ScanLine(y, row, stride);
    EXPECT_EQ(Word(row), 0u);
    EXPECT_EQ(Word(row + 4), 0u);
    EXPECT_EQ(Word(row + 8), 0xFF0000FFu);
    EXPECT_EQ(Word(row + 36), 0xFF0000FFu);
  }
  delete bitmap;
  EXPECT_EQ(Surface_CreateBitmap(id, 0, 0, 0, 5), nullptr);
  EXPECT_EQ(Surface_CreateBitmap(id, 0, 0, 1 << 30, 1 << 30), nullptr);
}

// Without non-power-of-two textures a 10 x 10 surface lies on 16 x 16: its
// clear covers the surface and the padding stays transparent.
TEST_F(SurfacesTest, TheClearOfARoundedUpSurfaceLeavesThePaddingTransparent) {
  CCapabilityOverride npotOff(false, GraphicsDevice.maxTextureSize);
  const int32_t id = Surface_Create(10, 10, -1);
  STexture* texture = Texture_GetObject(Surface_GetTexture(id));
  ASSERT_TRUE(Surface_SetTarget(0, id));
  GR_Clear(0xFF0000FF);
  ASSERT_TRUE(Surface_ResetTarget());
  ASSERT_EQ(texture->width, 16);
  uint8_t* pixels = GR_ReadSurfacePixels(texture, 0, 0, 16, 16);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(Word(pixels + (9 * 16 + 9) * 4), 0xFF0000FFu);
  EXPECT_EQ(Word(pixels + (9 * 16 + 12) * 4), 0u);
  EXPECT_EQ(Word(pixels + (12 * 16 + 3) * 4), 0u);
  MemoryManager::Free(pixels);
}

// A 10 x 10 block written at (-2, -3) of a 64 x 64 texture: 7 rows of 8
// pixels, from pixel (2, 3) of the block.
TEST_F(SurfacesTest, RegionWritesAreClippedToTheTexture) {
  const int32_t id = Surface_Create(64, 64, -1);
  STexture* texture = Texture_GetObject(Surface_GetTexture(id));
  std::vector<uint8_t> block(10 * 10 * 4);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      uint8_t* p = &block[size_t(y * 10 + x) * 4];
      p[0] = uint8_t(x * 20 + 1), p[1] = uint8_t(y * 20 + 1), p[2] = 7, p[3] = 255;
    }
  }
  GR_UpdateTextureRegion(block.data(), texture, -2, -3, 10, 10);
  uint8_t* pixels = GR_ReadSurfacePixels(texture, 0, 0, 10, 10);
  ASSERT_NE(pixels, nullptr);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) {
      const uint8_t* p = pixels + size_t(y * 10 + x) * 4;
      if (x < 8 && y < 7) {
        EXPECT_EQ(p[0], (x + 2) * 20 + 1) << x << "," << y;
        EXPECT_EQ(p[1], (y + 3) * 20 + 1) << x << "," << y;
      } else {
        EXPECT_EQ(Word(p), 0u) << x << "," << y;
      }
    }
  }
  MemoryManager::Free(pixels);
  // A plain texture reads back from its own pixels, the rectangle inside it only.
  const uint8_t rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t plain = Texture_CreateFromMemory(2, 1, rgba, 8);
  pixels = GR_ReadTexturePixels(Texture_GetObject(plain), 1, 0, 1, 1);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(pixels[0], 5);
  MemoryManager::Free(pixels);
  EXPECT_EQ(GR_ReadTexturePixels(Texture_GetObject(plain), 1, 0, 2, 1), nullptr);
  Texture_Free(plain);
}

// The window's pixels top row first, whatever GL's origin.
TEST_F(SurfacesTest, TheWindowReadsBackTopRowFirst) {
  Mark(0, 0, 0x0000FF);
  Mark(3, 63, 0x00FF00);
  int32_t width = 4, height = 64;
  uint8_t* pixels = GR_ReadScreenPixels(kTargetWidth, kTargetHeight, 0, 0, &width, &height);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(Word(pixels), 0xFF0000FFu);
  EXPECT_EQ(Word(pixels + (63 * 4 + 3) * 4), 0xFF00FF00u);
  MemoryManager::Free(pixels);
  // Only the right edge clips: x -5, width 20 stays 20.
  width = 20, height = 1;
  pixels = GR_ReadScreenPixels(kTargetWidth, kTargetHeight, -5, 0, &width, &height);
  EXPECT_EQ(width, 20);
  MemoryManager::Free(pixels);
  width = 20, height = 1;
  EXPECT_EQ(GR_ReadScreenPixels(kTargetWidth, kTargetHeight, 70, 0, &width, &height), nullptr);
}

TEST_F(SurfacesTest, SurfaceBuiltInsReadPixelsAndCopyWithoutTouchingTheView) {
  const double a = Call(F_SURFACE_Create, {16, 16}), b = Call(F_SURFACE_Create, {16, 16});
  ASSERT_EQ(Call(F_SURFACE_Set_Target, {a}), 1);
  Call(F_DRAW_Clear, {255});
  EXPECT_EQ(Call(F_SURFACE_Reset_Target, {}), 1);
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {a, 3, 3}), 4278190335.0);
  EXPECT_EQ(Call(F_SURFACE_Getpixel, {a, 3, 3}), 255);
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {b, 3, 3}), 0);
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {a, 16, 3}), 0);  // outside: nothing read

  int32_t viewport[4];
  std::memcpy(viewport, GraphicsDevice.viewport, sizeof viewport);
  float matrices[MATRIX_COUNT][16];
  std::memcpy(matrices, GR_Matrices, sizeof matrices);
  Call(F_SURFACE_Copy_Part, {b, 4, 4, a, 0, 0, 2, 2});
  EXPECT_EQ(std::memcmp(viewport, GraphicsDevice.viewport, sizeof viewport), 0);
  EXPECT_EQ(std::memcmp(matrices, GR_Matrices, sizeof matrices), 0);
  EXPECT_EQ(RenderTarget_CurrentFramebuffer(), Host_GLContext_Framebuffer());
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {b, 4, 4}), 4278190335.0);
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {b, 5, 5}), 4278190335.0);
  EXPECT_EQ(Call(F_SURFACE_Getpixel_Ext, {b, 6, 6}), 0);
  Call(F_SURFACE_Copy, {b, 8, 0, a});
  EXPECT_EQ(Call(F_SURFACE_Getpixel, {b, 15, 0}), 255);

  // A missing destination is reported once and changes no target.
  testing::internal::CaptureStderr();
  Call(F_SURFACE_Copy, {a + 50, 0, 0, b});
  const std::string err = testing::internal::GetCapturedStderr();
  Error_ResetState();
  EXPECT_NE(err.find("ERROR!!! :: "), std::string::npos) << err;
  EXPECT_EQ(err.find("ERROR!!! :: "), err.rfind("ERROR!!! :: ")) << err;
  EXPECT_NE(err.find("Trying to use non-existing surface."), std::string::npos) << err;
  EXPECT_EQ(Surface_StackWords(), 0);
  EXPECT_EQ(Surface_GetTargetId(0), -1);

  // Sizes: 8193 refused, 8192 taken; the texture value of a missing surface is -1.
  testing::internal::CaptureStderr();
  EXPECT_EQ(Call(F_SURFACE_Resize, {a, 8193, 16}), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Invalid surface dimensions"), std::string::npos);
  Error_ResetState();
  EXPECT_EQ(Call(F_SURFACE_Resize, {a, 8192, 16}), 1);
  EXPECT_EQ(Call(F_SURFACE_Get_Width, {a}), 8192);
  EXPECT_EQ(Call(F_SURFACE_Get_Texture, {a + 50}), -1);
  EXPECT_EQ(Call(F_SURFACE_Exists, {b}), 1);
  Call(F_SURFACE_Depth_Disable, {1});
  EXPECT_EQ(Call(F_SURFACE_Get_Depth_Disable, {}), 1);
  Call(F_SURFACE_Depth_Disable, {0});
  EXPECT_EQ(Call(F_SURFACE_Get_Depth_Disable, {}), 0);
}

// Saved parts read only what lies on the surface: huge and negative sizes
// never become large blocks.
TEST_F(SurfacesTest, SavedPartsAreClippedToTheSurface) {
  const int32_t id = Surface_Create(8, 4, -1);
  ASSERT_TRUE(Surface_SetTarget(0, id));
  GR_Clear(0xFF00FF00);
  ASSERT_TRUE(Surface_ResetTarget());
  int32_t x = -3, y = 1, width = 1 << 30, height = 1 << 30;
  uint8_t* pixels = Surface_ReadRect(id, &x, &y, &width, &height);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 1);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 3);
  EXPECT_EQ(Word(pixels), 0xFF00FF00u);
  MemoryManager::Free(pixels);
  x = 2, y = 2, width = -5, height = 3;
  EXPECT_EQ(Surface_ReadRect(id, &x, &y, &width, &height), nullptr);
  x = 20, y = 0, width = 5, height = 3;
  EXPECT_EQ(Surface_ReadRect(id, &x, &y, &width, &height), nullptr);
}

}  }  // namespace
