// Colour packing and conversions. The engine colour holds red in the low
// byte, green in the middle byte and blue in the high byte. The packed HSV
// form holds hue (0..255 for 0..360 degrees) low, saturation middle and value high.
#pragma once

#include <cstdint>

// (a & 255) | (b & 255) << 8 | (c & 255) << 16: the engine colour of red,
// green, blue; also packs hue, saturation, value into the HSV form.
uint32_t Colour_Make(int32_t a, int32_t b, int32_t c);
// Red high: as three stored bytes blue, green, red.
uint32_t Colour_PackRGB(int32_t r, int32_t g, int32_t b);
// The three stored bytes of Colour_PackRGB back to an engine colour.
uint32_t Colour_PackBytes(const uint8_t* bytes);
uint32_t Colour_ToHSV(uint32_t colour);
uint32_t Colour_FromHSV(uint8_t hue, uint8_t saturation, uint8_t value);
// Per channel the nearest integer (ties to even, single precision) to
// a * (1 - amount) + b * amount, low 8 bits kept; amounts are not clamped.
uint32_t Colour_Merge(uint32_t a, uint32_t b, float amount);

// A float in 0..1 as a byte: clamped (a NaN counts as 1), times 255,
// truncated toward zero.
uint8_t Colour_FromFloat(float x);
// (colour & 0xFFFFFF) with the low byte of alpha in the top byte.
uint32_t Colour_WithAlpha(uint32_t colour, uint32_t alpha);
uint32_t Colour_WithAlpha2(uint32_t colour, uint32_t alpha);
// Per channel the nearest integer (ties to even) to (1 - t) * a + t * b,
// computed as one fused multiply-add; low 8 bits kept, top byte 0.
uint32_t Colour_Lerp(uint32_t a, uint32_t b, float t);
