/*
 * Computes MD5 and SHA-1 digests of data handed over in pieces of any size. Both gather bytes in a
 * 64-byte block inside the caller's context and mix it into the running state whenever it fills,
 * so nothing is shared between contexts. A context is first initialised, then fed, then finished,
 * which adds the padding and the message length in bits. MD5 writes its result to the digest
 * bytes, while SHA-1 leaves it as five words in intermediateHash.
 */
#include "foundation/digest.h"

#include <cstring>

namespace {

// n must be 1 to 31: a shift by 0 would make the right shift 32 bits wide, which is undefined.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Per-round shift amounts and sine-derived constants of RFC 1321.
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void Md5AddByte(MD5Context* context, uint8_t byte) {
  // The count is in bits, so the position in the block follows from it and needs no field of its
  // own.
  uint32_t index = (context->count[0] >> 3) & 63;
  context->buffer[index] = byte;
  context->count[0] += 8;
  // The low word is below 8 just after it wraps: 0xFFFFFFF8 plus 8 gives 0, and the carry goes to
  // the high word.
  if (context->count[0] < 8) ++context->count[1];
  if (index == 63) MD5_Transform(context->state, context->buffer);
}

void Sha1ProcessMessageBlock(SHA1Context* context) {
  constexpr uint32_t K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
  uint32_t W[80];
  const uint8_t* block = context->messageBlock;
  // SHA-1 reads its words high byte first, the reverse of MD5_Transform.
  for (int t = 0; t < 16; ++t)
    W[t] = uint32_t(block[t * 4]) << 24 | uint32_t(block[t * 4 + 1]) << 16 | uint32_t(block[t * 4 + 2]) << 8 |
           uint32_t(block[t * 4 + 3]);
  for (int t = 16; t < 80; ++t) W[t] = RotateLeft(W[t - 3] ^ W[t - 8] ^ W[t - 14] ^ W[t - 16], 1);

  uint32_t* H = context->intermediateHash;
  uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
  for (int t = 0; t < 80; ++t) {
    uint32_t f;
    if (t < 20)
      f = (B & C) | (~B & D);
    else if (t < 40 || t >= 60)
      f = B ^ C ^ D;
    else
      f = (B & C) | (B & D) | (C & D);
    uint32_t temp = RotateLeft(A, 5) + f + E + W[t] + K[t / 20];
    E = D;
    D = C;
    C = RotateLeft(B, 30);
    B = A;
    A = temp;
  }
  H[0] += A;
  H[1] += B;
  H[2] += C;
  H[3] += D;
  H[4] += E;
  context->messageBlockIndex = 0;
}

void Sha1PadMessage(SHA1Context* context) {
  context->messageBlock[context->messageBlockIndex++] = 0x80;
  // The length needs the last 8 bytes. With 55 bytes pending the marker brings the index to 56 and
  // one block is enough; with 56 it becomes 57, so this block is zero-filled and a second one
  // carries the length.
  if (context->messageBlockIndex > 56) {
    while (context->messageBlockIndex < 64) context->messageBlock[context->messageBlockIndex++] = 0;
    Sha1ProcessMessageBlock(context);
  }
  while (context->messageBlockIndex < 56) context->messageBlock[context->messageBlockIndex++] = 0;
  for (int i = 0; i < 4; ++i) {
    context->messageBlock[56 + i] = uint8_t(context->lengthHigh >> (24 - 8 * i));
    context->messageBlock[60 + i] = uint8_t(context->lengthLow >> (24 - 8 * i));
  }
  Sha1ProcessMessageBlock(context);
}

}  // namespace

void MD5_Init(MD5Context* context) {
  context->count[0] = context->count[1] = 0;
  context->state[0] = 0x67452301;
  context->state[1] = 0xefcdab89;
  context->state[2] = 0x98badcfe;
  context->state[3] = 0x10325476;
}

void MD5_Update(MD5Context* context, const void* bytes, size_t length) {
  auto* in = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length; ++i) Md5AddByte(context, in[i]);
}

void MD5_Final(MD5Context* context) {
  uint8_t length[8];
  // Saved before padding, because Md5AddByte counts the padding bytes as well.
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(context->count[i / 4] >> (8 * (i % 4)));
  Md5AddByte(context, 0x80);
  while (((context->count[0] >> 3) & 63) != 56) Md5AddByte(context, 0);
  for (uint8_t byte : length) Md5AddByte(context, byte);
  for (int i = 0; i < 16; ++i) context->digest[i] = uint8_t(context->state[i / 4] >> (8 * (i % 4)));
}

void MD5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t X[16];
  for (int i = 0; i < 16; ++i)
    X[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
           uint32_t(block[i * 4 + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int k;
    switch (round) {
      case 0: f = (b & c) | (~b & d); k = i; break;
      // The masks keep k within the 16 words while changing their order: i = 16 gives 81 & 15 = 1,
      // i = 17 gives 6.
      case 1: f = (b & d) | (c & ~d); k = (5 * i + 1) & 15; break;
      case 2: f = b ^ c ^ d; k = (3 * i + 5) & 15; break;
      default: f = c ^ (b | ~d); k = (7 * i) & 15; break;
    }
    uint32_t rotated = RotateLeft(a + f + X[k] + kMd5Sine[i], kMd5Shift[round][i & 3]);
    a = d;
    d = c;
    c = b;
    b = b + rotated;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

void SHA1_Reset(SHA1Context* context) {
  context->lengthLow = context->lengthHigh = 0;
  context->messageBlockIndex = 0;
  context->intermediateHash[0] = 0x67452301;
  context->intermediateHash[1] = 0xEFCDAB89;
  context->intermediateHash[2] = 0x98BADCFE;
  context->intermediateHash[3] = 0x10325476;
  context->intermediateHash[4] = 0xC3D2E1F0;
  context->computed = 0;
  context->corrupted = 0;
}

void SHA1_Input(SHA1Context* context, const void* bytes, size_t length) {
  // Comes before the flag test, so an empty piece does not spoil a finished context.
  if (length == 0) return;
  if (context->computed || context->corrupted) {
    // Data after the result would follow the padding, so the context is marked and SHA1_Result
    // answers false until SHA1_Reset.
    context->corrupted = 1;
    return;
  }
  auto* in = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < length && !context->corrupted; ++i) {
    context->messageBlock[context->messageBlockIndex++] = in[i];
    context->lengthLow += 8;
    // A carry out of both length words means that the bit count no longer fits 64 bits, and input
    // stops there.
    if (context->lengthLow == 0 && ++context->lengthHigh == 0) context->corrupted = 1;
    if (context->messageBlockIndex == 64) Sha1ProcessMessageBlock(context);
  }
}

bool SHA1_Result(SHA1Context* context) {
  if (context->corrupted) return false;
  // Padding changes the hash, so it is done once; later calls leave the result as it is.
  if (!context->computed) {
    Sha1PadMessage(context);
    context->computed = 1;
  }
  return true;
}
