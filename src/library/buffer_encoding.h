// The byte form of typed buffer values, shared by the buffer's writes, reads,
// pokes, peeks and fills.
#pragma once

#include <cstdint>

#include "foundation/value.h"

// The bytes of a value as a data type. Numbers go to scratch (8 bytes);
// texts point into the value's text (or a scratch text of the argument
// getters). allSigned reads every integer type through the signed 32-bit
// getter (fills); otherwise u16 and u32 take the unsigned one. False for
// buffer_f16, an unknown type or a value without text.
struct SBufferBytes {
  uint8_t scratch[8];
  const uint8_t* bytes = scratch;
  int64_t count = 0;
};
bool Buffer_EncodeValue(int32_t type, const SValue& value, bool allSigned, SBufferBytes& out);
// Sets the value from Buffer_TypeSize(type) little-endian bytes; false for
// buffer_f16, texts and unknown types (the value is then real 0).
bool Buffer_DecodeValue(int32_t type, const uint8_t* bytes, SValue& value);
