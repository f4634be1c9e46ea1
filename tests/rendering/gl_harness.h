// The rendering tests' harness: one offscreen GL ES 2 context for the whole
// test program (made before the first test, with MESA_GLES_VERSION_OVERRIDE
// 2.0 so that a call needing ES 3 fails), a fixture that puts the device back
// into its start state, read-back (RGBA, top row first), a draw-call
// counter, capability overrides for rounding cases Mesa's own capabilities
// never reach, and comparison against reference pictures.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "host/gl_calls.h"
#include "image_compare.h"
#include "rendering/batch.h"

constexpr int32_t kTargetWidth = 64, kTargetHeight = 64;

using TPixel = std::array<uint8_t, 4>;

// Device state as after start-up, the target cleared to opaque black.
class CRenderTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The whole target after flushing the batch, top row first.
  static SImage ReadBack();
  static TPixel Pixel(int32_t x, int32_t y);
  // Compares with tests/rendering/references/<name>.png; VANTOR_UPDATE_REFERENCES=1
  // in the environment writes the reference instead (review it before committing).
  static void ExpectMatchesReference(const SImage& image, const std::string& name, int32_t tolerance,
                                     int32_t allowed);
};

// Counts glDrawArrays calls while it lives.
class CDrawCallCounter {
 public:
  CDrawCallCounter();
  ~CDrawCallCounter();
  int32_t Count() const;
};

// Device capabilities changed while it lives.
class CCapabilityOverride {
 public:
  CCapabilityOverride(bool npotTextures, int32_t maxTextureSize);
  ~CCapabilityOverride();

 private:
  bool m_Npot;
  int32_t m_MaxSize;
};

// Colour words as the vertices hold them: red in the low byte.
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }
inline TPixel PixelOf(uint32_t colour) {
  return {uint8_t(colour), uint8_t(colour >> 8), uint8_t(colour >> 16), uint8_t(colour >> 24)};
}

// A triangle in target pixels of one fixed layout, texture null for the white one.
void DrawTriangle(int32_t kind, const float (&points)[3][2], uint32_t colour, int32_t type = PR_TRIANGLELIST);
// Two triangles covering the rectangle (x0, y0)-(x1, y1).
void DrawRectangle(float x0, float y0, float x1, float y1, uint32_t colour);

void PrintTo(const TPixel& pixel, std::ostream* out);
