// The binary buffer: a block of bytes with a read and write position, an
// alignment for typed values and a behaviour at its end (fixed, grow, wrap,
// fast, vbuffer). Typed values are little-endian and copied byte by byte, so
// no address needs to be aligned to the value's size.
//
// Invariants: the data is the block rounded up to the alignment; the used
// size never exceeds the size; the wrap alignment offset lies in
// 0..alignment-1. A wrap buffer of size 0 never divides by its size: every
// wrapping step is skipped for it.
#pragma once

#include <cstdint>

#include "foundation/value.h"
#include "foundation/value_stream.h"

// The memory manager's tag for buffer blocks.
inline constexpr const char* kBufferTag = "Files/Buffer/Buffer";
// a modulo m, in [0, m) for a positive m: where wrapping offsets land.
inline int64_t Buffer_Modulo(int64_t a, int64_t m) {
  const int64_t r = a % m;
  return r < 0 ? r + m : r;
}

// The largest buffer a script may ask for at once (buffer_create,
// buffer_resize): 1 GiB. Larger sizes are refused as illegal sizes.
constexpr int32_t BUFFER_MAX_SIZE = int32_t(1) << 30;

// Byte size of a data type; 0 for texts and unknown types.
int32_t Buffer_TypeSize(int32_t type);
// The stored alignment for a requested one: a power of two from 1 to 512.
int32_t Buffer_RoundAlignment(int32_t alignment);

class IBuffer : public IValueStream {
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
  int32_t Write(int32_t type, const SValue& value) override;
  // Aligns the position and reads one item into the value.
  // 0; -1 with the value real -3 outside the buffer, or real 0 for an unsupported type.
  int32_t Read(int32_t type, SValue& value) override;
  // base 0 from the start, 1 from the position, 2 back from the end; answers the new position.
  int32_t Seek(int32_t base, int32_t offset) override;
  // A typed value at the offset; the position and used size stay. Texts cannot be peeked.
  virtual void Peek(int32_t offset, int32_t type, SValue& value);
  virtual void Poke(int32_t offset, int32_t type, const SValue& value);
  // The range (clamped to the buffer) written whole to the save area: 1, or 0 on failure.
  virtual int32_t Save(const char* name, int32_t offset, int32_t size);
  // A file of the save area or the bundle copied in: 1, or 0 when there is no such file.
  virtual int32_t Load(const char* name, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
  virtual void Base64Encode(SValue* value, int32_t offset, int32_t size);
  virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
  // Lower-case hexadecimal digests of a range.
  virtual void MD5(SValue* value, int32_t offset, int32_t size);
  virtual void SHA1(SValue* value, int32_t offset, int32_t size);
  virtual void Resize(int32_t newSize);
  // Resize for a size that comes from outside (a response's body): false,
  // the buffer as it was, when there is no memory for it.
  bool TryResize(int32_t newSize);
  virtual void CopyTo(int32_t offset, int32_t size, IBuffer* destination, int32_t destinationOffset);
  // stride below 1: elements on aligned starts; the bytes between are gaps.
  virtual void Fill(int32_t offset, int32_t size, int32_t type, const SValue& value, int32_t stride,
                    bool zeroGaps);
  virtual void GetSurface(int32_t surface, int32_t unused, int32_t offset, int32_t rowGap);
  virtual void SetSurface(int32_t surface, int32_t offset);

  // Copies count bytes (negative: the whole source) of a block into the
  // buffer; answers the destination offset after the copy, or -1.
  int32_t CopyFromMemory(const void* source, int32_t sourceLength, int32_t sourceOffset, int32_t count,
                         int32_t destinationOffset, bool grow, bool destinationWraps, bool sourceWraps);
  // A buffer_string; a null text is written as the one-byte text 0x04.
  int32_t WriteCString(const char* text) override;
  // A buffer_string as a new copy (freed with VM_Free by the caller), or null.
  char* ReadCString() override;
  int32_t Tell() const override { return m_Position; }
  int32_t UsedSize() const override { return m_UsedSize; }
  SValue& Scratch() override { return m_Scratch; }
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
  bool Wraps() const { return m_Type == BUFFER_WRAP && m_Size > 0; }
  void AlignPosition();
  void TakeBlock(int32_t size);
  // The block (bytes long, cleared) becomes the buffer's, of size bytes on its alignment.
  void PlaceBlock(uint8_t* block, uint64_t bytes, int32_t size);
  // Resize with the new block given.
  void ResizeInto(uint8_t* block, uint64_t bytes, int32_t newSize);
  void RaiseUsedSize(int64_t end);
  // The range a save, encode or digest takes: offset clamped into the buffer,
  // a negative size meaning all, cut at the end (0 and 0 for an empty buffer).
  void ClampRange(int32_t& offset, int32_t& size) const;
  // Bytes at an offset, wrapping at the end of a wrap buffer.
  void CopyOutWrapped(int64_t offset, uint8_t* out, int32_t count) const;
  void CopyInWrapped(int64_t offset, const uint8_t* bytes, int32_t count);
};

// The buffer behind script buffers of types fixed, grow, wrap and vbuffer.
class CBuffer : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~CBuffer() override = default;
};

// The buffer behind type fast: unsigned bytes only, no alignment, no wrapping.
class CBufferFast : public IBuffer {
 public:
  using IBuffer::IBuffer;
  ~CBufferFast() override = default;
  // -4 for any type but buffer_u8; -2 at the end.
  int32_t Write(int32_t type, const SValue& value) override;
  // The byte as a real; -4 for any type but buffer_u8; -2 at the end.
  int32_t Read(int32_t type, SValue& value) override;
  void Peek(int32_t offset, int32_t type, SValue& value) override;
  void Poke(int32_t offset, int32_t type, const SValue& value) override;
};

// The copy rules of IBuffer::CopyFromMemory between two plain blocks (no
// growing, no used size); answers the end offset or -1.
int32_t Buffer_CopyRawMemory(void* destination, int32_t destinationLength, const void* source, int32_t sourceLength,
                             int32_t sourceOffset, int32_t count, int32_t destinationOffset, bool destinationWraps,
                             bool sourceWraps);
