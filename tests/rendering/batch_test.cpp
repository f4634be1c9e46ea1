// The batch through the default programs: exact colours of every fixed
// layout under each blend mode, culling, the colour mask, the alpha test and
// fog; how requests share draws; strips joined without bridging triangles;
// a state change reaching only the later request; layouts wider than the
// fixed ones and requests larger than the buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "gl_harness.h"
#include "rendering/gl_texture.h"
#include "rendering/graphics_device.h"
#include "rendering/render_state.h"
#include "rendering/vertex_format.h"

namespace { namespace VANTOR_UNITY_ID {

using BatchTest = CRenderTest;

// Its long edge is the line x + y = 64, so (16, 16), with a sum of 32, lies well inside and (58,
// 58) lies outside. The tests below sample those two points.
constexpr float kBigTriangle[3][2] = {{4, 4}, {60, 4}, {4, 60}};  // clockwise on screen

// Works out the pixel expected from a blend, with alpha treated like the colour channels. In mode
// 0, red 200 at alpha 128 over 40 gives 200 * 0.502 + 40 * 0.498, about 120.
TPixel Blend(int32_t mode, TPixel src, TPixel dst) {
  TPixel out;
  const float a = src[3] / 255.0f;
  for (int c = 0; c < 4; ++c) {
    const float s = src[c] / 255.0f, d = dst[c] / 255.0f;
    float v;
    switch (mode) {
      case 1: v = s * a + d; break;               // add
      case 2: v = s * a + d * (1 - s); break;     // max
      case 3: v = d * (1 - s); break;             // subtract
      default: v = s * a + d * (1 - a); break;    // normal
    }
    // Adding can pass 1: in mode 1, alpha 128 over 255 comes to about 1.25. Without the clamp, the
    // product of 319 would wrap to 63 in eight bits. No mode goes below zero, so only the top is
    // clamped.
    out[c] = uint8_t(std::lround(std::fmin(v, 1.0f) * 255));
  }
  return out;
}

// One step of tolerance per channel allows for the driver rounding a blend or fog result
// differently from lround.
void ExpectNear(TPixel actual, TPixel expected, const std::string& what) {
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual[c], expected[c], 1) << what << " channel " << c;
}

TEST_F(BatchTest, EachLayoutUnderEachBlendMode) {
  const uint32_t background = Rgba(40, 120, 200, 255);
  const uint32_t colour = Rgba(200, 100, 50, 128);
  for (int32_t kind : {16, 24, 36}) {
    for (int32_t mode : {0, 1, 2, 3}) {
      // The background goes down under the normal mode, so each case starts from the same state
      // whatever mode the previous one left.
      GR_D3D_SetBlendMode(0);
      GR_Clear(background);
      GR_D3D_SetBlendMode(mode);
      DrawTriangle(kind, kBigTriangle, colour);
      ExpectNear(Pixel(16, 16), Blend(mode, PixelOf(colour), PixelOf(background)),
                 "layout " + std::to_string(kind) + " mode " + std::to_string(mode));
      EXPECT_EQ(Pixel(58, 58), PixelOf(background)) << "outside the triangle";
    }
  }
}

// Both triangles have the same three corners and differ only in order, so they cover the same
// pixels and a missing one can only be due to its winding. Mode 1 drops clockwise triangles, mode
// 2 counter-clockwise ones, and mode 0 neither.
TEST_F(BatchTest, CullModesDropOneWinding) {
  const float clockwise[3][2] = {{4, 4}, {60, 4}, {4, 60}};
  const float counterClockwise[3][2] = {{4, 4}, {4, 60}, {60, 4}};
  const struct {
    int32_t mode;
    bool clockwiseDrawn, counterClockwiseDrawn;
  } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}};
  for (const auto& c : cases) {
    CRenderStateManager::SetRenderState(RS_CULLMODE, c.mode);
    GR_Clear(Rgba(0, 0, 0, 255));
    DrawTriangle(16, clockwise, Rgba(255, 0, 0, 255));
    EXPECT_EQ(Pixel(16, 16)[0] == 255, c.clockwiseDrawn) << "mode " << c.mode;
    GR_Clear(Rgba(0, 0, 0, 255));
    DrawTriangle(16, counterClockwise, Rgba(255, 0, 0, 255));
    EXPECT_EQ(Pixel(16, 16)[0] == 255, c.counterClockwiseDrawn) << "mode " << c.mode;
  }
}

TEST_F(BatchTest, ColourMaskKeepsMaskedChannels) {
  // The clear comes before the mask is set, because GL's colour mask applies to clears as well as
  // to draws. The four different values show which channels were kept.
  GR_Clear(Rgba(10, 20, 30, 40));
  GR_D3D_SetBlendMode(0);
  // With blending off the source is written as it is, so the written channels must be exactly 200
  // instead of a mix weighted by the alpha of 200.
  CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  GR_D3D_SetColourWriteEnable(true, false, true, false);
  DrawTriangle(16, kBigTriangle, Rgba(200, 200, 200, 200));
  EXPECT_EQ(Pixel(16, 16), TPixel({200, 20, 200, 40}));
}

TEST_F(BatchTest, AlphaTestDropsAlphaAtOrBelowTheReference) {
  const struct {
    bool enabled;
    int32_t reference;
    // The triangle's alpha is 128: it passes only a reference below it, so 127 draws while 128 and
    // 129 do not. With the test off, even a reference of 200 drops nothing.
    bool drawn;
  } cases[] = {{true, 128, false}, {true, 127, true}, {true, 129, false}, {false, 200, true}};
  for (const auto& c : cases) {
    GR_Clear(Rgba(0, 0, 0, 255));
    GR_D3D_SetAlphaTestEnable(c.enabled);
    GR_D3D_SetAlphaTestRef(c.reference);
    for (int32_t kind : {16, 24}) {
      GR_Clear(Rgba(0, 0, 0, 255));
      DrawTriangle(kind, kBigTriangle, Rgba(255, 255, 255, 128));
      // Any red at all counts as drawn, since white at alpha 128 may be blended down to about half
      // over the black.
      EXPECT_EQ(Pixel(16, 16)[0] != 0, c.drawn) << "ref " << c.reference << " enabled " << c.enabled << " layout "
                                                << kind;
    }
  }
}

TEST_F(BatchTest, FogByViewDepth) {
  // 2D drawing lies 16000 in front of the eye.
  const uint32_t fogColour = Rgba(0, 0, 255, 255);
  const struct {
    int32_t start, end;
    // The fog share is (16000 - start) / (end - start), held between 0 and 1. For 0 to 32000 it is
    // 0.5, which mixes red and blue to 128 each; for 20000 to 30000 it is -0.4, held at 0, which
    // leaves pure red.
    TPixel expected;
  } cases[] = {
      {100, 100, {0, 0, 255, 255}},      // equal ends: a reciprocal range of 1, fully fogged
      {0, 32000, {128, 0, 128, 255}},    // half way
      {20000, 30000, {255, 0, 0, 255}},  // nearer than the start
  };
  for (const auto& c : cases) {
    GR_Clear(Rgba(0, 0, 0, 255));
    GR_D3D_SetFog(true, fogColour, c.start, c.end);
    DrawTriangle(24, kBigTriangle, Rgba(255, 0, 0, 255));
    ExpectNear(Pixel(16, 16), c.expected, "fog " + std::to_string(c.start) + ".." + std::to_string(c.end));
  }
  GR_D3D_SetFog(false, 0, 0, 1);
}

TEST_F(BatchTest, RequestsShareDrawsWhileTheirKeysMatch) {
  const uint8_t pixels[4] = {255, 255, 255, 255};
  // The two textures have identical pixels, so only their identity can keep requests apart.
  STexture* a = GLTexture_CreateFromRGBA(pixels, 1, 1);
  STexture* b = GLTexture_CreateFromRGBA(pixels, 1, 1);
  auto request = [](int32_t type, STexture* texture, int32_t count) {
    // Zeroed vertices make triangles without area; the test counts draws and looks at no pixels.
    std::memset(Batch_AllocVertices(type, texture, 24, count), 0, size_t(count) * 24);
  };
  const struct {
    const char* what;
    std::vector<std::pair<int32_t, STexture*>> requests;
    // A, B, A takes three draws because requests keep their order: the second A is not moved ahead
    // of B to join the first. Line strips and fans cannot simply be run together, as a line would
    // link the strips and a fan's triangles all share its first vertex. Triangle strips can, by
    // way of repeated vertices.
    int32_t draws;
  } cases[] = {
      {"one texture", {{PR_TRIANGLELIST, a}, {PR_TRIANGLELIST, a}}, 1},
      {"textures A, B, A", {{PR_TRIANGLELIST, a}, {PR_TRIANGLELIST, b}, {PR_TRIANGLELIST, a}}, 3},
      {"line strips", {{PR_LINESTRIP, a}, {PR_LINESTRIP, a}}, 2},
      {"fans", {{PR_TRIANGLEFAN, a}, {PR_TRIANGLEFAN, a}}, 2},
      {"triangle strips", {{PR_TRIANGLESTRIP, a}, {PR_TRIANGLESTRIP, a}}, 1},
  };
  for (const auto& c : cases) {
    CDrawCallCounter counter;
    for (const auto& [type, texture] : c.requests) request(type, texture, 3);
    EXPECT_EQ(counter.Count(), c.draws) << c.what;
  }
  GLTexture_Free(a);
  GLTexture_Free(b);
}

// The second strip must start at an even index, or its triangles would change winding. After four
// vertices a gap of two puts vertex 100 at index 6; after three, a gap of three puts it at index 6
// too.
TEST_F(BatchTest, StripsJoinWithRepeatedVertices) {
  const struct {
    int32_t first, second;
    std::vector<int32_t> order;  // the first strip's vertices 0.., the second's 100..
  } cases[] = {
      {4, 3, {0, 1, 2, 3, 3, 100, 100, 101, 102}},
      {3, 3, {0, 1, 2, 2, 100, 100, 100, 101, 102}},
  };
  for (const auto& c : cases) {
    // Empties the batch so that the pending data starts with this case's first strip.
    Batch_Flush();
    auto put = [](int32_t count, int32_t base) {
      auto* v = static_cast<SVertex16*>(Batch_AllocVertices(PR_TRIANGLESTRIP, nullptr, 16, count));
      // Only x matters here: it carries the vertex's number, which is read back below to check the
      // order.
      for (int32_t i = 0; i < count; ++i) v[i] = {float(base + i), 0, 0, 0};
    };
    put(c.first, 0);
    put(c.second, 100);
    // The gap is filled by the next strip request or the flush; ask for none to see it.
    Batch_AllocVertices(PR_TRIANGLESTRIP, nullptr, 16, 0);
    // There may be more than the nine vertices compared, since the empty request can add a gap of
    // its own after the second strip.
    ASSERT_GE(Batch_PendingVertices(), int32_t(c.order.size()));
    const auto* pending = reinterpret_cast<const SVertex16*>(Batch_PendingData());
    for (size_t i = 0; i < c.order.size(); ++i) EXPECT_EQ(pending[i].x, float(c.order[i])) << i;
    Batch_Reset();
  }
}

TEST_F(BatchTest, JoinedStripsDrawNothingBetweenThem) {
  auto quad = [](float x0, float x1) {
    auto* v = static_cast<SVertex16*>(Batch_AllocVertices(PR_TRIANGLESTRIP, nullptr, 16, 4));
    v[0] = {x0, 8, 0, Rgba(0, 255, 0, 255)};
    v[1] = {x1, 8, 0, Rgba(0, 255, 0, 255)};
    v[2] = {x0, 56, 0, Rgba(0, 255, 0, 255)};
    v[3] = {x1, 56, 0, Rgba(0, 255, 0, 255)};
  };
  auto triangle = [](float x0, float x1) {
    auto* v = static_cast<SVertex16*>(Batch_AllocVertices(PR_TRIANGLESTRIP, nullptr, 16, 3));
    v[0] = {x0, 8, 0, Rgba(0, 255, 0, 255)};
    v[1] = {x1, 8, 0, Rgba(0, 255, 0, 255)};
    v[2] = {x0, 56, 0, Rgba(0, 255, 0, 255)};
  };
  GR_D3D_SetCulling(true);  // a joined strip whose winding flipped would vanish
  CDrawCallCounter counter;
  triangle(2, 14);  // odd count: a gap of three
  quad(24, 34);
  quad(46, 60);
  EXPECT_EQ(counter.Count(), 1);
  const SImage image = ReadBack();
  // Row 12 is near the top, where the triangle is still wide: its slanted edge is at x = 13 there.
  for (int32_t x : {4, 28, 50}) EXPECT_EQ(image.At(x, 12)[1], 255) << x;
  // These columns lie in the gaps from 14 to 24 and from 34 to 46. A triangle bridging two shapes
  // would have to cross them, so they are checked over the full height.
  for (int32_t x : {18, 20, 40, 42}) {
    for (int32_t y = 0; y < kTargetHeight; ++y) ASSERT_EQ(image.At(x, y)[1], 0) << x << "," << y;
  }
}

TEST_F(BatchTest, StateChangeBetweenRequestsReachesOnlyTheSecond) {
  CDrawCallCounter counter;
  const float left[3][2] = {{2, 2}, {30, 2}, {2, 60}};
  const float right[3][2] = {{34, 2}, {62, 2}, {34, 60}};
  DrawTriangle(16, left, Rgba(255, 255, 255, 255));
  // The left triangle may still be waiting in the batch when the mask changes. It has to be drawn
  // with the state it was requested under, or it would lose its red as the right one does.
  GR_D3D_SetColourWriteEnable(false, true, true, true);
  DrawTriangle(16, right, Rgba(255, 255, 255, 255));
  EXPECT_EQ(counter.Count(), 2);
  EXPECT_EQ(Pixel(6, 6), TPixel({255, 255, 255, 255}));
  EXPECT_EQ(Pixel(38, 6), TPixel({0, 255, 255, 255}));
}

// What counts is the state when the next request arrives, not that a setter was called in between.
// The single draw relies on the test starting in blend mode 0, the mode it returns to.
TEST_F(BatchTest, UndoneStateChangeForcesNoDraw) {
  CDrawCallCounter counter;
  DrawTriangle(16, kBigTriangle, Rgba(255, 255, 255, 255));
  GR_D3D_SetBlendMode(1);
  GR_D3D_SetBlendMode(0);
  DrawTriangle(16, kBigTriangle, Rgba(255, 255, 255, 255));
  EXPECT_EQ(counter.Count(), 1);
}

// A layout of 52 bytes: position, colour, two four-float extras and one float.
int32_t WideFormat() {
  // The static makes the registration happen once per process, so each test that asks gets the
  // same id.
  static int32_t id = [] {
    auto* format = new SVertexFormat;
    uint32_t bit = 1;
    const int32_t elements[5][2] = {{VT_FLOAT3, USAGE_POSITION}, {VT_COLOUR, USAGE_COLOUR}, {VT_FLOAT4, 5},
                                    {VT_FLOAT4, 6}, {VT_FLOAT1, 7}};
    for (auto [type, usage] : elements) {
      VertexFormat_AddElement(format, type, usage, bit);
      // Each element has a bit of its own: 1, 2, 4, 8 and 16.
      bit <<= 1;
    }
    return VertexFormat_Register(format);
  }();
  return id;
}

// Mirrors the wide layout byte for byte, 12 + 4 + 36 = 52, because the tests copy arrays of it
// straight into the batch. The assertion below catches padding or a changed field.
struct SWideVertex {
  float x, y, z;
  uint32_t colour;
  float extra[9];
};
static_assert(sizeof(SWideVertex) == 52);

// Repeats one rectangle as two clockwise triangles for every six vertices, so all copies cover the
// same area. A count that is not a multiple of six ends in a partial rectangle.
std::vector<SWideVertex> Rectangles(int32_t count, float x0, float x1, uint32_t colour) {
  std::vector<SWideVertex> vertices(static_cast<size_t>(count));
  const float corners[6][2] = {{x0, 4}, {x1, 4}, {x0, 60}, {x1, 4}, {x1, 60}, {x0, 60}};
  for (int32_t i = 0; i < count; ++i) {
    vertices[size_t(i)] = {corners[i % 6][0], corners[i % 6][1], 0, colour, {}};
  }
  return vertices;
}

TEST_F(BatchTest, WideLayoutRequestsFlushBeforeOverflowingTheBuffer) {
  const int32_t format = WideFormat();
  ASSERT_EQ(Batch_Stride(format), 52);
  CDrawCallCounter counter;
  // 7998 vertices are 1333 whole rectangles and 415896 bytes. The two requests have the same type,
  // texture and format, so it is the lack of room for both that makes two draws. Both colours must
  // show, or one request was lost or overwritten.
  const auto left = Rectangles(7998, 4, 30, Rgba(255, 0, 0, 255));
  const auto right = Rectangles(7998, 34, 60, Rgba(0, 0, 255, 255));
  std::memcpy(Batch_AllocVertices(PR_TRIANGLELIST, nullptr, format, 7998), left.data(), left.size() * 52);
  std::memcpy(Batch_AllocVertices(PR_TRIANGLELIST, nullptr, format, 7998), right.data(), right.size() * 52);
  EXPECT_EQ(counter.Count(), 2);
  EXPECT_EQ(Pixel(10, 30), TPixel({255, 0, 0, 255}));
  EXPECT_EQ(Pixel(50, 30), TPixel({0, 0, 255, 255}));
}

TEST_F(BatchTest, RequestsLargerThanTheBufferAreCutByPrimitive) {
  const int32_t format = WideFormat();
  // With culling on, a strip cut so that a piece starts with the wrong winding would leave holes,
  // instead of drawing the same pixels from behind.
  GR_D3D_SetCulling(true);
  const int32_t n = 30000;  // past both the vertex limit and the buffer for 52-byte vertices
  const struct {
    int32_t type;
    const char* what;
  } cases[] = {{PR_TRIANGLELIST, "list"}, {PR_TRIANGLESTRIP, "strip"}, {PR_TRIANGLEFAN, "fan"}};
  for (const auto& c : cases) {
    GR_Clear(Rgba(0, 0, 0, 255));
    std::vector<SWideVertex> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      // Runs from 4 at the first vertex to 60 at the last, so the strip and the fan advance by a
      // tiny step per vertex and every cut falls somewhere inside the shape.
      const float t = 4 + 56.0f * float(i) / float(n - 1);
      if (c.type == PR_TRIANGLELIST) {
        v[size_t(i)] = Rectangles(6, 4, 60, 0)[size_t(i % 6)];
      } else if (c.type == PR_TRIANGLESTRIP) {  // a band across the target, clockwise throughout
        v[size_t(i)] = {t, (i % 2) ? 4.0f : 60.0f, 0, 0, {}};
      } else {  // a fan around the top-left corner sweeping along the bottom edge
        // The rim runs from about x = 62 down to 6 along y = 62, which keeps the winding
        // clockwise. Every piece of a cut fan needs the centre (2, 2) again, or its triangles
        // would spread from some rim vertex.
        v[size_t(i)] = i == 0 ? SWideVertex{2, 2, 0, 0, {}} : SWideVertex{64 - t + 2, 62, 0, 0, {}};
      }
      v[size_t(i)].colour = Rgba(0, 255, 0, 255);
    }
    Batch_AddVertices(c.type, nullptr, format, v.data(), n);
    const SImage image = ReadBack();
    int32_t holes = 0;
    for (int32_t y = 10; y < 54; ++y) {
      for (int32_t x = 10; x < 54; ++x) {
        // The fan's first edge runs from (2, 2) to about (62, 62), the diagonal x = y, so only
        // pixels below it are expected to be filled.
        if (c.type == PR_TRIANGLEFAN && x >= y) continue;  // outside the fan's sweep
        holes += image.At(x, y)[1] != 255;
      }
    }
    EXPECT_EQ(holes, 0) << c.what;
    // The same through the pointer form: taken aside, cut and drawn at the next batch call.
    GR_Clear(Rgba(0, 0, 0, 255));
    std::memcpy(Batch_AllocVertices(c.type, nullptr, format, n), v.data(), v.size() * 52);
    // (30, 50) lies below the diagonal, so it is inside all three shapes.
    EXPECT_EQ(Pixel(30, 50)[1], 255) << c.what;
  }
}

}  }  // namespace
