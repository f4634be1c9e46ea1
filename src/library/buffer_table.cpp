/*
 * Stores script buffers in one static table of parallel arrays, a pointer and a serial per slot. A
 * new buffer passes through FreeSlot, which finds or makes room, then PlaceBuffer, which fills the
 * slot and stamps a fresh serial. Deleting clears both entries, so a SBufferRef taken earlier
 * stops resolving even after the slot is filled again.
 */
#include "library/buffer_table.h"

#include <cstring>

#include "foundation/console.h"
#include "foundation/memory.h"
#include "interpreter/vm_error.h"
#include "library/buffer.h"
#include "library/buffer_async.h"

namespace {

// Both arrays hold capacity entries. A null pointer marks a free slot, and its serial is then 0,
// which is why nextSerial skips 0.
struct STable {
  int32_t capacity = 0;
  IBuffer** slots = nullptr;
  uint32_t* serials = nullptr;
  uint32_t nextSerial = 1;
};

STable& Table() {
  static STable table;
  return table;
}

int32_t FreeSlot() {
  STable& table = Table();
  for (int32_t slot = 0; slot < table.capacity; ++slot)
    if (table.slots[slot] == nullptr) return slot;
  // Reached when no slot is free: capacity goes 0, 32, 64, 128, and the first new slot has the old
  // capacity as its index.
  const int32_t old = table.capacity;
  const int32_t grown = old == 0 ? 32 : old * 2;
  table.slots = static_cast<IBuffer**>(MemoryManager::ReAlloc(table.slots, sizeof(IBuffer*) * uint64_t(grown), kBufferTag, __LINE__));
  table.serials = static_cast<uint32_t*>(MemoryManager::ReAlloc(table.serials, sizeof(uint32_t) * uint64_t(grown), kBufferTag, __LINE__));
  // The added tail must read as empty: growing from 32 to 64 clears entries 32 to 63 of both
  // arrays.
  std::memset(table.slots + old, 0, sizeof(IBuffer*) * size_t(grown - old));
  std::memset(table.serials + old, 0, sizeof(uint32_t) * size_t(grown - old));
  table.capacity = grown;
  return old;
}

int32_t PlaceBuffer(int32_t slot, IBuffer* buffer) {
  STable& table = Table();
  table.slots[slot] = buffer;
  table.serials[slot] = table.nextSerial++;
  // After 4294967295 the unsigned counter wraps to 0, the mark of an empty slot, so it restarts at
  // 1.
  if (table.nextSerial == 0) table.nextSerial = 1;
  return slot;
}

}  // namespace

int32_t Buffer_Create(int32_t size, int32_t type, int32_t alignment) {
  // Finding a slot does not claim it; the error returns below leave it empty for the next caller.
  const int32_t slot = FreeSlot();
  switch (type) {
    case BUFFER_FIXED:
    case BUFFER_GROW:
    case BUFFER_VBUFFER: return PlaceBuffer(slot, new CBuffer(size, type, alignment));
    case BUFFER_WRAP:
      if (size < 1) {
        Error_ShowRuntime("buffer_create: Illegal size", false);
        return -1;
      }
      return PlaceBuffer(slot, new CBuffer(size, type, alignment));
    case BUFFER_FAST: return PlaceBuffer(slot, new CBufferFast(size, type, alignment));
    default:
      VM_Error("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
               "buffer_vbuffer");
      return -1;
  }
}

int32_t Buffer_CreateFromMemory(void* memory, int32_t size, bool owns) {
  return PlaceBuffer(FreeSlot(), new CBuffer(memory, size, BUFFER_FIXED, 1, owns));
}

int32_t Buffer_Insert(IBuffer* buffer) { return buffer == nullptr ? -1 : PlaceBuffer(FreeSlot(), buffer); }

IBuffer* Buffer_Get(int32_t index) {
  const STable& table = Table();
  return index >= 0 && index < table.capacity ? table.slots[index] : nullptr;
}

void Buffer_Delete(int32_t index) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) return;
  STable& table = Table();
  // The entries are cleared before the delete, so a lookup made during destruction finds null.
  table.slots[index] = nullptr;
  table.serials[index] = 0;
  delete buffer;
}

int32_t Buffer_WriteValue(int32_t index, int32_t type, const SValue& value) {
  IBuffer* buffer = Buffer_Get(index);
  if (buffer == nullptr) {
    Error_ShowRuntime("Illegal Buffer Index", false);
    return -1;
  }
  return buffer->Write(type, value);
}

void Buffer_FreeAll() {
  // Asynchronous state is reset while the buffers still exist.
  BufferAsync_Reset();
  const STable& table = Table();
  for (int32_t slot = 0; slot < table.capacity; ++slot) Buffer_Delete(slot);
}

int32_t Buffer_TableCapacity() { return Table().capacity; }

uint32_t Buffer_Serial(int32_t index) {
  const STable& table = Table();
  return index >= 0 && index < table.capacity ? table.serials[index] : 0;
}

SBufferRef Buffer_Ref(int32_t index) { return SBufferRef{index, Buffer_Serial(index)}; }

IBuffer* Buffer_Resolve(const SBufferRef& ref) {
  // Serial 0 is refused first, since a default reference (-1, 0) would otherwise match the 0 given
  // for a bad index. A reference {3, 7} resolves to null once slot 3 holds serial 8.
  if (ref.serial == 0 || Buffer_Serial(ref.index) != ref.serial) return nullptr;
  return Buffer_Get(ref.index);
}
