// The debug font: the glyph table of the built-in font image (256 x 128,
// characters 32 to 136; the runner's built-in resources draw characters 32
// to 126 into these cells, the rest are empty). Each character has four
// bytes: x, y, advance (width) and height of its cell on the image.
#pragma once

#include <cstdint>

constexpr int32_t kDebugFontFirst = 32;
constexpr int32_t kDebugFontLast = 136;

const uint8_t* DebugFont_GlyphTable();
