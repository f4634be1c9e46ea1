// The script-side matrix tools: the transform matrix of matrix_build, the
// script matrix stack (separate from the device matrices and from the world
// transform stack) and the view frustum with its sphere test. Matrices follow
// matrices.h. Main thread only.
#pragma once

#include <cstdint>

// Rotation about y, then x, then z, then the scaling, with the translation
// placed in elements 12..14. Angles in degrees.
void Matrix_BuildTransform(float* out, float x, float y, float z, float xrot, float yrot, float zrot, float xscale,
                           float yscale, float zscale);
// (x, y, z) through m, without the w column and without division.
void Matrix_TransformVertex(const float* m, float& x, float& y, float& z);

// 51 entries: entry 0 is the base, so at most 50 pushes.
constexpr int32_t kMatrixStackSize = 51;
struct SMatrixStack {
  float entries[kMatrixStackSize][16];
  int32_t top = 0;
};
extern SMatrixStack MatrixStack;
// Top 0, entry 0 the identity.
void MatrixStack_Clear();
// False when full (the top is already the last entry).
bool MatrixStack_Raise();
// Lowers the top; a pop while already at the base resets it to the identity.
void MatrixStack_Pop();
float* MatrixStack_Top();

// Left, right, top, bottom, near, far: (a, b, c, d) with (a, b, c) of unit
// length and d as extracted.
extern float FrustumPlanes[6][4];
// Back to the planes of no build, which pass every sphere.
void Frustum_Reset();
// From view x projection.
void Frustum_Build(const float* view, const float* projection);
bool Frustum_TestSphere(float x, float y, float z, float radius);
