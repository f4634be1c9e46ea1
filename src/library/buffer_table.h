// The table of script buffers: an index names a buffer; empty slots are reused.
#pragma once

#include <cstdint>

class IBuffer;

// A new buffer in the first empty slot; answers its index.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// The buffer in that slot, or null.
IBuffer* Buffer_Get(int32_t index);
// Destroys the buffer in that slot (no in-use check) and empties the slot.
void Buffer_Delete(int32_t index);
