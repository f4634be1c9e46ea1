// The built-in font draws a glyph as its ink alone (a texel of clear border
// round it) only where that leaves every pixel as the whole cell would:
// nearest samples, scale 1, no turn, on whole pixels of an unscaled target.
// Anywhere else it draws the whole cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "drawing/text_draw.h"
#include "gl_harness.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"
#include "runner/builtin_resources.h"

namespace { namespace VANTOR_UNITY_ID {

class BuiltinFontInk : public CRenderTest {};

struct SInkCase {
  const char* what;
  float x, y, xs, ys, angle;
  bool filtered;
  float viewX, viewY, viewSize;  // the 2D view onto the 64 x 64 pixels
  bool ink;
};

// The width the queued quad of one 'm' spans (its cell: 15 texels and a
// border of half a texel on each side; its ink 6 texels).
float QueuedWidth() {
  const int32_t count = Batch_PendingVertices();
  if (count == 0) return 0;
  std::vector<float> xs;
  for (int32_t i = 0; i < count; ++i) {
    float x;
    std::memcpy(&x, Batch_PendingData() + size_t(i) * 24, sizeof x);
    xs.push_back(x);
  }
  return *std::max_element(xs.begin(), xs.end()) - *std::min_element(xs.begin(), xs.end());
}

TEST_F(BuiltinFontInk, OnlyADrawThatCannotChangeAPixelTakesTheInk) {
  BuiltinResource_SetTable(BuiltinResource_Table());
  const std::vector<SInkCase> cases = {
      {"plain, on whole pixels", 10, 10, 1, 1, 0, false, 0, 0, 64, true},
      {"half a pixel right", 10.5f, 10, 1, 1, 0, false, 0, 0, 64, false},
      {"half a pixel down", 10, 10.5f, 1, 1, 0, false, 0, 0, 64, false},
      {"a quarter pixel right", 10.25f, 10, 1, 1, 0, false, 0, 0, 64, false},
      {"mirrored", 30, 10, -1, 1, 0, false, 0, 0, 64, false},
      {"turned half round", 30, 30, 1, 1, 180, false, 0, 0, 64, false},
      {"twice the size", 10, 10, 2, 2, 0, false, 0, 0, 64, false},
      {"filtered", 10, 10, 1, 1, 0, true, 0, 0, 64, false},
      {"in a view scaled by 1.25", 8, 8, 1, 1, 0, false, 0, 0, 51.2f, false},
      {"in a view moved by whole pixels", 10, 10, 1, 1, 0, false, -3, 5, 64, true},
      {"in a view moved by half a pixel", 10, 10, 1, 1, 0, false, 0.5f, 0, 64, false},
  };
  Text_SetFont(-1);
  for (const SInkCase& c : cases) {
    SCOPED_TRACE(c.what);
    GR_D3D_SetView2D(c.viewX, c.viewY, c.viewSize, c.viewSize, 0);
    GR_D3D_SetTexInterpolation(c.filtered);
    Batch_Flush();
    Text_DrawTransformed("m", -1, -1, c.x, c.y, c.xs, c.ys, c.angle);
    const float width = QueuedWidth();
    // Whole cells span 14 (mirrored or turned) to 16 texels a scale, the ink 8.
    if (c.ink) {
      EXPECT_NEAR(width, 8, 0.01) << "the ink and a texel on each side";
    } else {
      EXPECT_GT(width, 12 * std::fabs(c.xs)) << "the whole cell";
    }
    Batch_Flush();
  }
  // The font holds a texture of this test's device.
  Text_Shutdown();
}

}  }  // namespace
