// Matrix builders against hand-computed elements, the device set's
// products, the world transforms and their stack, and the 2D depth.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "gl_harness.h"
#include "foundation/run_globals.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"

namespace { namespace VANTOR_UNITY_ID {

using MatrixTest = CRenderTest;

// One expected element of a 4 x 4 matrix. Points are row vectors multiplied from the left, so
// index is row * 4 + column and the translation sits in elements 12 to 14.
struct SElement {
  int index;
  float value;
};

// Every element not listed is 0.
void ExpectElements(const float* m, const std::vector<SElement>& elements, const char* what) {
  // Starting from zeros means that a stray value in an unlisted element fails too. The tolerance
  // is needed because the cosine of 90 degrees is not exactly 0 in floats.
  float expected[16] = {};
  for (const SElement& e : elements) expected[e.index] = e.value;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m[i], expected[i], 1e-5f) << what << " element " << i;
}

TEST(MatrixBuilders, Elements) {
  const float eye[3] = {0, 0, -10}, origin[3] = {0, 0, 0}, up[3] = {0, 1, 0};
  const float eyeSide[3] = {10, 0, 0};
  // The z rotation sends (1, 0) to (0, -1), while the axis builder sends it to (0, 1): the two
  // turn in opposite senses. The projections map the near plane to depth 0 and the far plane to 1;
  // with near 1 and far 101, z = 101 gives (1.01 * 101 - 1.01) / 101 = 1. Inputs that would divide
  // by zero, aspect 0 or near = far, give the identity.
  const struct {
    const char* what;
    std::function<void(float*)> build;
    std::vector<SElement> elements;
  } cases[] = {
      {"rotation z 90", [](float* m) { Matrix_BuildRotationZ(m, 90); }, {{1, -1}, {4, 1}, {10, 1}, {15, 1}}},
      {"rotation x 90", [](float* m) { Matrix_BuildRotationX(m, 90); }, {{0, 1}, {6, -1}, {9, 1}, {15, 1}}},
      {"rotation y 90", [](float* m) { Matrix_BuildRotationY(m, 90); }, {{2, 1}, {5, 1}, {8, -1}, {15, 1}}},
      {"rotation about z axis 90",
       [](float* m) {
         // An axis of length 5 gives the same elements as a unit axis would, so the builder
         // normalises it.
         float axis[3] = {0, 0, 5};
         Matrix_BuildRotationAxis(m, axis, 90);
       },
       {{1, 1}, {4, -1}, {10, 1}, {15, 1}}},
      {"orthographic 200 x 100", [](float* m) { Matrix_BuildOrtho(m, 200, 100, 1, 32000); },
       {{0, 0.01f}, {5, 0.02f}, {10, 1 / 31999.0f}, {14, 1 / -31999.0f}, {15, 1}}},
      {"perspective 2 x 4", [](float* m) { Matrix_BuildPerspective(m, 2, 4, 1, 101); },
       {{0, 1}, {5, 0.5f}, {10, 1.01f}, {11, 1}, {14, -1.01f}}},
      {"perspective 90 degrees, aspect 2", [](float* m) { Matrix_BuildPerspectiveFov(m, 1.5707964f, 2, 1, 11); },
       {{0, 0.5f}, {5, 1}, {10, 1.1f}, {11, 1}, {14, -1.1f}}},
      {"look at the origin from -z", [&](float* m) { Matrix_BuildLookAt(m, eye, origin, up); },
       {{0, 1}, {5, 1}, {10, 1}, {14, 10}, {15, 1}}},
      {"look at the origin from +x", [&](float* m) { Matrix_BuildLookAt(m, eyeSide, origin, up); },
       {{2, -1}, {5, 1}, {8, 1}, {14, 10}, {15, 1}}},
      {"perspective with aspect 0", [](float* m) { Matrix_BuildPerspectiveFov(m, 1, 0, 1, 10); },
       {{0, 1}, {5, 1}, {10, 1}, {15, 1}}},
      {"orthographic with near = far", [](float* m) { Matrix_BuildOrtho(m, 10, 10, 5, 5); },
       {{0, 1}, {5, 1}, {10, 1}, {15, 1}}},
      {"translate then scale (A first)",
       [](float* m) {
         // The left factor acts first: the shift of 10 is doubled to 20 in element 12. In the
         // other order it would stay 10.
         float a[16], b[16];
         Matrix_BuildTranslation(a, 10, 0, 0);
         Matrix_BuildScaling(b, 2, 2, 2);
         Matrix_Multiply(m, a, b);
       },
       {{0, 2}, {5, 2}, {10, 2}, {12, 20}, {15, 1}}},
  };
  for (const auto& c : cases) {
    float m[16];
    c.build(m);
    ExpectElements(m, c.elements, c.what);
  }
}

TEST(MatrixBuilders, InvertUndoesAndRefusesSingular) {
  float m[16], inverse[16], product[16], identity[16];
  Matrix_BuildRotationZ(m, 30);
  m[12] = 5, m[13] = -7;
  // Matrix_Invert works in place, so the original is kept for the product.
  std::copy(m, m + 16, inverse);
  ASSERT_TRUE(Matrix_Invert(inverse));
  Matrix_Multiply(product, m, inverse);
  Matrix_Identity(identity);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identity[i], 1e-5f) << i;
  // A matrix of zeros has no inverse; the call reports failure and leaves the elements as they
  // were.
  float singular[16] = {};
  EXPECT_FALSE(Matrix_Invert(singular));
  for (float f : singular) EXPECT_EQ(f, 0);
}

TEST_F(MatrixTest, ProjectionRecomputesOnlyTheLastProduct) {
  float world[16], view[16], projection[16], worldView[16];
  Matrix_BuildTranslation(world, 1, 2, 3);
  Matrix_BuildRotationZ(view, 90);
  Matrix_BuildScaling(projection, 2, 2, 2);
  GR_SetMatrices(world, view, projection);
  GR_GetMatrix(MATRIX_WORLD_VIEW, worldView);
  float expected[16];
  Matrix_Multiply(expected, world, view);
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(worldView[i], expected[i]) << i;
  // Storing into the world-view slot and then the projection shows which product is recomputed.
  float marker[16] = {};
  marker[0] = 42;
  GR_SetMatrix(MATRIX_WORLD_VIEW, marker);  // recomputed at once from world x view
  GR_GetMatrix(MATRIX_WORLD_VIEW, worldView);
  EXPECT_FLOAT_EQ(worldView[0], expected[0]);
  // Writing the array directly skips the recomputation that GR_SetMatrix does. The projection
  // scales by 2, so 42 * 2 = 84 in the last product proves that it was built from the stored
  // world-view and not from world x view again.
  std::copy(marker, marker + 16, GR_Matrices[MATRIX_WORLD_VIEW]);
  GR_SetMatrix(MATRIX_PROJECTION, projection);
  EXPECT_EQ(GR_Matrices[MATRIX_WORLD_VIEW][0], 42) << "a projection leaves world-view alone";
  EXPECT_EQ(GR_Matrices[MATRIX_WORLD_VIEW_PROJECTION][0], 84);
}

TEST_F(MatrixTest, AddedTransformsApplyAfterTheWorld) {
  // The turn takes (1, 0) to (0, -1) and the shift then gives (10, -1). Applied the other way
  // round, (11, 0) would turn to (0, -11).
  GR_D3D_TransformSetRotationZ(90);
  GR_D3D_TransformAddTranslation(10, 0, 0);
  float x = 1, y = 0, z = 0;
  GR_D3D_TransformVertex(&x, &y, &z);
  EXPECT_NEAR(x, 10, 1e-5f);
  EXPECT_NEAR(y, -1, 1e-5f);
  EXPECT_NEAR(z, 0, 1e-5f);
  GR_D3D_TransformSetRotationAxis(0, 0, 1, 90);  // the same turn as the z rotation
  // GR_D3D_TransformVertex writes its result over the inputs, so the point has to be set again.
  x = 1, y = 0, z = 0;
  GR_D3D_TransformVertex(&x, &y, &z);
  EXPECT_NEAR(x, 0, 1e-5f);
  EXPECT_NEAR(y, -1, 1e-5f);
}

TEST_F(MatrixTest, TransformStackHoldsFiftyOne) {
  GR_D3D_TransformStackClear();
  // Each level gets its own x translation, so the pops below can show that levels come back last
  // in, first out, starting with kTransformStackSize - 1.
  for (int32_t i = 0; i < kTransformStackSize; ++i) {
    GR_D3D_TransformSetTranslation(float(i), 0, 0);
    ASSERT_EQ(GR_D3D_TransformStackPush(), 1) << i;
  }
  // A push onto a full stack returns 0, and the pops that follow show that it disturbed no stored
  // level.
  EXPECT_EQ(GR_D3D_TransformStackPush(), 0);
  for (int32_t i = kTransformStackSize - 1; i >= 0; --i) {
    ASSERT_EQ(GR_D3D_TransformStackPop(), 1);
    EXPECT_EQ(GR_Matrices[MATRIX_WORLD][12], float(i));
  }
  // The last successful pop left 0 in element 12, so 7 tells an untouched world from a restored
  // one.
  GR_D3D_TransformSetTranslation(7, 0, 0);
  EXPECT_EQ(GR_D3D_TransformStackPop(), 0);
  EXPECT_EQ(GR_Matrices[MATRIX_WORLD][12], 7) << "a failed pop leaves the world alone";
  EXPECT_TRUE(GR_D3D_TransformStackEmpty());
}

TEST_F(MatrixTest, DepthOfTwoDimensionalDrawing) {
  // Run_Version2 is a global shared with other tests, so it is saved here and put back at the end.
  const bool version2 = Run_Version2;
  Run_Version2 = false;
  // Outside 3D mode, with Run_Version2 off, the requested depth is dropped and 0 is kept. In 3D
  // mode it is clamped to -16000..16000, and NaN lands on the lower end.
  GR_SetDepth(20000);
  EXPECT_EQ(GR_Depth, 0);
  GR_D3D_Set3DMode(true);
  GR_SetDepth(20000);
  EXPECT_EQ(GR_Depth, 16000);
  GR_SetDepth(NAN);
  EXPECT_EQ(GR_Depth, -16000);
  GR_D3D_Set3DMode(false);
  Run_Version2 = version2;
}

TEST_F(MatrixTest, TwoDimensionalViewLooksFromSixteenThousandAway) {
  GR_D3D_SetView2D(0, 0, 64, 64, 0);
  // The point (32, 32, 0) is the centre of the view, 16000 in front of the eye.
  const float* v = GR_Matrices[MATRIX_VIEW];
  // This is the point times the view matrix written out for x and then z; its own z is 0, so the
  // third row drops out.
  EXPECT_FLOAT_EQ(32 * v[0] + 32 * v[4] + v[12], 0);
  EXPECT_FLOAT_EQ(32 * v[2] + 32 * v[6] + v[14], 16000);
  EXPECT_LT(GR_Matrices[MATRIX_PROJECTION][5], 0) << "the window flips y";
}

}  }  // namespace
