/*
 * Hashes a text four bytes at a time, mixes in the one to three bytes left over, then the length;
 * keys are equal when strcmp says so, and equal keys hash alike.
 */
#include "foundation/string_hash.h"

#include <cstring>

namespace {
inline uint32_t Rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }
}  // namespace

uint32_t CalcStringHash(const char* text) {
  const auto* data = reinterpret_cast<const uint8_t*>(text);
  const size_t length = std::strlen(text);
  const size_t blocks = length / 4;
  constexpr uint32_t c1 = 0xcc9e2d51;
  constexpr uint32_t c2 = 0x1b873593;
  uint32_t h = 0;

  for (size_t i = 0; i < blocks; ++i) {
    uint32_t k;
    // Copied rather than cast, since the text may start at any alignment.
    std::memcpy(&k, data + i * 4, 4);  // little-endian block
    k *= c1;
    k = Rotl32(k, 15);
    k *= c2;
    h ^= k;
    h = Rotl32(h, 13);
    h = h * 5 + 0xe6546b64;
  }

  const uint8_t* tail = data + blocks * 4;
  uint32_t k = 0;
  // A length of 7 leaves three bytes, so all three cases run.
  switch (length & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
      k ^= tail[0];
      k *= c1;
      k = Rotl32(k, 15);
      k *= c2;
      h ^= k;
  }

  h ^= uint32_t(length);
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

bool CompareStringKeys(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
