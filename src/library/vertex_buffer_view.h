// What the buffer built-ins read of a vertex buffer (the rendering core owns
// them and registers the hook); unset, every index names none.
#pragma once

#include <cstdint>

struct SVertexBufferView {
  bool frozen = false;
  int32_t vertexCount = 0;
  int32_t contentsFormat = -1;
  int32_t stride = -1;  // of the contents format; -1 when that format is gone
  const uint8_t* data = nullptr;
  uint32_t length = 0;
};

using TVertexBufferViewHook = bool (*)(int32_t index, SVertexBufferView& view);
void Buffer_SetVertexBufferHook(TVertexBufferViewHook hook);
// False when the index names no vertex buffer.
bool Buffer_ViewVertexBuffer(int32_t index, SVertexBufferView& view);
