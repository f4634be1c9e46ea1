/*
 * Builds transform matrices, applies them to points, keeps the script matrix stack and tests
 * spheres against six frustum planes. The stack and the planes are globals that a static object
 * fills at start-up. Raising the stack moves only the index, so the caller must then write the new
 * entry through MatrixStack_Top. Frustum_TestSphere reads whatever planes the last build or reset
 * left.
 */
#include "rendering/matrix_stack.h"

#include <cmath>

#include "rendering/matrices.h"

SMatrixStack MatrixStack;
float FrustumPlanes[6][4];

namespace {
// Defined after the two globals it fills, as objects in one file are initialised in order of
// definition. Without it, entry 0 would be all zeros instead of the identity.
struct SStartUp {
  SStartUp() {
    MatrixStack_Clear();
    Frustum_Reset();
  }
} StartUp;
}  // namespace

void Matrix_BuildTransform(float* m, float x, float y, float z, float xrot, float yrot, float zrot, float xs, float ys,
                           float zs) {
  const float ax = xrot * kDegToRad, ay = yrot * kDegToRad, az = zrot * kDegToRad;
  const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az),
              cz = std::cos(az);
  // Each scale multiplies a whole column, which for row vectors means scaling after rotation. With
  // zrot 90, xs 2, the other scales 1 and all else 0, the point (0, 1, 0) goes to (2, 0, 0).
  m[0] = (cz * cy + sz * sx * sy) * xs;
  m[1] = (cz * sx * sy - sz * cy) * ys;
  m[2] = cx * sy * zs;
  m[3] = 0;
  m[4] = cx * sz * xs;
  m[5] = cx * cz * ys;
  m[6] = -sx * zs;
  m[7] = 0;
  m[8] = (sz * sx * cy - cz * sy) * xs;
  m[9] = (sz * sy + cz * sx * cy) * ys;
  m[10] = cx * cy * zs;
  m[11] = 0;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  m[15] = 1;
}

void Matrix_TransformVertex(const float* m, float& x, float& y, float& z) {
  // The sums go to locals because x, y and z are references that all three lines still read.
  const float ox = std::fma(m[8], z, std::fma(m[4], y, m[0] * x)) + m[12];
  const float oy = std::fma(m[9], z, std::fma(m[5], y, m[1] * x)) + m[13];
  const float oz = std::fma(m[10], z, std::fma(m[6], y, m[2] * x)) + m[14];
  x = ox;
  y = oy;
  z = oz;
}

void MatrixStack_Clear() {
  MatrixStack.top = 0;
  Matrix_Identity(MatrixStack.entries[0]);
}

bool MatrixStack_Raise() {
  if (MatrixStack.top >= kMatrixStackSize - 1) return false;
  ++MatrixStack.top;
  return true;
}

void MatrixStack_Pop() {
  if (MatrixStack.top > 0) {
    --MatrixStack.top;
    return;
  }
  Matrix_Identity(MatrixStack.entries[0]);
}

float* MatrixStack_Top() { return MatrixStack.entries[MatrixStack.top]; }

void Frustum_Reset() {
  for (auto& plane : FrustumPlanes) {
    plane[0] = plane[1] = plane[2] = -99999.0f;
    plane[3] = 0;
  }
}

void Frustum_Build(const float* view, const float* projection) {
  float m[16];
  Matrix_Multiply(m, view, projection);
  // Columns of m: (m[c], m[4 + c], m[8 + c], m[12 + c]).
  auto set = [&](int32_t plane, int32_t col, float sign) {
    // Inside the view -w <= x <= w, so w + x and w - x are both non-negative there; column 3 plus
    // or minus a column gives those planes.
    for (int32_t r = 0; r < 4; ++r) FrustumPlanes[plane][r] = m[r * 4 + 3] + sign * m[r * 4 + col];
  };
  set(0, 0, 1);   // left
  set(1, 0, -1);  // right
  set(2, 1, -1);  // top
  set(3, 1, 1);   // bottom
  // Projected z starts at 0, not at -w, so the near plane is column 2 alone.
  for (int32_t r = 0; r < 4; ++r) FrustumPlanes[4][r] = m[r * 4 + 2];  // near
  set(5, 2, -1);  // far
  for (auto& plane : FrustumPlanes) {
    const float length = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
    plane[0] /= length;
    plane[1] /= length;
    plane[2] /= length;
  }
}

bool Frustum_TestSphere(float x, float y, float z, float radius) {
  for (const auto& p : FrustumPlanes) {
    // The first negative sum rejects the sphere; a sum of exactly 0 passes.
    if (p[2] * z + (p[1] * y + (p[0] * x + radius)) + p[3] < 0) return false;
  }
  return true;
}
