// Vector sprites drawn into the offscreen target: the vertices one shape
// puts into the batch (colours through the draw colour and the colour
// transform, the fringe's two triangles an edge only with anti-aliasing),
// meshes too large to draw, clip masks through the stencil in pixels, the
// shapes scripts place one by one with their own masks, and the look of an
// anti-aliased edge at each level against reference pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "drawing/display_functions.h"
#include "drawing/sprite.h"
#include "drawing/vector_data.h"
#include "gl_harness.h"
#include "rendering/batch.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"
#include "vector_writer.h"

namespace { namespace VANTOR_UNITY_ID {

using Bytes = std::vector<uint8_t>;

// A regular polygon of n corners around (cx, cy) in pixels: a fan of n - 2
// triangles and n fringe edges.
SVectorWriterItem Polygon(int32_t id, int n, float cx, float cy, float radius, uint32_t colour) {
  SVectorWriterItem item = VectorWriter_Rectangle(id, 0, 0, 1, 1, colour);
  SVectorWriterMesh& mesh = item.subShapes[0].meshes[0];
  mesh.points.clear(), mesh.triangles.clear(), mesh.edges.clear(), mesh.fringeVectors.clear();
  for (int i = 0; i < n; ++i) {
    const float a = float(i) * 6.2831853f / float(n);
    mesh.points.push_back((cx + radius * std::cos(a)) * 20);
    mesh.points.push_back((cy + radius * std::sin(a)) * 20);
    mesh.fringeVectors.push_back(std::cos(a));
    mesh.fringeVectors.push_back(std::sin(a));
    mesh.edges.push_back(uint32_t(i));
    mesh.edges.push_back(uint32_t((i + 1) % n));
    if (i >= 2) mesh.triangles.insert(mesh.triangles.end(), {0u, uint32_t(i - 1), uint32_t(i)});
  }
  mesh.fringeEdges = mesh.edges;
  return item;
}

class VectorRenderTest : public CRenderTest {
 protected:
  void TearDown() override {
    Display_VectorAntialias = false;
    Display_VectorAntialiasLevel = 1.0f;
    CRenderTest::TearDown();
  }
  static void Load(CSprite& sprite, const SVectorWriterSprite& data) {
    const Bytes bytes = VectorWriter_Write(data);
    ASSERT_TRUE(sprite.LoadSWF(bytes.data(), bytes.size(), 0, 0));
  }
  static bool Lit(const TPixel& p) { return p[0] || p[1] || p[2]; }
};

// The solid fill through draw alpha 128: (255, 0, 0, 255) becomes
// (254, 0, 0, 127) inside and fades to alpha 0 at the fringe; ten fringe
// edges add twenty triangles, only with anti-aliasing on.
TEST_F(VectorRenderTest, SolidColourAndFringeTriangles) {
  CSprite sprite;
  Load(sprite, VectorWriter_Sprite({Polygon(1, 10, 30, 30, 10, 0xFF0000FFu)}, 64, 64));
  for (bool aa : {false, true}) {
    Display_VectorAntialias = aa;
    Batch_Flush();
    sprite.DrawSWF(0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 0.502f);
    const int32_t vertices = Batch_PendingVertices();
    EXPECT_EQ(vertices, (aa ? 8 + 20 : 8) * 3) << aa;
    const SVertex16* v = reinterpret_cast<const SVertex16*>(Batch_PendingData());
    EXPECT_EQ(v[0].colour, Rgba(254, 0, 0, 127)) << aa;
    if (aa) {
      EXPECT_EQ(v[2].colour, Rgba(254, 0, 0, 0)) << "the outer fringe point";
    }
    Batch_Flush();
  }
}

// A mesh of more points than the renderer transforms draws nothing.
TEST_F(VectorRenderTest, MeshWithTooManyPointsIsSkipped) {
  SVectorWriterItem big = VectorWriter_Rectangle(1, 0, 0, 10, 10, 0xFFFFFFFFu);
  SVectorWriterMesh& mesh = big.subShapes[0].meshes[0];
  mesh.points.resize(70000 * 2, 0.0f);
  mesh.fringeVectors.clear(), mesh.fringeEdges.clear();
  CSprite sprite;
  Load(sprite, VectorWriter_Sprite({big, VectorWriter_Rectangle(2, 0, 0, 4, 4, 0xFFFFFFFFu)}, 10, 10));
  Batch_Flush();
  testing::internal::CaptureStdout();
  sprite.DrawSWF(0, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(Batch_PendingVertices(), 6) << "only the small rectangle";
  EXPECT_NE(out.find("SWF subshape has too many verts!!"), std::string::npos) << out;
  Batch_Flush();
}

// A frame whose first instance is a mask up to depth 3: the green square
// of depth 2 shows only inside it, the mask itself writes no colour, and
// the blue square of depth 4 removes the mask first. Frame -1 is the last.
TEST_F(VectorRenderTest, ClipDepthMasksThroughTheStencil) {
  SVectorWriterSprite data = VectorWriter_Sprite(
      {VectorWriter_Rectangle(1, 10, 10, 20, 20, 0xFFFFFFFFu), VectorWriter_Rectangle(2, 0, 0, 64, 64, 0xFF00FF00u),
       VectorWriter_Rectangle(3, 0, 0, 8, 8, 0xFFFF0000u)},
      64, 64);
  data.frames[0].instances[0].clipDepth = 3;
  data.frames[0].instances[2].depth = 4;
  data.frames.insert(data.frames.begin(), SVectorWriterFrame{});
  CSprite sprite;
  Load(sprite, data);
  const int32_t stencilBefore = CRenderStateManager::GetRenderState(RS_STENCILENABLE);
  const int32_t colourMask = CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE);
  sprite.DrawSWF(-1, 0xFFFFFF, 0, 0, 0, 0, 1, 1, 0, 1);
  const SImage image = ReadBack();
  auto at = [&](int x, int y) {
    const uint8_t* p = image.At(x, y);
    return TPixel{p[0], p[1], p[2], p[3]};
  };
  // White through the draw colour is 254 of 255, blended over black.
  const TPixel green = PixelOf(Rgba(0, 253, 0, 254)), blue = PixelOf(Rgba(0, 0, 253, 254));
  const TPixel black = PixelOf(Rgba(0, 0, 0, 255));
  EXPECT_EQ(at(20, 20), green) << "inside the mask";
  EXPECT_EQ(at(35, 35), black) << "outside the mask";
  EXPECT_EQ(at(12, 5), black) << "outside the mask";
  EXPECT_EQ(at(4, 4), blue) << "after the mask ended";
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_STENCILENABLE), stencilBefore);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE), colourMask);
}

// draw_shape's own masks: a mask of clip depth 3 keeps the shapes of depth
// 1..3 inside it across calls; one of depth 4 removes it first; the end
// call restores what the begin call saw, and a second end does no harm.
TEST_F(VectorRenderTest, ScriptShapesKeepTheirMasksAcrossCalls) {
  CSprite sprite;
  Load(sprite, VectorWriter_Sprite({VectorWriter_Rectangle(1, 0, 0, 20, 20, 0xFFFFFFFFu),
                                    VectorWriter_Rectangle(2, 0, 0, 64, 64, 0xFFFFFFFFu)},
                                   64, 64));
  const int32_t colourMask = CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE);
  sprite.DrawShape(-1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  sprite.DrawShape(1, 1, 3, 0xFFFFFF, 0, 10, 10, 1, 1, 0, 1);    // the mask, 10..30
  sprite.DrawShape(2, 2, 0, 0x00FF00, 0, 0, 0, 1, 1, 0, 1);      // green, clipped
  sprite.DrawShape(1, 4, 0, 0xFF0000, 0, 40, 40, 0.25f, 0.25f, 0, 1);  // blue 40..45, unmasked
  sprite.DrawShape(-2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  sprite.DrawShape(-2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1);
  const SImage image = ReadBack();
  auto lit = [&](int x, int y) { return Lit(TPixel{image.At(x, y)[0], image.At(x, y)[1], image.At(x, y)[2], 0}); };
  EXPECT_TRUE(lit(20, 20));
  EXPECT_GT(image.At(20, 20)[1], 250) << "green through the multiply of 255";
  EXPECT_FALSE(lit(5, 5));
  EXPECT_FALSE(lit(35, 20));
  EXPECT_TRUE(lit(42, 42));
  EXPECT_GT(image.At(42, 42)[2], 250);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_STENCILENABLE), 0);
  EXPECT_EQ(CRenderStateManager::GetRenderState(RS_COLORWRITEENABLE), colourMask);
  // A bitmap sprite draws no shape.
  CSprite bitmap;
  Batch_Flush();
  bitmap.DrawShape(1, 1, 0, 0xFFFFFF, 0, 0, 0, 1, 1, 0, 1);
  EXPECT_EQ(Batch_PendingVertices(), 0);
}

// A square turned by 30 degrees at each anti-aliasing level.
TEST_F(VectorRenderTest, AntiAliasedEdgesMatchTheirReferences) {
  CSprite sprite;
  Load(sprite, VectorWriter_Sprite({VectorWriter_Rectangle(1, -14, -14, 28, 28, 0xFFFFFFFFu)}, 28, 28));
  struct Case {
    const char* name;
    bool aa;
    float level;
  };
  for (const Case& c : {Case{"vector_square_aa_off", false, 1}, Case{"vector_square_aa_full", true, 1},
                        Case{"vector_square_aa_half", true, 0.5f}}) {
    GR_D3D_Clear(Rgba(0, 0, 0, 255), 0, 3, 1.0f);
    Display_VectorAntialias = c.aa;
    Display_VectorAntialiasLevel = c.level;
    sprite.DrawSWF(0, 0xFFFFFF, 0, 0, 32, 32, 1, 1, 30, 1);
    ExpectMatchesReference(ReadBack(), c.name, 2, 8);
  }
}

}  }  // namespace
