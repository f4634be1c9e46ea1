// Typed items of the saved-game records (run state, rooms, layers,
// instances): writers over the buffer's typed writes, and a reader that
// remembers the first damage it meets instead of trusting the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/value.h"

class IBuffer;

void Saved_WriteS32(IBuffer* buffer, int32_t value);
void Saved_WriteU32(IBuffer* buffer, uint32_t value);
void Saved_WriteF32(IBuffer* buffer, float value);
void Saved_WriteF64(IBuffer* buffer, double value);
void Saved_WriteFlag(IBuffer* buffer, bool value);
// A buffer_string; null is written as the one-byte text 0x04.
void Saved_WriteText(IBuffer* buffer, const char* text);

// Reads typed items at the buffer's position. Once a read leaves the bytes
// written (or the buffer), a count cannot be held by the bytes left, or a
// value is damaged, ok turns false and stays false; later reads give zeros.
struct SSavedReader {
  IBuffer* buffer;
  bool ok = true;

  int32_t S32();
  uint32_t U32();
  float F32();
  double F64();
  // An s32 read back as true when greater than 0.5.
  bool Flag();
  // count flags in turn, each appended to out as 1 or 0.
  void Flags(int32_t count, std::vector<uint8_t>& out);
  bool Text(std::string& out);
  // A count of records of at least minBytes bytes each.
  int32_t Count(int32_t minBytes);
  // One value of the saved value form (see foundation/value_saved.h).
  bool Value(SValue& value);
  // Bytes written and not read yet.
  int64_t Left() const;
  void Fail() { ok = false; }
};
