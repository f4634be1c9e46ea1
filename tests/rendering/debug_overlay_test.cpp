// The debug overlay's bookkeeping: the timing markers and their limits, the
// frame rate it shows, the widths of debug-font text and the steps of the
// hidden tap sequences on the 10 x 10 grid over the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gl_harness.h"
#include "rendering/debug_overlay.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "rendering/window_mapping.h"

namespace { namespace VANTOR_UNITY_ID {

TEST(DebugOverlay, MarkersNestUpToTwentyAndStopAtTheFrameLimit) {
  DebugOverlay_Init();
  DebugOverlay_BeginFrameTiming();
  ASSERT_EQ(DebugOverlay_MarkerCount(), 1);
  EXPECT_STREQ(DebugOverlay_Marker(0)->name, "Total");
  EXPECT_EQ(DebugOverlay_Marker(0)->colour, 0xFF000080u);
  // "Total" and 19 more are open; the 21st open marker is refused.
  for (int i = 0; i < 19; ++i) EXPECT_TRUE(DebugOverlay_PushMarker(0xFF, "nested")) << i;
  EXPECT_EQ(DebugOverlay_OpenDepth(), 20);
  EXPECT_FALSE(DebugOverlay_PushMarker(0xFF, "21st"));
  EXPECT_EQ(DebugOverlay_MarkerCount(), 20);
  DebugOverlay_PopMarker();
  EXPECT_EQ(DebugOverlay_OpenDepth(), 19);
  EXPECT_GE(DebugOverlay_Marker(19)->end, DebugOverlay_Marker(19)->start);
  // Closed markers do not count against the open limit, only against the frame's 1024.
  while (DebugOverlay_MarkerCount() < kOverlayMaxMarkers) {
    ASSERT_TRUE(DebugOverlay_PushMarker(0xFF, "flat"));
    DebugOverlay_PopMarker();
  }
  EXPECT_FALSE(DebugOverlay_PushMarker(0xFF, "1025th"));
  EXPECT_EQ(DebugOverlay_OpenDepth(), 19);
  // Popping with nothing open does nothing; a new frame starts afresh.
  for (int i = 0; i < 25; ++i) DebugOverlay_PopMarker();
  EXPECT_EQ(DebugOverlay_OpenDepth(), 0);
  DebugOverlay_BeginFrameTiming();
  EXPECT_EQ(DebugOverlay_MarkerCount(), 1);
  EXPECT_EQ(DebugOverlay_OpenDepth(), 1);
}

TEST(DebugOverlay, FrameRateAndTextWidths) {
  EXPECT_EQ(DebugOverlay_FpsOf(16667, 0), 59);
  EXPECT_EQ(DebugOverlay_FpsOf(16000, 667), 59);
  EXPECT_EQ(DebugOverlay_FpsOf(10000, 0), 100);
  EXPECT_GT(DebugOverlay_FpsOf(0, 0), 0);  // never a division by zero
  DebugOverlay_Init();
  EXPECT_EQ(DebugOverlay_LineHeight(), 15.0f);
  struct SCase {
    const char* text;
    int32_t maxChars, width;
  } const cases[] = {
      {"A", 100, 11},    {"AB", 100, 22},  {"AB", 1, 11},     {"a\tb", 100, 64 + 11},
      {" ", 100, 7},     {"\x01\x80", 100, 0}, {"", 100, 0}, {"\tA", 100, 11} /* a tab on a multiple of 64 stays */,
  };
  for (const SCase& c : cases) EXPECT_EQ(DebugOverlay_GetStringWidth(c.text, c.maxChars), c.width) << c.text;
}

// The middle of a step's cell on the window's 10 x 10 grid.
int32_t CellX(uint32_t step) {
  return int32_t(step & 0xFF) * Window_GetFramebufferWidth() / 10 + Window_GetFramebufferWidth() / 20;
}
int32_t CellY(uint32_t step) {
  return int32_t(step >> 8 & 0xFF) * Window_GetFramebufferHeight() / 10 + Window_GetFramebufferHeight() / 20;
}

TEST(DebugOverlay, TapStepsAdvanceCompleteAndRestartOnAMiss) {
  ASSERT_GE(Window_GetFramebufferWidth(), 100);
  ASSERT_GE(Window_GetFramebufferHeight(), 100);
  ASSERT_EQ(DebugOverlay_TapLength(0), 7);
  ASSERT_EQ(DebugOverlay_TapLength(1), 8);
  for (int sequence = 0; sequence < 2; ++sequence) {
    const int32_t length = DebugOverlay_TapLength(sequence);
    // The whole sequence: only the last step completes it, and the progress returns to 0.
    for (int i = 0; i < length; ++i) {
      const uint32_t step = DebugOverlay_TapStep(sequence, i);
      EXPECT_EQ(DebugOverlay_MatchTapStep(sequence, CellX(step), CellY(step)), i == length - 1) << i;
    }
    EXPECT_EQ(DebugOverlay_TapProgress(), 0);
  }
  const uint32_t first = DebugOverlay_TapStep(0, 0), second = DebugOverlay_TapStep(0, 1);
  DebugOverlay_MatchTapStep(0, CellX(first), CellY(first));
  EXPECT_EQ(DebugOverlay_TapProgress(), 1);
  // Outside the grid: ignored, the progress stays.
  EXPECT_FALSE(DebugOverlay_MatchTapStep(0, -5, CellY(second)));
  EXPECT_FALSE(DebugOverlay_MatchTapStep(0, CellX(second), Window_GetFramebufferHeight() * 2));
  EXPECT_EQ(DebugOverlay_TapProgress(), 1);
  // The tolerance (1 cell) still matches; a miss restarts without counting as a first step.
  EXPECT_FALSE(DebugOverlay_MatchTapStep(0, CellX(second) - Window_GetFramebufferWidth() / 10, CellY(second)));
  EXPECT_EQ(DebugOverlay_TapProgress(), 2);
  EXPECT_FALSE(DebugOverlay_MatchTapStep(0, CellX(5), CellY(9 << 8)));
  EXPECT_EQ(DebugOverlay_TapProgress(), 0);
}

// The pass draws in window pixels from the top left and puts the matrices and
// the render state back; a tab moves the pen to the window's next multiple of 64.
class DebugOverlayPass : public CRenderTest {};

TEST_F(DebugOverlayPass, DrawsInWindowPixelsAndRestoresTheState) {
  const int32_t width = GraphicsDevice.displayWidth, height = GraphicsDevice.displayHeight;
  ASSERT_EQ(width, kTargetWidth);
  ASSERT_EQ(height, kTargetHeight);
  float view[16], projection[16];
  GR_GetMatrix(MATRIX_VIEW, view);
  GR_GetMatrix(MATRIX_PROJECTION, projection);
  CRenderStateManager::SetRenderState(RS_ZENABLE, 1);
  const int32_t depth = CRenderStateManager::StackDepth();
  DebugOverlay_BeginPass();
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_ZENABLE), 0);
  DebugOverlay_DrawRect(Rgba(255, 0, 0, 255), 4, 6, 10, 8);
  EXPECT_EQ(DebugOverlay_DrawString(0xFFFFFFFFu, "a\tb", 100, 10, 40, 1, 1), 64 + 11 - 10);
  DebugOverlay_EndPass();
  EXPECT_EQ(CRenderStateManager::StackDepth(), depth);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_ZENABLE), 1);
  float after[16];
  GR_GetMatrix(MATRIX_VIEW, after);
  EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(view, view + 16));
  GR_GetMatrix(MATRIX_PROJECTION, after);
  EXPECT_EQ(std::vector<float>(after, after + 16), std::vector<float>(projection, projection + 16));
  const TPixel red = PixelOf(Rgba(255, 0, 0, 255)), black = PixelOf(Rgba(0, 0, 0, 255));
  EXPECT_EQ(Pixel(4, 6), red);
  EXPECT_EQ(Pixel(13, 13), red);
  EXPECT_EQ(Pixel(14, 6), black);
  EXPECT_EQ(Pixel(4, 14), black);
  EXPECT_EQ(Pixel(3, 6), black);
  EXPECT_EQ(Pixel(4, 5), black);
  CRenderStateManager::SetRenderState(RS_ZENABLE, 0);
}

}  }  // namespace
