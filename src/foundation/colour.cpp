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

uint32_t Colour_PackBytes(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 16 | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]);
}

uint32_t Colour_ToHSV(uint32_t colour) {
  int32_t R = colour & 255, G = (colour >> 8) & 255, B = (colour >> 16) & 255;
  const float k = 1.0f / 255.0f;
  float r = float(R) * k, g = float(G) * k, b = float(B) * k;
  float max = std::max(r, std::max(g, b));
  float min = std::min(r, std::min(g, b));
  float delta = max - min;
  float s = max == 0.0f ? 0.0f : delta / max;
  float hue = 0.0f;
  if (s != 0.0f) {
    if (r == max)
      hue = 60.0f * float(G - B) / 255.0f / delta;
    else if (g == max)
      hue = 120.0f + 60.0f * float(B - R) / 255.0f / delta;
    else
      hue = 240.0f + 60.0f * float(R - G) / 255.0f / delta;
    if (hue < 0.0f) hue += 360.0f;
  }
  int32_t h = std::clamp(int32_t(hue * 255.0f / 360.0f + 0.5f), 0, 255);
  return Colour_Make(h, ToByte(s), ToByte(max));
}

uint32_t Colour_FromHSV(uint8_t hue, uint8_t saturation, uint8_t value) {
  float s = float(saturation) / 255.0f;
  float v = float(value) / 255.0f;
  if (s == 0.0f) return Colour_Make(ToByte(v), ToByte(v), ToByte(v));
  float f = float(hue) * 6.0f / 255.0f;
  if (float(hue) * 360.0f / 255.0f == 360.0f) f = 0.0f;  // hue 255 wraps to red
  int32_t i = int32_t(f);
  float fraction = f - float(i);
  float p = v * (1.0f - s);
  float q = v * (1.0f - s * fraction);
  float t = v * (1.0f - s * (1.0f - fraction));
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
    out |= (uint32_t(std::lrintf(ca * (1.0f - amount) + cb * amount)) & 255) << shift;
  }
  return out;
}

uint8_t Colour_FromFloat(float x) {
  if (!(x <= 1.0f)) return 255;  // above 1 or NaN
  if (x < 0.0f) return 0;
  return uint8_t(x * 255.0f);
}

uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0xFFFFFF) | (alpha & 0xFF) << 24; }

uint32_t Colour_WithAlpha2(uint32_t colour, uint32_t alpha) { return Colour_WithAlpha(colour, alpha); }

uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const float ca = float((a >> shift) & 255), cb = float((b >> shift) & 255);
    out |= (uint32_t(std::lrintf(std::fmaf(t, cb, (1.0f - t) * ca))) & 255) << shift;
  }
  return out;
}
