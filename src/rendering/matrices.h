// 4x4 matrices and the device matrix set. A matrix is 16 floats row by row
// (element (r, c) at r * 4 + c); points are row vectors, p' = p x M, so the
// translation sits in elements 12..14 and A x B applies A first. View space
// is left-handed (the camera looks along +z); projections map z to 0..1.
// Angles are degrees unless a name says radians. Main thread only.
#pragma once

#include <cstdint>

constexpr float kDegToRad = 0.017453292f;

enum EMatrix : int32_t { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3,
                         MATRIX_WORLD_VIEW_PROJECTION = 4, MATRIX_COUNT = 5 };

// Builders: each writes all 16 elements of out. out must differ from a and b.
void Matrix_Identity(float* out);
void Matrix_Multiply(float* out, const float* a, const float* b);
void Matrix_BuildLookAt(float* out, const float* eye, const float* target, const float* up);
void Matrix_BuildRotationX(float* out, float degrees);
void Matrix_BuildRotationY(float* out, float degrees);
void Matrix_BuildRotationZ(float* out, float degrees);
// Normalises axis in place.
void Matrix_BuildRotationAxis(float* out, float* axis, float degrees);
void Matrix_BuildPerspectiveFov(float* out, float fovRadians, float aspect, float zNear, float zFar);
void Matrix_BuildPerspective(float* out, float width, float height, float zNear, float zFar);
void Matrix_BuildOrtho(float* out, float width, float height, float zNear, float zFar);
void Matrix_BuildTranslation(float* out, float x, float y, float z);
void Matrix_BuildScaling(float* out, float x, float y, float z);
// General inverse in place; false (m unchanged) when singular.
bool Matrix_Invert(float* m);

// The device set: view, projection, world, world x view, world x view x projection.
extern float GR_Matrices[MATRIX_COUNT][16];
// Counts changes of the set, so programs upload it only when it changed.
extern int64_t GR_MatrixGeneration;
void GR_GetMatrix(int32_t index, float* out);
// Flushes the batch, stores, recomputes what depends on it (a projection
// only the last product) and uploads all five to the current program.
void GR_SetMatrix(int32_t index, const float* matrix);
void GR_SetMatrices(const float* world, const float* view, const float* projection);

// The 3D layer.
extern bool GR_3DMode;
extern float GR_Depth;            // z of 2D primitives
extern bool GR_Plain2DProjection; // set by the orthographic area projection
extern bool GR_ClearByDrawing;    // clear by drawing a quad instead of a GL clear
int32_t GR_D3D_Set3DMode(bool on);
void GR_SetDepth(float z);
void GR_D3D_SetProjectionLookAt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy,
                                float uz);
void GR_D3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                             float angle, float aspect, float zNear, float zFar);
void GR_D3D_SetProjectionOrtho(float x, float y, float w, float h, float angle);
void GR_D3D_SetProjectionPerspective(float x, float y, float w, float h, float angle);

void GR_D3D_TransformSetIdentity();
void GR_D3D_TransformSetTranslation(float x, float y, float z);
void GR_D3D_TransformSetScaling(float x, float y, float z);
void GR_D3D_TransformSetRotationX(float degrees);
void GR_D3D_TransformSetRotationY(float degrees);
void GR_D3D_TransformSetRotationZ(float degrees);
void GR_D3D_TransformSetRotationAxis(float x, float y, float z, float degrees);
void GR_D3D_TransformAddTranslation(float x, float y, float z);
void GR_D3D_TransformAddScaling(float x, float y, float z);
void GR_D3D_TransformAddRotationX(float degrees);
void GR_D3D_TransformAddRotationY(float degrees);
void GR_D3D_TransformAddRotationZ(float degrees);
void GR_D3D_TransformAddRotationAxis(float x, float y, float z, float degrees);

// The world transform stack: 51 matrices.
constexpr int32_t kTransformStackSize = 51;
void GR_D3D_TransformStackClear();
bool GR_D3D_TransformStackEmpty();
int32_t GR_D3D_TransformStackPush();
int32_t GR_D3D_TransformStackPop();
int32_t GR_D3D_TransformStackTop();
int32_t GR_D3D_TransformStackDiscard();
void GR_D3D_TransformVertex(float* x, float* y, float* z);
// True when the device matrices and viewport take the point (x, y) at the 2D
// depth to a pixel corner of the render target and one unit along x and y to
// one pixel along the target's axes (either way round, never turned): a
// rectangle from there on whole units covers whole pixels, their centres
// half a pixel inside its edges.
bool GR_WorldPointOnPixelGrid(float x, float y);

// flags bit 0 colour, bit 1 depth and stencil; colour red in the low byte.
void GR_D3D_Clear(uint32_t colour, int32_t stencil, int32_t flags, float depth);
// Fog is computed per pixel.
int32_t GR_D3D_GetFogMode();
