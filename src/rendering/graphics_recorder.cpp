/*
 * Flattens 3D primitives into triangle, line and point lists, then draws them under a temporarily
 * moved world matrix. AddPrimitive fills the lists, and Draw uploads the triangles to GL buffers
 * while glBuffers is empty and sends lines and points through the batch. Triangles added or edited
 * after that upload show only once FreeGLBuffers has run, as ReplaceColour does, because Draw then
 * uploads afresh.
 */
#include "rendering/graphics_recorder.h"

#include <algorithm>

#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_state.h"

// Splits n into full buffers and a remainder: 2000000 gives 999999, 999999 and 2. The limit
// divides by 3, so no triangle straddles two buffers; n of 0 or less gives an empty list.
std::vector<int32_t> GraphicsRecorder_BufferCounts(int32_t n) {
  std::vector<int32_t> counts;
  for (int32_t left = n; left > 0; left -= kRecorderBufferVertices) {
    counts.push_back(std::min(left, kRecorderBufferVertices));
  }
  return counts;
}

CGraphicsRecorder::~CGraphicsRecorder() { FreeGLBuffers(); }

void CGraphicsRecorder::AddPrimitive(int32_t type, int32_t count, const SVertex36* v) {
  if (count <= 0) return;
  switch (type) {
    case PR_LINELIST:
      lines.insert(lines.end(), v, v + count);
      break;
    case PR_LINESTRIP:
      for (int32_t i = 0; i + 1 < count; ++i) {
        lines.push_back(v[i]);
        lines.push_back(v[i + 1]);
      }
      break;
    case PR_TRIANGLELIST:
      triangles.insert(triangles.end(), v, v + count);
      break;
    case PR_TRIANGLESTRIP:
      // Odd triangles are written backwards because a strip alternates its winding: four vertices
      // give (0, 1, 2) and (3, 2, 1).
      for (int32_t i = 0; i + 2 < count; ++i) {
        if (i % 2 == 0) {
          triangles.insert(triangles.end(), {v[i], v[i + 1], v[i + 2]});
        } else {
          triangles.insert(triangles.end(), {v[i + 2], v[i + 1], v[i]});
        }
      }
      break;
    case PR_TRIANGLEFAN:
      for (int32_t i = 1; i + 1 < count; ++i) triangles.insert(triangles.end(), {v[0], v[i], v[i + 1]});
      break;
    default:
      points.insert(points.end(), v, v + count);
      break;
  }
}

void CGraphicsRecorder::ReplaceColour(uint32_t newColour) {
  // An odd stored colour means there is nothing to replace. Vertices are matched by their whole
  // colour value, so the field may change only after the loop.
  if (colour & 1) return;
  newColour &= ~1u;
  for (auto* list : {&triangles, &lines, &points}) {
    for (SVertex36& vertex : *list) {
      if (vertex.colour == colour) vertex.colour = newColour;
    }
  }
  FreeGLBuffers();
  colour = newColour;
}

void CGraphicsRecorder::FreeGLBuffers() {
  for (auto& record : glBuffers) VertexBuffer_DeleteGLBuffer(record.get());
  glBuffers.clear();
  glCounts.clear();
}

void CGraphicsRecorder::Draw(float x, float y, float z) {
  float saved[16], moved[16], translation[16];
  GR_GetMatrix(MATRIX_WORLD, saved);
  Matrix_BuildTranslation(translation, x, y, z);
  Matrix_Multiply(moved, translation, saved);
  GR_SetMatrix(MATRIX_WORLD, moved);
  GR_MarkViewBoundsDirty();
  const bool repeat = GR_D3D_GetTexRepeat();
  GR_D3D_SetTexRepeat(true);
  Batch_Flush();

  if (!triangles.empty()) {
    if (glBuffers.empty() && GraphicsDevice.bufferObjects && GraphicsDevice.glReady) {
      triangles.shrink_to_fit();
      int32_t offset = 0;
      for (int32_t count : GraphicsRecorder_BufferCounts(int32_t(triangles.size()))) {
        auto record = std::make_unique<SVertexBufferGL>();
        if (VertexBuffer_InitGL(record.get(), 36, count, 0)) {
          VertexBuffer_UploadGL(record.get(), triangles.data() + offset, count * 36);
        }
        // A record whose buffer could not be made is stored too, keeping glBuffers and glCounts
        // aligned by index; the loop below skips it.
        glBuffers.push_back(std::move(record));
        glCounts.push_back(count);
        offset += count;
      }
    }
    bool drawn = false;
    for (size_t i = 0; i < glBuffers.size(); ++i) {
      if (!VertexBuffer_HasGLBuffer(glBuffers[i].get())) continue;
      VertexBuffer_SubmitGL(PR_TRIANGLELIST, glCounts[i], 36, texture, glBuffers[i].get());
      drawn = true;
    }
    // Without buffer objects the vertices go through the batch.
    if (!drawn) Batch_AddVertices(PR_TRIANGLELIST, texture, 36, triangles.data(), int32_t(triangles.size()));
  }
  // An even limit of at least 2 keeps both ends of a line in one chunk: a batch maximum of 1001
  // gives 1000.
  const int32_t most = std::max(Batch_GetMaxVertices() & ~1, 2);
  for (size_t done = 0; done + 1 < lines.size();) {
    const int32_t n = int32_t(std::min<size_t>(lines.size() - done, size_t(most))) & ~1;
    auto* room = static_cast<SVertex36*>(Batch_AllocVertices(PR_LINELIST, texture, 36, n));
    if (!room) break;
    std::copy_n(lines.data() + done, n, room);
    done += size_t(n);
  }
  for (size_t done = 0; done < points.size();) {
    const int32_t n = int32_t(std::min<size_t>(points.size() - done, size_t(most)));
    auto* room = static_cast<SVertex36*>(Batch_AllocVertices(PR_POINTLIST, texture, 36, n));
    if (!room) break;
    std::copy_n(points.data() + done, n, room);
    done += size_t(n);
  }

  // The queued lines and points must be drawn before texture repeat and the world matrix go back.
  Batch_Flush();
  GR_D3D_SetTexRepeat(repeat);
  GR_SetMatrix(MATRIX_WORLD, saved);
  GR_MarkViewBoundsDirty();
}
