// The table of script buffers: an index names a buffer; the lowest empty slot
// is reused. The table starts at 32 slots, doubles when full and never
// shrinks; its slots never move.
//
// Every buffer made into the table gets a serial number of its own, so a
// holder of an index that outlives a call (an asynchronous request) can tell
// its buffer from a later one that took the same slot.
#pragma once

#include <cstdint>

#include "foundation/value.h"

class IBuffer;

// A new buffer in the lowest empty slot; answers its index. Types fixed,
// grow, wrap and vbuffer make a CBuffer, fast a CBufferFast; another type is
// the runtime error "Unknown buffer type, ..." and -1. A wrap buffer of
// size 0 (it could never hold a byte) is refused as "buffer_create: Illegal
// size" with -1.
int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment);
// A fixed buffer of alignment 1 over the memory (no copy), owning it when owns is set.
int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns);
// Puts a buffer made elsewhere into the lowest empty slot; answers its index.
int32_t Buffer_Insert(IBuffer* buffer);
// The buffer in that slot, or null.
IBuffer* Buffer_Get(int32_t index);
// Destroys the buffer in that slot (no in-use check) and empties the slot;
// an index outside the table does nothing.
void Buffer_Delete(int32_t index);
// IBuffer::Write on the buffer of the index, or -1 after "Illegal Buffer Index".
int32_t Buffer_WriteValue(int32_t index, int32_t type, const SValue& value);
// Destroys every buffer (and forgets pending asynchronous files); the capacity stays.
void Buffer_FreeAll();
int32_t Buffer_TableCapacity();

// The serial of the buffer in the slot; 0 for an empty slot or a bad index.
uint32_t Buffer_Serial(int32_t index);
// An index with the serial of the buffer it named when it was taken.
struct SBufferRef {
  int32_t index = -1;
  uint32_t serial = 0;
};
SBufferRef Buffer_Ref(int32_t index);
// The buffer the reference was taken of, or null when it has been deleted
// (whatever buffer may have taken its slot since).
IBuffer* Buffer_Resolve(const SBufferRef& ref);
