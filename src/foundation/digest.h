// MD5 (RFC 1321) and SHA-1 (FIPS 180-1, RFC 3174) digests.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
  uint32_t count[2];   // message length in bits: low word, high word
  uint32_t state[4];   // A, B, C, D
  uint8_t buffer[64];  // the block being filled
  uint8_t digest[16];  // written by MD5_Final
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
// Pads and appends the length; the digest (A, B, C, D, each least
// significant byte first) is then read from context->digest.
void MD5_Final(MD5Context* context);
void MD5_Transform(uint32_t state[4], const uint8_t block[64]);

struct SHA1Context {
  uint32_t intermediateHash[5];  // H0..H4; the digest once SHA1_Result succeeds
  uint32_t lengthLow;            // message length in bits
  uint32_t lengthHigh;
  uint8_t messageBlock[64];
  int32_t messageBlockIndex;
  int32_t computed;
  int32_t corrupted;
};

void SHA1_Reset(SHA1Context* context);
// Input after the result was computed, or past 2^64 - 1 bits, corrupts the context.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// False for a corrupted context. Otherwise completes the message the first
// time; the digest is intermediateHash[0..4], each word most significant byte
// first. The context is kept as it is, so a second call gives the same digest.
bool SHA1_Result(SHA1Context* context);
