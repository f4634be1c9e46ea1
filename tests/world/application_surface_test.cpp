// The application surface's switches, read back from an offscreen GL
// context: drawn onto the window with blending off when it is used and
// drawn automatically, not drawn when drawing is switched off, freed (and
// the room drawn straight to the window) when it is not used.
#include <cstdlib>
#include <string>

#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"
#include "rendering/rendering_frame.h"
#include "rendering/surfaces.h"
#include "rendering/vertex_format.h"
#include "rendering/window_mapping.h"
#include "world/room_draw.h"
#include "world_fixture.h"

// Mesa leaves a few allocations of its driver behind at exit (as in the
// rendering tests' harness).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\n";
}

namespace { namespace VANTOR_UNITY_ID {

constexpr int32_t kWidth = 32, kHeight = 24;

struct ApplicationSurfaceTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    std::string error;
    if (!Host_GLContext_Create(kWidth, kHeight, error)) GTEST_SKIP() << "no GL ES context: " << error;
    testing::internal::CaptureStdout();  // the capability probe's lines
    GR_D3D_Init(nullptr, kWidth, kHeight, 0);
    testing::internal::GetCapturedStdout();
    RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), kWidth, kHeight);
  }
  void TearDown() override {
    if (Surface_Exists(Run_ApplicationSurface)) Surface_Free(Run_ApplicationSurface, true);
    Run_ApplicationSurface = kNoApplicationSurface;
    Room_EnableApplicationSurface(true);
    Run_ApplicationSurfaceDrawEnabled = true;
    if (Host_GLContext_Ready()) {
      Surface_FreeAll();
      VertexFormat_FreeAll();
      GR_D3D_ReleaseGL();
      GR_D3D_Finish();
      Host_GLContext_Destroy();
    }
    RenderTarget_Reset();  // no window framebuffer or size left for later tests
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    WorldTest::TearDown();
  }
  // The window's middle pixel, RGBA.
  static uint32_t WindowPixel() {
    RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), kWidth, kHeight);
    uint8_t p[4] = {0, 0, 0, 0};
    gl.ReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  static void ClearWindow(uint32_t abgr) {
    RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), kWidth, kHeight);
    GR_D3D_SetViewport(0, 0, kWidth, kHeight);
    GR_D3D_Clear(abgr, 0, 7, 1.0f);
  }
  // Fills the application surface with half-transparent red.
  static void FillSurface() {
    ASSERT_TRUE(Surface_SetTarget(0, Run_ApplicationSurface));
    GR_D3D_Clear(0x800000FFu, 0, 7, 1.0f);
    Surface_ResetTarget();
  }
};

TEST_F(ApplicationSurfaceTest, TheSwitchesDecideWhatReachesTheWindow) {
  // An empty room without a colour: nothing draws into the surface.
  ASSERT_TRUE(Load("major 1\nroom r width 32 height 24\nend\n"));
  CGameRoom* room = Room_Running();
  ASSERT_NE(room, nullptr);
  Run_Room = room;
  room->m_showColour = false;
  room->m_clearDisplayBuffer = true;
  Window_SetColour(0x000000);

  DrawRoom();  // makes the surface
  ASSERT_TRUE(Surface_Exists(Run_ApplicationSurface));
  EXPECT_EQ(Surface_GetWidth(Run_ApplicationSurface), kWidth);

  // Drawn automatically over the window's clear, without blending: the
  // surface's pixels as they stand, alpha included.
  FillSurface();
  ClearWindow(0xFF00FF00u);
  DrawRoom();
  EXPECT_EQ(WindowPixel(), 0xFF000080u);

  // Not drawn: the window keeps its clear to the window colour.
  Run_ApplicationSurfaceDrawEnabled = false;
  FillSurface();
  ClearWindow(0xFF00FF00u);
  DrawRoom();
  EXPECT_EQ(WindowPixel(), 0x000000FFu);
  Run_ApplicationSurfaceDrawEnabled = true;

  // Not used: the surface goes, and the window is neither cleared nor
  // covered.
  Room_EnableApplicationSurface(false);
  ClearWindow(0xFF00FF00u);
  DrawRoom();
  EXPECT_FALSE(Surface_Exists(Run_ApplicationSurface));
  EXPECT_EQ(Run_ApplicationSurface, kNoApplicationSurface);
  EXPECT_EQ(WindowPixel(), 0x00FF00FFu);

  // Used again: made anew at the size it had.
  Room_EnableApplicationSurface(true);
  DrawRoom();
  ASSERT_TRUE(Surface_Exists(Run_ApplicationSurface));
  EXPECT_EQ(Surface_GetWidth(Run_ApplicationSurface), kWidth);
  EXPECT_EQ(Surface_GetHeight(Run_ApplicationSurface), kHeight);
}

}  }  // namespace
