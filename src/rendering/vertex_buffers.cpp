/*
 * Keeps script-built vertex buffers in a table addressed by index and carries their bytes from
 * building to drawing. Begin picks the format, then Element or Append fills data and counts
 * vertices. Submit and Freeze read contentsFormat, not buildingFormat, so it has to be set before
 * a built buffer is drawn. Submit copies an unfrozen buffer into the batch, while a frozen one
 * draws from its GL object, which Freeze can rebuild at any time from the bytes still held in
 * data.
 */
#include "rendering/vertex_buffers.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "rendering/vertex_format.h"

namespace {

// The position in this table is the buffer's index; a null entry is a free slot.
std::vector<std::unique_ptr<SVertexBuffer>> VertexBuffers;

// Leaves frozen alone, so Submit still knows to rebuild the GL object.
void DeleteGLBuffers(SVertexBuffer& vb) {
  if (!vb.gl) return;
  VertexBuffer_DeleteGLBuffer(vb.gl);
  delete vb.gl;
  vb.gl = nullptr;
}

}  // namespace

int32_t VertexBuffer_Create(uint32_t capacity) {
  auto vb = std::make_unique<SVertexBuffer>();
  vb->data.assign(capacity, 0);
  // The lowest free slot is reused first, so the index of a deleted buffer can come back for a new
  // one.
  for (size_t i = 0; i < VertexBuffers.size(); ++i) {
    if (!VertexBuffers[i]) {
      VertexBuffers[i] = std::move(vb);
      return int32_t(i);
    }
  }
  const size_t slot = VertexBuffers.size();
  // A full table of 32 grows to 64 and the new buffer takes slot 32; the slots after it stay null.
  VertexBuffers.resize(slot == 0 ? 32 : slot * 2);
  VertexBuffers[slot] = std::move(vb);
  return int32_t(slot);
}

SVertexBuffer* VertexBuffer_Get(int32_t index) {
  return index >= 0 && size_t(index) < VertexBuffers.size() ? VertexBuffers[size_t(index)].get() : nullptr;
}

bool VertexBuffer_Delete(int32_t index) {
  SVertexBuffer* vb = VertexBuffer_Get(index);
  if (!vb) return false;
  DeleteGLBuffers(*vb);
  VertexBuffers[size_t(index)].reset();
  return true;
}

void VertexBuffer_FreeAll() {
  for (auto& vb : VertexBuffers) {
    if (vb) DeleteGLBuffers(*vb);
  }
  VertexBuffers.clear();
}

void VertexBuffer_ReleaseDeviceObjects() {
  for (auto& vb : VertexBuffers) {
    if (vb) DeleteGLBuffers(*vb);
  }
}

// Rewinds without shrinking data, so a rebuilt buffer reuses the room it has grown to.
void VertexBuffer_Begin(SVertexBuffer* vb, const SVertexFormat* format) {
  vb->buildingFormat = format->id;
  vb->elementsPerVertex = uint32_t(format->elements.size());
  vb->length = vb->elementCounter = vb->writtenMask = 0;
  vb->vertexCount = 0;
}

void VertexBuffer_EnsureRoom(SVertexBuffer* vb, uint32_t stride) {
  const uint64_t capacity = vb->Capacity();
  if (capacity >= uint64_t(vb->length) + stride) return;
  // With capacity 100, length 90 and stride 20, 110 bytes are needed and the buffer grows to 100 +
  // 50 + 20 = 170. The sums are 64-bit so they cannot wrap before the limit below is tested.
  const uint64_t grown = std::max(capacity + capacity / 2 + stride, uint64_t(vb->length) + stride);
  if (grown > 0x7FFFFFFFu) return;  // the writers then find no room and store nothing
  vb->data.resize(size_t(grown), 0);
}

// Hands out a pointer into data, which the caller must fill before anything resizes the vector.
// The vertex is counted when its last element is handed out, before those bytes are written.
EVertexElementResult VertexBuffer_Element(SVertexBuffer* vb, int32_t usage, int32_t type, uint8_t*& out) {
  const SVertexFormat* format = VertexFormat_Find(vb->buildingFormat);
  if (!format) return VE_NO_FORMAT;
  // Growing between vertices is enough, as length stays put until the current vertex is complete.
  if (vb->writtenMask == 0) VertexBuffer_EnsureRoom(vb, uint32_t(format->byteSize));
  bool matched = false;
  for (const SVertexElement& e : format->elements) {
    if (e.type != type || (usage != 0 && e.usage != usage)) continue;
    matched = true;
    // A repeated usage falls through to the next free match: with two texcoords in the format, the
    // second request gets the second one.
    if (vb->writtenMask & e.bit) continue;
    // Reached when growth was refused; a full buffer reports the same result as a missing format.
    if (uint64_t(vb->length) + uint64_t(format->byteSize) > vb->Capacity()) return VE_NO_FORMAT;
    vb->writtenMask |= e.bit;
    out = vb->data.data() + vb->length + e.offset;
    if (vb->writtenMask == format->elementBits) {
      vb->writtenMask = 0;
      vb->length += uint32_t(format->byteSize);
      ++vb->vertexCount;
    }
    return VE_OK;
  }
  return matched ? VE_ALREADY_WRITTEN : VE_NOT_IN_FORMAT;
}

bool VertexBuffer_Append(SVertexBuffer* vb, const void* bytes, uint32_t size) {
  const SVertexFormat* format = VertexFormat_Find(vb->buildingFormat);
  if (!format) return false;
  VertexBuffer_EnsureRoom(vb, std::max(uint32_t(format->byteSize), size));
  if (uint64_t(vb->length) + size > vb->Capacity()) return false;
  std::memcpy(vb->data.data() + vb->length, bytes, size);
  vb->length += size;
  // Calls are counted, not bytes: with three elements in the format, every third append completes
  // a vertex.
  if (++vb->elementCounter >= vb->elementsPerVertex) {
    vb->elementCounter = 0;
    ++vb->vertexCount;
  }
  return true;
}

void VertexBuffer_Freeze(SVertexBuffer* vb) {
  auto record = std::make_unique<SVertexBufferGL>();
  // The new record is built before the old one is dropped, so a failure here leaves gl and frozen
  // as they were.
  if (!VertexBuffer_InitGL(record.get(), vb->contentsFormat, vb->vertexCount, 0)) {
    VertexBuffer_DeleteGLBuffer(record.get());
    return;
  }
  VertexBuffer_UploadGL(record.get(), vb->data.data(), int32_t(vb->length));
  DeleteGLBuffers(*vb);
  vb->gl = record.release();
  vb->frozen = true;
}

bool VertexBuffer_Submit(SVertexBuffer* vb, int32_t type, STexture* texture) {
  const SVertexFormat* format = VertexFormat_Find(vb->contentsFormat);
  if (vb->frozen && Batch_SupportsVertexBuffers()) {
    // Covers a GL object released with the device since the last draw.
    if (!vb->gl || !VertexBuffer_HasGLBuffer(vb->gl)) VertexBuffer_Freeze(vb);
    if (vb->gl) VertexBuffer_SubmitGL(type, vb->vertexCount, vb->contentsFormat, texture, vb->gl);
    return true;
  }
  if (!format) return false;
  const int64_t stride = format->byteSize;
  // Only whole vertices that lie in the data are drawn.
  const int64_t count = stride > 0 ? std::min<int64_t>(vb->vertexCount, vb->length / stride) : 0;
  if (count <= 0) return true;
  if (count < Batch_GetMaxVertices() && count * stride < Batch_GetBufferBytes()) {
    void* room = Batch_AllocVertices(type, texture, format->id, int32_t(count));
    if (room) std::memcpy(room, vb->data.data(), size_t(count * stride));
    return true;
  }
  const int32_t unit = type == PR_POINTLIST ? 1 : type == PR_LINELIST ? 2 : type == PR_TRIANGLELIST ? 3 : 0;
  if (unit == 0) return true;  // a long strip or fan cannot be cut: not drawn
  int64_t piece = std::min<int64_t>(Batch_GetBufferBytes() / stride, Batch_GetMaxVertices());
  // Trimmed to whole primitives so no line or triangle is split: room for 50 vertices gives pieces
  // of 48 for triangles, and 120 vertices go out as 48, 48 and 24.
  piece -= piece % unit;
  if (piece <= 0) return true;
  for (int64_t first = 0; first < count; first += piece) {
    const int64_t n = std::min(piece, count - first);
    void* room = Batch_AllocVertices(type, texture, format->id, int32_t(n));
    if (room) std::memcpy(room, vb->data.data() + first * stride, size_t(n * stride));
  }
  return true;
}

int32_t VertexBuffer_CreateFromBytes(const uint8_t* source, uint32_t count, uint32_t capacity, int32_t format,
                                     int32_t vertexCount) {
  // Capacity is raised to count if smaller, so the copy below fits.
  const int32_t index = VertexBuffer_Create(std::max(capacity, count));
  SVertexBuffer* vb = VertexBuffer_Get(index);
  if (count) std::memcpy(vb->data.data(), source, count);
  vb->length = count;
  vb->contentsFormat = format;
  vb->vertexCount = vertexCount;
  return index;
}
