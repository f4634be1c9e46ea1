// The flat shapes read back from the offscreen target: which pixels a
// filled shape covers (filled rectangles reach their far edges, outlines
// light their corners), how many vertices circles, ellipses and rounded
// rectangles take at each precision, colours per corner and of the health
// bar, and the free primitive's counts and refused textures. Which pixels a
// thin line lights is the rasteriser's choice, so lines are checked only
// where every rasteriser agrees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "drawing/graphic_functions.h"
#include "foundation/console.h"
#include "gl_harness.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/primitives.h"
#include "rendering/texture_table.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kYellow = 0x00FFFF;

class PrimitivesTest : public CRenderTest {
 protected:
  void SetUp() override {
    CRenderTest::SetUp();
    GR_SetCirclePrecision(24);
    GR_SetColour(0xFFFFFF);
    GR_SetAlpha(1);
  }
  void TearDown() override {
    GR_SetCirclePrecision(24);
    CRenderTest::TearDown();
  }
  // Vertices the shape puts into the batch (one batch: one primitive type).
  static int32_t VerticesOf(const std::function<void()>& draw) {
    Batch_Flush();
    draw();
    const int32_t count = Batch_PendingVertices();
    Batch_Flush();
    return count;
  }
};

// Each filled shape against the exact set of pixels it covers.
TEST_F(PrimitivesTest, FilledShapesCoverTheirExactPixels) {
  struct Case {
    const char* name;
    std::function<void()> draw;
    std::function<bool(int32_t, int32_t)> covers;
  };
  const Case cases[] = {
      {"rectangle reaches both far edges", [] { GR_DrawRectangle(false, 10, 10, 20, 20); },
       [](int32_t x, int32_t y) { return x >= 10 && x <= 20 && y >= 10 && y <= 20; }},
      {"rectangle given corners in any order", [] { GR_DrawRectangle(false, 30, 8, 25, 3); },
       [](int32_t x, int32_t y) { return x >= 25 && x <= 30 && y >= 3 && y <= 8; }},
      {"colour rectangle to its far edges", [] { GR_DrawRectangleColour(-1u, -1u, -1u, -1u, false, 4, 40, 9, 44); },
       [](int32_t x, int32_t y) { return x >= 4 && x <= 9 && y >= 40 && y <= 44; }},
      {"button bevels up to the far corner", [] { GR_DrawButton(true, 10, 10, 30, 30); },
       [](int32_t x, int32_t y) { return x >= 10 && x < 30 && y >= 10 && y < 30; }},
      {"wide line of width 4", [] { GR_DrawLineWidth(10, 20, 40, 20, 4); },
       [](int32_t x, int32_t y) { return x >= 10 && x < 40 && y >= 18 && y < 22; }},
      {"zero-length wide line", [] { GR_DrawLineWidth(10, 20, 10, 20, 4); }, [](int32_t, int32_t) { return false; }},
      {"zero-length coloured wide line", [] { GR_DrawLineWidthColour(kRed, kRed, 5, 5, 5, 5, 8); },
       [](int32_t, int32_t) { return false; }},
  };
  for (const Case& c : cases) {
    GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
    c.draw();
    const SImage image = ReadBack();
    int32_t wrong = 0, firstX = -1, firstY = -1;
    for (int32_t y = 0; y < kTargetHeight; ++y) {
      for (int32_t x = 0; x < kTargetWidth; ++x) {
        const bool lit = image.At(x, y)[0] != 0 || image.At(x, y)[1] != 0 || image.At(x, y)[2] != 0;
        if (lit != c.covers(x, y) && wrong++ == 0) firstX = x, firstY = y;
      }
    }
    EXPECT_EQ(wrong, 0) << c.name << ": first at (" << firstX << ", " << firstY << ")";
  }
}

TEST_F(PrimitivesTest, OutlinesLightTheirCornersAndLeaveTheInside) {
  GR_DrawRectangle(true, 10, 10, 20, 20);
  const SImage image = ReadBack();
  for (const auto& [x, y] : {std::pair{10, 10}, {20, 10}, {20, 20}, {10, 20}}) {
    EXPECT_EQ(image.At(x, y)[0], 255) << x << "," << y;
  }
  EXPECT_EQ(image.At(15, 15)[0], 0);
  EXPECT_EQ(image.At(21, 21)[0], 0);
}

TEST_F(PrimitivesTest, CirclesAndRoundedRectanglesTakeVerticesByPrecision) {
  struct Case {
    int32_t request, precision;
  };
  for (const Case c : {Case{24, 24}, {30, 28}, {2, 4}, {100, 64}, {7, 4}, {66, 64}}) {
    GR_SetCirclePrecision(c.request);
    EXPECT_EQ(GR_GetCirclePrecision(), c.precision) << c.request;
    EXPECT_EQ(VerticesOf([] { GR_DrawCircle(false, 32, 32, 10); }), 3 * c.precision) << c.request;
    EXPECT_EQ(VerticesOf([] { GR_DrawCircle(true, 32, 32, 10); }), c.precision + 1) << c.request;
    EXPECT_EQ(VerticesOf([] { GR_DrawEllipse(false, 2, 2, 40, 20); }), 3 * c.precision) << c.request;
    EXPECT_EQ(VerticesOf([] { GR_DrawRoundRect(false, 2, 2, 40, 20, 10, 10); }), c.precision + 6) << c.request;
    EXPECT_EQ(VerticesOf([] { GR_DrawRoundRect(true, 2, 2, 40, 20, 100, 100); }), c.precision + 6) << c.request;
  }
}

TEST_F(PrimitivesTest, FilledCircleCoversItsCentreAndNotBeyondItsRadius) {
  GR_DrawCircle(false, 32, 32, 10);
  const SImage image = ReadBack();
  EXPECT_EQ(image.At(32, 32)[0], 255);
  EXPECT_EQ(image.At(32, 24)[0], 255);
  EXPECT_EQ(image.At(32, 20)[0], 0);
  EXPECT_EQ(image.At(44, 32)[0], 0);
  EXPECT_EQ(image.At(24, 24)[0], 0);  // outside the circle, inside its box
}

// A rounded rectangle whose radius exceeds the box takes the whole box for
// its corners: an ellipse in the box, so the box's corners stay dark.
TEST_F(PrimitivesTest, RoundedRectangleCornersTakeTheBoxWhenTheRadiusIsLarger) {
  GR_DrawRoundRect(false, 10, 10, 50, 30, 100, 100);
  const SImage image = ReadBack();
  EXPECT_EQ(image.At(30, 20)[0], 255);
  EXPECT_EQ(image.At(11, 11)[0], 0);
  EXPECT_EQ(image.At(49, 29)[0], 0);
}

TEST_F(PrimitivesTest, CornerColoursAndTheHealthBar) {
  GR_DrawRectangleColour(kRed, kGreen, kBlue, kYellow, false, 0, 0, 63, 63);
  SImage image = ReadBack();
  const auto near = [](const uint8_t* p, uint32_t colour) {
    for (int32_t c = 0; c < 3; ++c) {
      if (std::abs(int32_t(p[c]) - int32_t((colour >> (8 * c)) & 255)) > 12) return false;
    }
    return true;
  };
  EXPECT_TRUE(near(image.At(0, 0), kRed));
  EXPECT_TRUE(near(image.At(63, 0), kGreen));
  EXPECT_TRUE(near(image.At(63, 63), kBlue));
  EXPECT_TRUE(near(image.At(0, 63), kYellow));

  // At 75 the bar is halfway between the middle and the top colour, and
  // fills three quarters from the left.
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  GR_DrawHealthbar(0x404040, kRed, kYellow, kGreen, 0, true, false, 0, 10, 39, 19, 75);
  image = ReadBack();
  const uint8_t* bar = image.At(5, 15);
  EXPECT_EQ(bar[0], 128);
  EXPECT_EQ(bar[1], 255);
  EXPECT_EQ(bar[2], 0);
  EXPECT_EQ(image.At(35, 15)[0], 0x40);  // the back beyond the bar
  // Amount 0 draws the back only; direction 2 fills from the top.
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  GR_DrawHealthbar(0x404040, kRed, kYellow, kGreen, 2, true, false, 0, 0, 9, 39, 75);
  GR_DrawHealthbar(0x404040, kRed, kYellow, kGreen, 0, true, false, 20, 0, 29, 39, 0);
  image = ReadBack();
  EXPECT_EQ(image.At(5, 2)[1], 255);
  EXPECT_EQ(image.At(5, 38)[1], 0x40);
  EXPECT_EQ(image.At(25, 2)[1], 0x40);
}

TEST_F(PrimitivesTest, TrianglesArrowsAndTheDrawAlpha) {
  GR_DrawTriangle(false, 10, 10, 50, 10, 10, 50);
  GR_DrawArrow(10, 58, 60, 58, 10);
  SImage image = ReadBack();
  EXPECT_EQ(image.At(15, 15)[0], 255);
  EXPECT_EQ(image.At(45, 45)[0], 0);
  EXPECT_EQ(image.At(55, 58)[0], 255);  // inside the head
  EXPECT_EQ(image.At(55, 52)[0], 0);
  EXPECT_EQ(VerticesOf([] { GR_DrawTriangle(true, 1, 1, 5, 1, 1, 5); }), 4);

  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  GR_SetAlpha(0.5f);
  GR_DrawRectangleColour(kRed, kRed, kRed, kRed, false, 0, 0, 9, 9);
  image = ReadBack();
  EXPECT_NEAR(image.At(4, 4)[0], 127, 1);
}

TEST_F(PrimitivesTest, TheFreePrimitiveCountsItsVerticesAndRefusesUnknownTextures) {
  // A triangle list of two vertices draws nothing; of four it submits four.
  EXPECT_EQ(VerticesOf([] {
              GR_PrimitiveBegin(PR_TRIANGLELIST, -1);
              GR_PrimitiveVertex(1, 1);
              GR_PrimitiveVertex(9, 1);
              GR_PrimitiveEnd();
            }),
            0);
  EXPECT_EQ(VerticesOf([] {
              GR_PrimitiveBegin(PR_TRIANGLELIST, -1);
              for (int i = 0; i < 4; ++i) GR_PrimitiveVertex(float(i * 10), float(i % 2 * 30));
              GR_PrimitiveEnd();
            }),
            4);
  // At most 1001 vertices are kept.
  EXPECT_EQ(VerticesOf([] {
              GR_PrimitiveBegin(PR_POINTLIST, -1);
              for (int i = 0; i < 1500; ++i) GR_PrimitiveVertex(1, 1);
              GR_PrimitiveEnd();
            }),
            kPrimitiveMaxVertices);
  // A coloured fan with a texture id draws; a value that names no texture is
  // refused and draws nothing.
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  GR_PrimitiveBegin(PR_TRIANGLEFAN, GraphicsDevice.whiteTextureId);
  GR_PrimitiveVertexColour(kGreen, 0, 0, 1);
  GR_PrimitiveVertexColour(kGreen, 20, 0, 1);
  GR_PrimitiveVertexColour(kGreen, 20, 20, 1);
  GR_PrimitiveVertexColour(kGreen, 0, 20, 1);
  GR_PrimitiveEnd();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(GR_PrimitiveBegin(PR_TRIANGLEFAN, 0x5000));
  GR_PrimitiveVertex(30, 30);
  GR_PrimitiveVertex(60, 30);
  GR_PrimitiveVertex(60, 60);
  GR_PrimitiveEnd();
  const std::string err = testing::internal::GetCapturedStderr();
  Error_ResetState();
  EXPECT_NE(err.find("Illegal texture supplied."), std::string::npos) << err;
  const SImage image = ReadBack();
  EXPECT_EQ(image.At(10, 10)[1], 255);
  EXPECT_EQ(image.At(55, 35)[0], 0);
}

// The ext forms of the rounded rectangle are registered with fewer
// arguments than they read: called with only those, they read no further
// (the sanitizer build would see it) and take corner radii of 10.
TEST_F(PrimitivesTest, HandlersReadOnlyTheArgumentsPassed) {
  const auto call = [](TBuiltinHandler handler, std::vector<double> values) {
    std::vector<SValue> args(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      std::memset(&args[i], 0, sizeof(SValue));
      args[i].val = values[i];
    }
    SValue result;
    std::memset(&result, 0, sizeof result);
    handler(result, nullptr, nullptr, int(args.size()), args.data());
  };
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Roundrect_Ext, {2, 2, 40, 20, 5}); }), 30);
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Roundrect_Color_Ext, {2, 2, 40, 20, 5, 5, 255}); }), 30);
  GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
  call(F_DRAW_Roundrect_Ext, {10, 10, 50, 30, 5});
  const SImage image = ReadBack();
  EXPECT_EQ(image.At(30, 20)[0], 255);  // filled
  EXPECT_EQ(image.At(10, 10)[0], 0);    // a round corner
  // A triangle's flag is a number test above 0, a circle's the boolean test.
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Triangle, {1, 1, 9, 1, 1, 9, 0.3}); }), 4);
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Triangle, {1, 1, 9, 1, 1, 9, 1}); }), 4);
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Triangle, {1, 1, 9, 1, 1, 9, 0}); }), 3);
  EXPECT_EQ(VerticesOf([&] { call(F_DRAW_Circle, {30, 30, 5, 0.3}); }), 72);
}

}  }  // namespace
