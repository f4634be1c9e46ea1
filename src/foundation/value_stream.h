// The typed byte stream that the saved form of values goes through (saved
// games and globals); the library's binary buffer implements it.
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

class IValueStream {
 public:
  virtual ~IValueStream() = default;
  // Aligns the position and writes the value as the data type: 0 when written.
  virtual int32_t Write(int32_t type, const SValue& value) = 0;
  // Aligns the position and reads one item of the data type into the value: 0 when read.
  virtual int32_t Read(int32_t type, SValue& value) = 0;
  // base 0 from the start, 1 from the position, 2 back from the end; answers the new position.
  virtual int32_t Seek(int32_t base, int32_t offset) = 0;
  // A buffer_string; a null text is written as the one-byte text 0x04.
  virtual int32_t WriteCString(const char* text) = 0;
  // A buffer_string as a new copy (freed with VM_Free by the caller), or null.
  virtual char* ReadCString() = 0;
  // The read and write position, and the bytes written so far.
  virtual int32_t Tell() const = 0;
  virtual int32_t UsedSize() const = 0;
  // The stream's own value that number items pass through.
  virtual SValue& Scratch() = 0;

  // The written bytes after the position (negative past the end).
  int64_t Left() const { return int64_t(UsedSize()) - int64_t(Tell()); }
};
