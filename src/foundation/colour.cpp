/*
 * Packs three 8-bit channels into one integer and converts or blends such values. The HSV pair
 * works in floats from 0 to 1 and returns to bytes through ToByte, which rounds, while
 * Colour_FromFloat truncates. The blends treat the three low bytes alike, whatever they hold, and
 * leave the top byte 0.
 */
#include "foundation/colour.h"

#include <algorithm>
#include <cmath>

namespace {
int32_t ToByte(float x) { return std::clamp(int32_t(x * 255.0f + 0.5f), 0, 255); }
}  // namespace

uint32_t Colour_Make(int32_t a, int32_t b, int32_t c) {
  return uint32_t(a & 255) | uint32_t(b & 255) << 8 | uint32_t(c & 255) << 16;
}

uint32_t Colour_PackRGB(int32_t r, int32_t g, int32_t b) {
  return uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
}

// Undoes the byte order of Colour_PackRGB: red is 0xFF0000 there, stored as 0, 0, 255, and comes
// back as 0x0000FF.
uint32_t Colour_PackBytes(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]);
}

uint32_t Colour_ToHSV(uint32_t colour) {
  const int32_t r = colour & 255, g = (colour >> 8) & 255, b = (colour >> 16) & 255;
  const float k = 0.003921569f;  // 1/255
  const float R = float(r) * k, G = float(g) * k, B = float(b) * k;
  const float max = std::max(R, std::max(G, B)), min = std::min(R, std::min(G, B));
  const float delta = max - min;
  const float s = max == 0.0f ? 0.0f : delta / max;
  float hue = 0.0f;
  // A saturation of 0 means delta is 0, so this also guards the divisions.
  if (s != 0.0f) {
    // Ties go to red, then green.
    if (R == max) {
      // 0.23529413 is 60/255, as the channels here are bytes while delta is a fraction.
      hue = float(g - b) * 0.23529413f / delta;
    } else if (G == max) {
      hue = float(b - r) * 0.23529413f / delta + 120.0f;
    } else {
      hue = float(r - g) * 0.23529413f / delta + 240.0f;
    }
    if (hue < 0.0f) hue += 360.0f;
  }
  // Scales degrees by 255/360: pure green has hue 120, and 120 * 0.7083333 + 0.5 = 85.5 gives 85.
  const int32_t h = std::clamp(int32_t(hue * 0.7083333f + 0.5f), 0, 255);
  return Colour_Make(h, ToByte(s), ToByte(max));
}

uint32_t Colour_FromHSV(uint8_t hue, uint8_t saturation, uint8_t value) {
  const float s = float(saturation) * 0.003921569f;
  const float v = float(value) * 0.003921569f;
  if (s == 0.0f) return Colour_Make(ToByte(v), ToByte(v), ToByte(v));
  float f = float(hue) * 0.023529414f;                   // 6/255
  if (float(hue) * 1.4117647f == 360.0f) f = 0.0f;      // hue 255 wraps to red
  // The sector of 60 degrees. Within it v is the largest channel, p the smallest, q falls and t
  // rises; hue 85 lands at the start of sector 2, which is green.
  const int32_t i = int32_t(f);
  const float fraction = f - float(i);
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * fraction);
  const float t = v * (1.0f - s * (1.0f - fraction));
  float r, g, b;
  switch (i) {
    case 0: r = v, g = t, b = p; break;
    case 1: r = q, g = v, b = p; break;
    case 2: r = p, g = v, b = t; break;
    case 3: r = p, g = q, b = v; break;
    case 4: r = t, g = p, b = v; break;
    default: r = v, g = p, b = q; break;
  }
  return Colour_Make(ToByte(r), ToByte(g), ToByte(b));
}

uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    float ca = float((a >> shift) & 255), cb = float((b >> shift) & 255);
    // The mask wraps rather than clamps: channels 0 and 200 with amount 2 make 400, kept as 144.
    out |= (uint32_t(std::lrintf(ca * (1.0f - amount) + cb * amount)) & 255) << shift;
  }
  return out;
}

uint8_t Colour_FromFloat(float x) {
  if (!(x <= 1.0f)) return 255;  // above 1 or NaN
  if (x < 0.0f) return 0;
  // 0.5 gives 127 here, where ToByte gives 128.
  return uint8_t(x * 255.0f);
}

uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | (alpha & 0xFF) << 24; }

uint32_t Colour_WithAlpha2(uint32_t colour, uint32_t alpha) { return Colour_WithAlpha(colour, alpha); }

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 255), cb = float((b >> shift) & 255);
    // The fused form rounds once less than Colour_Merge, so the two can differ near a tie.
    out |= (uint32_t(std::lrintf(std::fmaf(t, cb, (1.0f - t) * ca))) & 255) << shift;
  }
  return out;
}
