// The binary buffer: a block of bytes with a read and write position, an
// alignment for typed values and a behaviour at its end (fixed, grow, wrap).
// Typed values are little-endian and copied byte by byte.
#pragma once

#include <cstdint>

#include "foundation/value.h"

enum BufferType : int32_t {
  BUFFER_FIXED = 0,
  BUFFER_GROW = 1,
  BUFFER_WRAP = 2,
  BUFFER_FAST = 3,
  BUFFER_VBUFFER = 4,
  BUFFER_NETWORK = 5,
};

enum BufferDataType : int32_t {
  BUFFER_U8 = 1,
  BUFFER_S8 = 2,
  BUFFER_U16 = 3,
  BUFFER_S16 = 4,
  BUFFER_U32 = 5,
  BUFFER_S32 = 6,
  BUFFER_F16 = 7,
  BUFFER_F32 = 8,
  BUFFER_F64 = 9,
  BUFFER_BOOL = 10,
  BUFFER_STRING = 11,
  BUFFER_U64 = 12,
  BUFFER_TEXT = 13,
};

enum BufferSeekBase : int32_t {
  BUFFER_SEEK_START = 0,
  BUFFER_SEEK_RELATIVE = 1,
  BUFFER_SEEK_END = 2,
};

// Byte size of a data type; 0 for texts and unknown types.
int32_t Buffer_TypeSize(int32_t type);
// The stored alignment for a requested one: a power of two from 1 to 512.
int32_t Buffer_RoundAlignment(int32_t alignment);

class IBuffer {
 public:
  // An empty grow buffer of alignment 1.
  IBuffer();
  // size usable bytes, zeroed; used size = size.
  IBuffer(int32_t size, int32_t type, int32_t alignment);
  // Over memory handed in (no copy); the buffer frees it only when ownsBlock.
  IBuffer(void* memory, int32_t size, int32_t type, int32_t alignment, bool ownsBlock);
  IBuffer(const IBuffer&) = delete;
  IBuffer& operator=(const IBuffer&) = delete;
  virtual ~IBuffer();

  // Aligns the position and writes the value as the data type.
  // 0; -1 for an unsupported type or a value without text; -2 when full.
  virtual int32_t Write(int32_t type, const SValue& value);
  // Aligns the position and reads one item into the value.
  // 0; -1 with the value real -3 outside the buffer, or real 0 for an unsupported type.
  virtual int32_t Read(int32_t type, SValue& value);
  // base 0 from the start, 1 from the position, 2 back from the end; answers the new position.
  virtual int32_t Seek(int32_t base, int32_t offset);
  virtual void Resize(int32_t newSize);

  // A buffer_string; a null text is written as the one-byte text 0x04.
  int32_t WriteCString(const char* text);
  // A buffer_string as a new copy (freed with VM_Free by the caller), or null.
  char* ReadCString();
  // Raw bytes at the position, no alignment; answer the bytes moved.
  int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);
  int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);

  uint8_t* m_pBlock = nullptr;
  uint32_t m_AllocatedBytes = 0;
  uint8_t* m_pData = nullptr;
  int32_t m_Size = 0;
  int32_t m_Alignment = 1;
  int32_t m_Type = BUFFER_GROW;
  int32_t m_Position = 0;
  int32_t m_UsedSize = 0;
  int32_t m_WrapOffset = 0;
  int32_t m_InUse = 0;
  SValue m_Scratch;
  bool m_OwnsBlock = true;

 protected:
  void AlignPosition();
  void WrapStep();
  void TakeBlock(int32_t size);
};

// The buffer behind script buffers of types fixed, grow, wrap and vbuffer.
class CBuffer : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~CBuffer() override = default;
};
