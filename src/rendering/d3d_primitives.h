// Free 3D geometry of version-1 content: primitives gathered vertex by
// vertex, and whole textured shapes (blocks, cylinders, cones, ellipsoids,
// walls, floors). Vertices are 36 bytes and gather in one buffer of 1000,
// emitted in chunks to the batch, or to the installed recorder while a model
// records; strips, fans and line strips continue across chunks. A vertex
// that takes the draw colour stores it with bit 0 clear, an explicit colour
// has bit 0 set. Texture values: -1 none, a texture id in use, or the handle
// of a texture-page entry (u, v then map into the entry); anything else draws
// untextured. Main thread only.
#pragma once

#include <cstdint>

#include "rendering/batch.h"

class CGraphicsRecorder;

constexpr int32_t kD3DPrimBufferVertices = 1000;

struct SD3DPrimState {
  int32_t kind = 0;
  int32_t count = 0;
  int32_t capacity = kD3DPrimBufferVertices;
  SVertex36 vertices[kD3DPrimBufferVertices];
  int32_t texture = -1;
  bool hasEntry = false;
  float sourceX = 0, sourceY = 0, targetWidth = 0, targetHeight = 0;
  float pageWidth = 1, pageHeight = 1;
  CGraphicsRecorder* recorder = nullptr;
};
extern SD3DPrimState D3DPrim;

// Where gathered primitives go besides the batch (tests): called for each
// emission, after it went to the recorder or the batch.
extern void (*D3DPrim_EmitObserver)(int32_t kind, int32_t count, const SVertex36* vertices);

void D3DPrim_Begin(int32_t kind, int64_t texture);
void D3DPrim_End();
void D3DPrim_Flush();
void D3DPrim_Vertex(float x, float y, float z);
void D3DPrim_VertexColour(float x, float y, float z, uint32_t colour, float alpha);
void D3DPrim_VertexTexture(float x, float y, float z, float u, float v);
void D3DPrim_VertexTextureColour(float x, float y, float z, float u, float v, uint32_t colour, float alpha);
void D3DPrim_VertexNormal(float x, float y, float z, float nx, float ny, float nz);
void D3DPrim_VertexNormalColour(float x, float y, float z, float nx, float ny, float nz, uint32_t colour, float alpha);
void D3DPrim_VertexNormalTexture(float x, float y, float z, float nx, float ny, float nz, float u, float v);
void D3DPrim_VertexNormalTextureColour(float x, float y, float z, float nx, float ny, float nz, float u, float v,
                                       uint32_t colour, float alpha);

void D3DPrim_DrawBlock(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr, float vr);
void D3DPrim_DrawCylinder(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                          float vr, bool closed, int32_t steps);
void D3DPrim_DrawCone(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr, float vr,
                      bool closed, int32_t steps);
void D3DPrim_DrawEllipsoid(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr,
                           float vr, int32_t steps);
void D3DPrim_DrawWall(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr, float vr);
void D3DPrim_DrawFloor(int64_t texture, float x1, float y1, float z1, float x2, float y2, float z2, float hr, float vr);
