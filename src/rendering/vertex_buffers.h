// Vertex buffers that scripts build: the record and its table, the checked
// builder (elements in any order, each once a vertex), the release-mode
// appends, submission through the batch or from a GL buffer object once
// frozen, and copies from binary buffers. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "rendering/batch.h"

struct SVertexFormat;

struct SVertexBuffer {
  std::vector<uint8_t> data;    // capacity bytes; kept when frozen, so a lost GL object is rebuilt whole
  uint32_t length = 0;          // bytes written
  uint32_t elementCounter = 0;  // release mode: elements written into the current vertex
  uint32_t elementsPerVertex = 0;
  uint32_t writtenMask = 0;     // checked mode: element bits written into the current vertex
  int32_t vertexCount = 0;
  bool frozen = false;
  int32_t buildingFormat = -1;
  int32_t contentsFormat = -1;
  SVertexBufferGL* gl = nullptr;

  uint32_t Capacity() const { return uint32_t(data.size()); }
};

// The outcome of a checked element request.
enum EVertexElementResult { VE_OK, VE_NO_FORMAT, VE_ALREADY_WRITTEN, VE_NOT_IN_FORMAT };

int32_t VertexBuffer_Create(uint32_t capacity);
SVertexBuffer* VertexBuffer_Get(int32_t index);
bool VertexBuffer_Delete(int32_t index);
void VertexBuffer_FreeAll();
// Deletes every GL object (their buffers freeze again at their next submit).
void VertexBuffer_ReleaseDeviceObjects();

// Starts building with a format: earlier contents are overwritten.
void VertexBuffer_Begin(SVertexBuffer* vb, const SVertexFormat* format);
// Room for the next vertex when one starts: capacity + capacity / 2 + stride.
void VertexBuffer_EnsureRoom(SVertexBuffer* vb, uint32_t stride);
// The checked builder: where the element's bytes go (usage 0: any usage).
EVertexElementResult VertexBuffer_Element(SVertexBuffer* vb, int32_t usage, int32_t type, uint8_t*& out);
// The release-mode append: bytes at the end whatever the format says; false
// when the buffer is not building (nothing written).
bool VertexBuffer_Append(SVertexBuffer* vb, const void* bytes, uint32_t size);

// Draws a finished buffer: false when its format is gone.
bool VertexBuffer_Submit(SVertexBuffer* vb, int32_t type, STexture* texture);
void VertexBuffer_Freeze(SVertexBuffer* vb);

// A new vertex buffer of the format holding count bytes of source.
int32_t VertexBuffer_CreateFromBytes(const uint8_t* source, uint32_t count, uint32_t capacity, int32_t format,
                                     int32_t vertexCount);
