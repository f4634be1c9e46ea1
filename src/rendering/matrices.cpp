/*
 * Holds the world, view and projection matrices with their products, builds new ones, and clears
 * the render target. Matrices are stored by rows and multiply row vectors: translation sits in
 * elements 12 to 14, and in Matrix_Multiply(out, a, b) a takes effect before b. The transform and
 * projection calls build a matrix locally and hand it to GR_SetMatrix, which draws the queued
 * batch under the old matrices, stores the new one, refreshes the products and uploads them.
 */
#include "rendering/matrices.h"

#include <cmath>
#include <cstring>

#include "foundation/run_globals.h"
#include "host/gl_calls.h"
#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/lights.h"
#include "rendering/render_state.h"
#include "rendering/render_target.h"
#include "rendering/shader_program.h"

// The world-view and world-view-projection entries are derived from the other three, so a direct
// write to one of those leaves them stale until RecomputeProducts runs.
float GR_Matrices[MATRIX_COUNT][16];
// Goes up with each recomputation of the products, so a remembered value tells whether they have
// been refreshed since.
int64_t GR_MatrixGeneration = 0;
bool GR_3DMode = false;
float GR_Depth = 0;
// Set by the orthographic projection call and cleared by the two perspective ones; GR_SetMatrix
// alone leaves it as it was.
bool GR_Plain2DProjection = false;
bool GR_ClearByDrawing = false;

namespace {

float TransformStack[kTransformStackSize][16];
// Index of the newest entry, with -1 for an empty stack.
int32_t TransformTop = -1;

// The vector must have a length: for (0, 0, 0) the scale is infinite and the components become
// NaN.
void Normalise(float* v) {
  float scale = 1.0f / std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  v[0] *= scale;
  v[1] *= scale;
  v[2] *= scale;
}

// The output must not be one of the inputs, because out[0] is written before a[0] and b[0] are
// read.
void Cross(float* out, const float* a, const float* b) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A projection change passes false, since world times view does not depend on it. The second
// product uses the first, so the order matters.
void RecomputeProducts(bool worldOrView) {
  ++GR_MatrixGeneration;
  if (worldOrView) Matrix_Multiply(GR_Matrices[MATRIX_WORLD_VIEW], GR_Matrices[MATRIX_WORLD], GR_Matrices[MATRIX_VIEW]);
  Matrix_Multiply(GR_Matrices[MATRIX_WORLD_VIEW_PROJECTION], GR_Matrices[MATRIX_WORLD_VIEW],
                  GR_Matrices[MATRIX_PROJECTION]);
}

void SetWorld(const float* m) {
  GR_SetMatrix(MATRIX_WORLD, m);
  GR_MarkViewBoundsDirty();
}

// Multiplying on the right makes the new transform act after those already in the world matrix.
// After adding a translation of 10 and then a scaling of 2, the origin ends up at 20.
void AddToWorld(const float* m) {
  float world[16];
  Matrix_Multiply(world, GR_Matrices[MATRIX_WORLD], m);
  SetWorld(world);
}

// The eye sits straight above or below the target on the z = 0 plane, so eyeZ must not be 0. The
// angle turns only the up vector: 0 gives (0, 1, 0) and 90 gives (-1, 0, 0).
void ViewFromArea(float x, float y, float w, float eyeZ, float angle) {
  const float eye[3] = {x, y, eyeZ}, target[3] = {x, y, 0};
  const float up[3] = {std::sin(-angle * kDegToRad), std::cos(-angle * kDegToRad), 0};
  float view[16];
  Matrix_BuildLookAt(view, eye, target, up);
  GR_SetMatrix(MATRIX_VIEW, view);
  GR_MarkViewBoundsDirty();
}

}  // namespace

void Matrix_Identity(float* out) {
  std::memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1;
}

// The output must not overlap an input, as elements are stored while both inputs are still being
// read.
void Matrix_Multiply(float* out, const float* a, const float* b) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      out[r * 4 + c] = a[r * 4] * b[c] + a[r * 4 + 1] * b[4 + c] + a[r * 4 + 2] * b[8 + c] + a[r * 4 + 3] * b[12 + c];
    }
  }
}

// Builds a left-handed view: z points from eye to target, x is up cross z, and y is z cross x. The
// last row moves the eye to the origin. Eye and target must differ and up must not be parallel to
// the view direction, or a zero-length axis turns the matrix into NaN.
void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up) {
  float u[3] = {up[0], up[1], up[2]};
  Normalise(u);
  float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
  Normalise(z);
  float x[3], y[3];
  Cross(x, u, z);
  Normalise(x);
  Cross(y, z, x);
  Normalise(y);
  const float m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                       -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
  std::memcpy(out, m, sizeof m);
}

// At 90 degrees this takes (0, 1, 0) to (0, 0, -1).
void Matrix_BuildRotationX(float* out, float degrees) {
  const float s = std::sin(degrees * kDegToRad), c = std::cos(degrees * kDegToRad);
  Matrix_Identity(out);
  out[5] = c;
  out[6] = -s;
  out[9] = s;
  out[10] = c;
}

// At 90 degrees this takes (1, 0, 0) to (0, 0, 1).
void Matrix_BuildRotationY(float* out, float degrees) {
  const float s = std::sin(degrees * kDegToRad), c = std::cos(degrees * kDegToRad);
  Matrix_Identity(out);
  out[0] = c;
  out[2] = s;
  out[8] = -s;
  out[10] = c;
}

// At 90 degrees this takes (1, 0, 0) to (0, -1, 0).
void Matrix_BuildRotationZ(float* out, float degrees) {
  const float s = std::sin(degrees * kDegToRad), c = std::cos(degrees * kDegToRad);
  Matrix_Identity(out);
  out[0] = c;
  out[1] = -s;
  out[4] = s;
  out[5] = c;
}

// Turns the opposite way to the three single-axis builders: 90 degrees about z takes (1, 0, 0) to
// (0, 1, 0). The axis is normalised in the caller's own array and must not have zero length.
void Matrix_BuildRotationAxis(float* out, float* axis, float degrees) {
  Normalise(axis);
  const float x = axis[0], y = axis[1], z = axis[2];
  const float s = std::sin(degrees * kDegToRad), c = std::cos(degrees * kDegToRad), t = 1 - c;
  Matrix_Identity(out);
  out[0] = x * x * t + c;
  out[1] = x * y * t + z * s;
  out[2] = x * z * t - y * s;
  out[4] = x * y * t - z * s;
  out[5] = y * y * t + c;
  out[6] = y * z * t + x * s;
  out[8] = x * z * t + y * s;
  out[9] = y * z * t - x * s;
  out[10] = z * z * t + c;
}

// The field of view is vertical and in radians. Depth runs from 0 at n to 1 at f after the
// division by w, which is the view z: with n 1 and f 3, z = 3 gives (9 - 3) / 2 = 3, divided by 3.
// Values that would divide by zero leave the identity.
void Matrix_BuildPerspectiveFov(float* out, float fov, float aspect, float n, float f) {
  Matrix_Identity(out);
  if (fov == 0 || aspect == 0 || n == f) return;
  const float k = 1.0f / std::tan(fov / 2);
  out[0] = k / aspect;
  out[5] = k;
  out[10] = f / (f - n);
  out[11] = 1;
  out[14] = -n * f / (f - n);
  out[15] = 0;
}

// Here w and h are the size of the visible area at the near plane: x = w / 2 at z = n comes out as
// n, and after the division by w as 1.
void Matrix_BuildPerspective(float* out, float w, float h, float n, float f) {
  Matrix_Identity(out);
  if (w == 0 || h == 0 || n == f) return;
  out[0] = 2 * n / w;
  out[5] = 2 * n / h;
  out[10] = f / (f - n);
  out[11] = 1;
  out[14] = -n * f / (f - n);
  out[15] = 0;
}

// Maps z from n to f onto 0 to 1 with w left at 1, so size does not change with distance.
void Matrix_BuildOrtho(float* out, float w, float h, float n, float f) {
  Matrix_Identity(out);
  if (w == 0 || h == 0 || n == f) return;
  out[0] = 2 / w;
  out[5] = 2 / h;
  out[10] = 1 / (f - n);
  out[14] = n / (n - f);
}

void Matrix_BuildTranslation(float* out, float x, float y, float z) {
  Matrix_Identity(out);
  out[12] = x;
  out[13] = y;
  out[14] = z;
}

void Matrix_BuildScaling(float* out, float x, float y, float z) {
  Matrix_Identity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

// Inverts through cofactors gathered in a separate array, because each of them needs the original
// elements. A determinant of exactly 0 returns false with m untouched.
bool Matrix_Invert(float* m) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expands along the first row, reusing the cofactors already found in inv.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0) return false;
  for (int i = 0; i < 16; ++i) m[i] = inv[i] / det;
  return true;
}

void GR_GetMatrix(int32_t index, float* out) { std::memcpy(out, GR_Matrices[index], 16 * sizeof(float)); }

void GR_SetMatrix(int32_t index, const float* matrix) {
  // Without a usable device the call is dropped and the stored matrix stays as it was.
  if (!GR_DeviceUsable()) return;
  // Queued vertices belong to the old matrices, so they have to be drawn before the copy.
  Batch_Flush();
  std::memcpy(GR_Matrices[index], matrix, 16 * sizeof(float));
  if (index == MATRIX_PROJECTION) {
    RecomputeProducts(false);
    // The projections built below can turn the y axis over, which reverses triangle winding, so
    // the cull mode is applied again although its value has not changed.
    RenderState_ApplyGL(RS_CULLMODE, CRenderStateManager::GetRenderState(RS_CULLMODE));
  } else {
    RecomputeProducts(true);
    if (index == MATRIX_VIEW || index == MATRIX_WORLD) Transform_OnViewChanged();
  }
  ShaderProgram_UploadMatrices();
}

// A null pointer keeps that matrix. Setting several together costs one flush, one recomputation
// and one upload instead of one for each.
void GR_SetMatrices(const float* world, const float* view, const float* projection) {
  if (!GR_DeviceUsable()) return;
  Batch_Flush();
  if (view) std::memcpy(GR_Matrices[MATRIX_VIEW], view, 16 * sizeof(float));
  if (projection) std::memcpy(GR_Matrices[MATRIX_PROJECTION], projection, 16 * sizeof(float));
  if (world) std::memcpy(GR_Matrices[MATRIX_WORLD], world, 16 * sizeof(float));
  RecomputeProducts(world || view);
  if (world || view) Transform_OnViewChanged();
  if (projection) RenderState_ApplyGL(RS_CULLMODE, CRenderStateManager::GetRenderState(RS_CULLMODE));
  ShaderProgram_UploadMatrices();
}

int32_t GR_D3D_Set3DMode(bool on) {
  if (on != GR_3DMode) {
    // What is queued was meant for the old mode and must be drawn before the mode, perspective and
    // hidden settings change.
    Batch_Flush();
    GR_3DMode = on;
    GR_D3D_SetPerspective(on);
    GR_D3D_SetHidden(CRenderStateManager::HiddenFlag());
  }
  return 1;
}

void GR_SetDepth(float z) {
  if (GR_3DMode || Run_Version2) {
    // NaN needs its own test because it fails both range comparisons and would otherwise be
    // stored.
    GR_Depth = std::isnan(z) ? -16000.0f : z < -16000 ? -16000.0f : z > 16000 ? 16000.0f : z;
  } else {
    GR_Depth = 0;
  }
}

void GR_D3D_SetProjectionLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                                float uz) {
  const float eye[3] = {fx, fy, fz}, target[3] = {tx, ty, tz}, up[3] = {ux, uy, uz};
  float view[16];
  Matrix_BuildLookAt(view, eye, target, up);
  GR_SetMatrix(MATRIX_VIEW, view);
  GR_MarkViewBoundsDirty();
}

void GR_D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                             float angle, float aspect, float zNear, float zFar) {
  GR_D3D_SetProjectionLookAt(fx, fy, fz, tx, ty, tz, ux, uy, uz);
  const float ysign = float(RenderTarget_VerticalSign);
  float projection[16];
  // The sign goes into both the angle and the aspect. With -1 the two cancel in the x scale, and
  // only the y scale turns negative, which flips the picture vertically.
  Matrix_BuildPerspectiveFov(projection, angle * kDegToRad * ysign, ysign * aspect, zNear, zFar);
  GR_SetMatrix(MATRIX_PROJECTION, projection);
  GR_MarkViewBoundsDirty();
  GR_Plain2DProjection = false;
  GraphicsDevice.viewIsOrtho = false;
  GraphicsDevice.viewNear = zNear;
  GraphicsDevice.viewFar = zFar;
}

void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
  // The view is centred on the area: for (0, 0, 640, 480) the eye stands at (320, 240), and x = 0
  // lands on -320 * 2 / 640 = -1. World z 0 lies 16000 from the eye, about the middle of the 1 to
  // 32000 depth range.
  ViewFromArea(x + w / 2, y + h / 2, w, -16000.0f, angle);
  float projection[16];
  Matrix_BuildOrtho(projection, w, -(float(RenderTarget_VerticalSign) * h), 1, 32000);
  GR_SetMatrix(MATRIX_PROJECTION, projection);
  GR_MarkViewBoundsDirty();
  GR_Plain2DProjection = true;
  GraphicsDevice.viewIsOrtho = true;
  GraphicsDevice.viewNear = 1;
  GraphicsDevice.viewFar = 32000;
}

void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
  // The eye is w away from the z = 0 plane and the visible width is 1 at distance 1, so at z = 0
  // exactly w by h units are in view. A w of 0 is not allowed: it puts the eye on its target and
  // divides by zero.
  ViewFromArea(x + w / 2, y + h / 2, w, -w, angle);
  float projection[16];
  Matrix_BuildPerspective(projection, 1, float(RenderTarget_VerticalSign) * h / w, 1, 32000);
  GR_SetMatrix(MATRIX_PROJECTION, projection);
  GR_MarkViewBoundsDirty();
  GR_Plain2DProjection = false;
  GraphicsDevice.viewIsOrtho = false;
  GraphicsDevice.viewNear = 1;
  GraphicsDevice.viewFar = 32000;
}

void GR_D3D_TransformSetIdentity() {
  float m[16];
  Matrix_Identity(m);
  SetWorld(m);
}

void GR_D3D_TransformSetTranslation(float x, float y, float z) {
  float m[16];
  Matrix_BuildTranslation(m, x, y, z);
  SetWorld(m);
}

void GR_D3D_TransformSetScaling(float x, float y, float z) {
  float m[16];
  Matrix_BuildScaling(m, x, y, z);
  SetWorld(m);
}

void GR_D3D_TransformSetRotationX(float degrees) {
  float m[16];
  Matrix_BuildRotationX(m, degrees);
  SetWorld(m);
}

void GR_D3D_TransformSetRotationY(float degrees) {
  float m[16];
  Matrix_BuildRotationY(m, degrees);
  SetWorld(m);
}

void GR_D3D_TransformSetRotationZ(float degrees) {
  float m[16];
  Matrix_BuildRotationZ(m, degrees);
  SetWorld(m);
}

void GR_D3D_TransformSetRotationAxis(float x, float y, float z, float degrees) {
  float m[16], axis[3] = {x, y, z};
  // The angle is negated because the axis builder turns the other way; a rotation about (0, 0, 1)
  // thus matches GR_D3D_TransformSetRotationZ.
  Matrix_BuildRotationAxis(m, axis, -degrees);
  SetWorld(m);
}

void GR_D3D_TransformAddTranslation(float x, float y, float z) {
  float m[16];
  Matrix_BuildTranslation(m, x, y, z);
  AddToWorld(m);
}

void GR_D3D_TransformAddScaling(float x, float y, float z) {
  float m[16];
  Matrix_BuildScaling(m, x, y, z);
  AddToWorld(m);
}

void GR_D3D_TransformAddRotationX(float degrees) {
  float m[16];
  Matrix_BuildRotationX(m, degrees);
  AddToWorld(m);
}

void GR_D3D_TransformAddRotationY(float degrees) {
  float m[16];
  Matrix_BuildRotationY(m, degrees);
  AddToWorld(m);
}

void GR_D3D_TransformAddRotationZ(float degrees) {
  float m[16];
  Matrix_BuildRotationZ(m, degrees);
  AddToWorld(m);
}

void GR_D3D_TransformAddRotationAxis(float x, float y, float z, float degrees) {
  float m[16], axis[3] = {x, y, z};
  Matrix_BuildRotationAxis(m, axis, -degrees);
  AddToWorld(m);
}

// Only the stack is emptied; the current world matrix stays in force.
void GR_D3D_TransformStackClear() { TransformTop = -1; }
bool GR_D3D_TransformStackEmpty() { return TransformTop < 0; }

int32_t GR_D3D_TransformStackPush() {
  // A full stack returns 0 and stores nothing, so the caller must not match that push with a pop.
  if (TransformTop + 1 >= kTransformStackSize) return 0;
  ++TransformTop;
  std::memcpy(TransformStack[TransformTop], GR_Matrices[MATRIX_WORLD], 16 * sizeof(float));
  return 1;
}

int32_t GR_D3D_TransformStackPop() {
  if (TransformTop < 0) return 0;
  SetWorld(TransformStack[TransformTop]);
  --TransformTop;
  return 1;
}

// Makes the newest entry current again but keeps it on the stack, while a pop also removes it.
int32_t GR_D3D_TransformStackTop() {
  if (TransformTop < 0) return 0;
  GR_SetMatrix(MATRIX_WORLD, TransformStack[TransformTop]);
  return 1;
}

// Removes the newest entry without touching the world matrix.
int32_t GR_D3D_TransformStackDiscard() {
  if (TransformTop < 0) return 0;
  --TransformTop;
  return 1;
}

void GR_D3D_TransformVertex(float* x, float* y, float* z) {
  const float* m = GR_Matrices[MATRIX_WORLD];
  // The inputs are copied first because the three outputs overwrite them while all three are still
  // needed.
  const float px = *x, py = *y, pz = *z;
  *x = px * m[0] + py * m[4] + pz * m[8] + m[12];
  *y = px * m[1] + py * m[5] + pz * m[9] + m[13];
  *z = px * m[2] + py * m[6] + pz * m[10] + m[14];
}

int32_t GR_D3D_GetFogMode() { return 1; }

// Bit 0 of flags asks for the colour, and bit 1 for depth and stencil; with neither gl.Clear has
// nothing to do.
void GR_D3D_Clear(uint32_t colour, int32_t stencil, int32_t flags, float depth) {
  if (flags == 0) return;
  if (!GraphicsDevice.glReady) {
    // A deferred device keeps a clear of the whole window; drawing the clear
    // never writes depth (its depth test is off).
    if (GR_DeferClear(colour, stencil, GR_ClearByDrawing ? flags & 1 : flags, depth) || !GR_EnsureDevice()) return;
  }
  Batch_Flush();
  if (GR_ClearByDrawing) {
    float saved[3][16], identity[16];
    // Copies the first three matrices in one go, which needs world, view and projection to hold
    // indexes 0 to 2. The indexing by name at the restore relies on the same layout.
    std::memcpy(saved, GR_Matrices, sizeof saved);
    CRenderStateManager::SaveState();
    const int32_t program = ShaderProgram_Requested();
    ShaderProgram_SetCurrent(-1);
    ShaderProgram_UseCurrent();
    CRenderStateManager::SetRenderState(RS_ZENABLE, 0);
    CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
    CRenderStateManager::SetRenderState(RS_ALPHATESTENABLE, 0);
    CRenderStateManager::SetRenderState(RS_LIGHTING, 0);
    CRenderStateManager::SetRenderState(RS_CULLMODE, 0);
    CRenderStateManager::SetRenderState(RS_COLORWRITEENABLE, (flags & 1) ? 15 : 0);
    CRenderStateManager::SetRenderState(RS_ZWRITEENABLE, (flags & 2) ? 1 : 0);
    Matrix_Identity(identity);
    // With identity matrices the corners below are already clip coordinates, so -1 to 1 covers the
    // whole viewport whatever the caller's view was.
    GR_SetMatrices(identity, identity, identity);
    auto* v = static_cast<SVertex16*>(Batch_AllocVertices(PR_TRIANGLESTRIP, GraphicsDevice.whiteTexture, 16, 4));
    const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], depth, colour};
    // The quad has to be drawn before the states, matrices and program are put back, or it would
    // be drawn with those.
    Batch_Flush();
    CRenderStateManager::RestoreState();
    GR_SetMatrices(saved[MATRIX_WORLD], saved[MATRIX_VIEW], saved[MATRIX_PROJECTION]);
    ShaderProgram_SetCurrent(program);
    ShaderProgram_UseCurrent();
    return;
  }
  const int32_t* viewport = GraphicsDevice.viewport;
  const int32_t fw = RenderTarget_Width(), fh = RenderTarget_Height();
  // Width and height may also match the target crosswise: a 480 x 640 viewport at the origin
  // counts as whole on a 640 x 480 target.
  const bool whole = viewport[0] == 0 && viewport[1] == 0 && (viewport[2] == fw || viewport[3] == fw) &&
                     (viewport[3] == fh || viewport[2] == fh);
  const bool window = RenderTarget_CurrentFramebuffer() == RenderTarget_WindowFramebuffer();
  // A clear of depth and stencil alone over the whole window is only noted as owed; a later clear
  // of the window that gets past this test pays it first.
  if (window && whole && (flags & 3) == 2) {
    RenderTarget_OweWindowDepthClear(stencil);
    return;
  }
  if (window) RenderTarget_PayOwedClear();
  CRenderStateManager::SaveState();
  // gl.Clear obeys the colour, depth and stencil write masks, so they are opened first. SaveState
  // and RestoreState keep the caller's settings.
  CRenderStateManager::SetRenderState(RS_COLORWRITEENABLE, 15);
  CRenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 0);
  CRenderStateManager::SetRenderState(RS_STENCILWRITEMASK, int32_t(0xFFFFFFFF));
  CRenderStateManager::SetRenderState(RS_ZWRITEENABLE, 1);
  CRenderStateManager::SetRenderState(RS_STENCILENABLE, 1);
  GLbitfield mask = 0;
  if (flags & 1) {
    // The lowest byte is red and the highest is alpha, each scaled from 0-255 to 0-1.
    gl.ClearColor(float(colour & 0xFF) / 255, float((colour >> 8) & 0xFF) / 255, float((colour >> 16) & 0xFF) / 255,
                  float(colour >> 24) / 255);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & 2) {
    gl.ClearDepthf(1.0f);
    gl.ClearStencil(stencil);
    mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
  }
  // The states set above have to reach GL before gl.Clear runs.
  CRenderStateManager::Flush();
  // The scissor rectangle would limit the clear, so it is switched off for a whole-target clear
  // and back on straight after.
  if (whole) gl.Disable(GL_SCISSOR_TEST);
  gl.Clear(mask);
  if (whole) gl.Enable(GL_SCISSOR_TEST);
  CRenderStateManager::RestoreState();
}

// Tells whether the view maps one world unit to one pixel, without rotation or perspective, and
// puts this point on a whole pixel at the current GR_Depth.
bool GR_WorldPointOnPixelGrid(float x, float y) {
  // Within these the GPU's own rounding keeps every corner and sample far
  // (nearly half a pixel) from a pixel centre's or texel's edge.
  constexpr double kUnit = 1e-5, kCorner = 1e-3;
  const float* m = GR_Matrices[MATRIX_WORLD_VIEW_PROJECTION];
  const double z = GR_Depth;
  const double w = x * double(m[3]) + y * double(m[7]) + z * m[11] + m[15];
  // With m[3] and m[7] at 0, w is the same for all points at this depth; with m[1] and m[4] at 0,
  // x and y do not mix.
  if (m[3] != 0 || m[7] != 0 || std::fabs(w - 1) > kUnit || m[1] != 0 || m[4] != 0) return false;
  const double halfWidth = GraphicsDevice.appliedViewport[2] * 0.5, halfHeight = GraphicsDevice.appliedViewport[3] * 0.5;
  // The outer fabs measures the distance from 1, and the inner one accepts mirrored axes. In a
  // viewport 640 wide, an m[0] of 2 / 640 times 320 gives exactly 1.
  if (std::fabs(std::fabs(m[0] * halfWidth) - 1) > kUnit || std::fabs(std::fabs(m[5] * halfHeight) - 1) > kUnit) {
    return false;
  }
  // The viewport lies on whole pixels: from its corner in either direction.
  const double px = (x * double(m[0]) + z * m[8] + m[12] + 1) * halfWidth;
  // Clip coordinates from -1 to 1 become 0 to the viewport size. For the matching x formula, x =
  // 10 with m[0] = 2 / 640, m[12] = -1 and depth 0 gives 0.03125 * 320 = 10.
  const double py = (y * double(m[5]) + z * m[9] + m[13] + 1) * halfHeight;
  // Measures the distance to the nearest whole pixel: 10.0005 is accepted, 10.01 is not.
  return std::fabs(px - std::round(px)) <= kCorner && std::fabs(py - std::round(py)) <= kCorner;
}
