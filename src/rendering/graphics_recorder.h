// A recording of 3D primitives: every primitive handed to it becomes part of
// one of three lists (triangles, lines, points) of 36-byte vertices, which
// are drawn again and again without replaying what made them. Triangles live
// in GL buffer objects after the first draw, at most 999999 vertices a
// buffer. Vertices whose colour has bit 0 clear took the draw colour and are
// the only ones a new draw colour replaces. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "rendering/batch.h"

struct STexture;

constexpr int32_t kRecorderBufferVertices = 999999;

// The vertex counts of the GL buffers made for n triangle vertices.
std::vector<int32_t> GraphicsRecorder_BufferCounts(int32_t n);

class CGraphicsRecorder {
 public:
  CGraphicsRecorder() = default;
  ~CGraphicsRecorder();
  CGraphicsRecorder(const CGraphicsRecorder&) = delete;
  CGraphicsRecorder& operator=(const CGraphicsRecorder&) = delete;

  // Appends one primitive (types of batch.h) in list form.
  void AddPrimitive(int32_t type, int32_t count, const SVertex36* vertices);
  // Gives the vertices that took the draw colour the new one (bit 0 cleared).
  void ReplaceColour(uint32_t colour);
  // Draws the recording moved by (x, y, z) in its own space.
  void Draw(float x, float y, float z);
  void FreeGLBuffers();

  uint32_t colour = 0;            // the draw colour it was made with, bit 0 clear
  int64_t textureKey = -1;        // the texture value it was made for
  STexture* texture = nullptr;    // bound when drawn
  std::vector<SVertex36> triangles, lines, points;
  std::vector<std::unique_ptr<SVertexBufferGL>> glBuffers;  // with their vertex counts
  std::vector<int32_t> glCounts;
};
