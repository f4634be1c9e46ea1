/*
 * Converts bytes to Base64 text and back through 24-bit groups, three bytes to four characters.
 * DecodeChar mirrors the order of kAlphabet, so the two must change together.
 */
#include "foundation/base64.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of an alphabet character, or -1: an explicit ASCII table, so the
// result never depends on the locale.
int DecodeChar(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void Base64_Encode(const void* bytes, int32_t count, char* out) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  int32_t o = 0;
  int32_t i = 0;
  // Takes whole triples: "Man" is 0x4D616E, which splits into 19, 22, 5, 46 and gives "TWFu".
  for (; i + 2 < count; i += 3) {
    uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = kAlphabet[(group >> 6) & 63];
    out[o++] = kAlphabet[group & 63];
  }
  // The missing low bits are zero: "M" gives "TQ==" and "Ma" gives "TWE=".
  if (count - i == 1) {
    uint32_t group = uint32_t(in[i]) << 16;
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (count - i == 2) {
    uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8);
    out[o++] = kAlphabet[(group >> 18) & 63];
    out[o++] = kAlphabet[(group >> 12) & 63];
    out[o++] = kAlphabet[(group >> 6) & 63];
    out[o++] = '=';
  }
  out[o] = '\0';
}

int32_t Base64_Decode(const char* text, int32_t capacity, uint8_t* out, bool terminate) {
  if (capacity <= 0) return 0;
  int32_t written = 0;
  auto put = [&](uint8_t byte) {
    // The last byte of out is held back even without terminate; bytes that do not fit are dropped
    // and not counted. With capacity 3, "TWFu" stores "Ma" and answers 2.
    if (written < capacity - 1) out[written++] = byte;
  };
  if (text != nullptr) {
    for (const char* p = text;;) {
      int values[4];
      int valid = 0;
      while (valid < 4) {
        int v = DecodeChar(p[valid]);
        // The text's zero byte also decodes to -1, so reading stops there and does not run past
        // the end.
        if (v < 0) break;
        values[valid++] = v;
      }
      for (int k = valid; k < 4; ++k) values[k] = 0;
      uint32_t group = (uint32_t(values[0]) << 18) | (uint32_t(values[1]) << 12) | (uint32_t(values[2]) << 6) |
                       uint32_t(values[3]);
      // A lone character carries 6 bits, too few for a byte, and gives nothing.
      if (valid >= 2) put(uint8_t(group >> 16));
      if (valid >= 3) put(uint8_t(group >> 8));
      if (valid == 4) put(uint8_t(group));
      if (valid < 4) break;
      p += 4;
    }
  }
  if (terminate && written < capacity) out[written] = 0;
  return written;
}
