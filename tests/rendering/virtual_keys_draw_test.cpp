// The visible virtual keys drawn after a frame's drawing: opaque white quads
// over the GUI rectangles (the GUI the back buffer's size), hidden keys not
// drawn, and the matrices and draw alpha left as they were.
#include <gtest/gtest.h>

#include <cstring>

#include "gl_harness.h"
#include "platform/virtual_keys.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"

namespace { namespace VANTOR_UNITY_ID {

// Puts rectangles straight into the virtual key table, draws the keys and reads pixels back to see
// what is covered and where the edges fall. The fixture sets up and ends the keys around each test
// and clears the GUI size hook, which is global. Key fills one slot, deriving width and height
// from the corners.
class VirtualKeysDrawTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    IO_InitVirtualKeys();
    IO_SetGUISizeHook(nullptr);
  }
  void TearDown() override {
    IO_EndVirtualKeys();
    CRenderTest::TearDown();
  }
  static void Key(int32_t index, uint16_t flags, int32_t x, int32_t y, int32_t right, int32_t bottom) {
    SVirtualKey& k = *IO_GetVirtualKey(index);
    k.flags = flags;
    k.x = x, k.y = y, k.right = right, k.bottom = bottom, k.width = right - x, k.height = bottom - y;
  }
};

TEST_F(VirtualKeysDrawTest, VisibleKeysAreOpaqueWhiteQuads) {
  Key(0, kVirtualKeyInUse | kVirtualKeyVisible, 8, 8, 24, 40);
  Key(70, kVirtualKeyInUse | kVirtualKeyVisible, 40, 48, 56, 60);
  Key(5, kVirtualKeyInUse, 40, 8, 60, 30);  // in use, hidden
  float view[16];
  GR_GetMatrix(MATRIX_VIEW, view);
  GR_SetAlpha(0.25f);
  IO_DrawVirtualKeys();
  const TPixel white{255, 255, 255, 255}, black{0, 0, 0, 255};
  // Right and bottom are exclusive: the key from (8, 8) to (24, 40) lights (23, 39) but not (24,
  // 20) or (16, 40). The point (50, 20) lies in the hidden key 5.
  for (auto [x, y] : {std::pair{8, 8}, std::pair{23, 39}, std::pair{16, 20}, std::pair{40, 48}, std::pair{55, 59}})
    EXPECT_EQ(Pixel(x, y), white) << x << "," << y;
  for (auto [x, y] : {std::pair{7, 8}, std::pair{24, 20}, std::pair{16, 40}, std::pair{50, 20}, std::pair{39, 50}})
    EXPECT_EQ(Pixel(x, y), black) << x << "," << y;
  float after[16];
  GR_GetMatrix(MATRIX_VIEW, after);
  EXPECT_EQ(std::memcmp(view, after, sizeof view), 0);
  EXPECT_NEAR(GR_GetAlpha(), 0.25f, 0.01f);
}

TEST_F(VirtualKeysDrawTest, AGUISizeScalesTheQuads) {
  // A GUI of 32 over the 64-pixel target doubles everything: 4..8 becomes 8..16, so 15 is lit and
  // 16 is not.
  IO_SetGUISizeHook([](int32_t* w, int32_t* h) { *w = 32, *h = 32; });
  Key(1, kVirtualKeyInUse | kVirtualKeyVisible, 4, 4, 8, 8);
  IO_DrawVirtualKeys();
  IO_SetGUISizeHook(nullptr);
  EXPECT_EQ(Pixel(8, 8), (TPixel{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(15, 15), (TPixel{255, 255, 255, 255}));
  EXPECT_EQ(Pixel(16, 16), (TPixel{0, 0, 0, 255}));
  EXPECT_EQ(Pixel(7, 7), (TPixel{0, 0, 0, 255}));
}

}  }  // namespace
