// Base64 text (RFC 4648, standard alphabet, "=" padding) over plain byte
// arrays and zero-terminated texts. No state, no locale.
#pragma once

#include <cstdint>

// Writes 4 x ceil(count / 3) characters and a zero byte; the caller provides
// that room. An empty input gives an empty text.
void Base64_Encode(const void* bytes, int32_t count, char* out);
// Decodes groups of four characters, stopping at the first "=" or the first
// character outside the alphabet; a final group of 2 or 3 characters gives 1
// or 2 bytes. Writes at most capacity - 1 bytes, then, when terminate is set
// and there is room, a zero byte. Answers the bytes decoded.
int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate);
