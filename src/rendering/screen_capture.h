// Reading the frame buffer back and writing RGBA pixels as PNG files (the
// screen save). There is no window yet: nothing is read back.
#pragma once

#include <cstdint>

#include "rendering/window_mapping.h"

// Reads the frame buffer rectangle back into a new memory-manager block of
// RGBA pixels (rows top to bottom) that the caller frees; null on failure.
uint8_t* GR_ReadScreenPixels(int32_t width, int32_t height, int32_t x, int32_t y, int32_t* outWidth,
                             int32_t* outHeight);
// Writes width x height RGBA pixels (rows top to bottom) as an 8-bit RGBA PNG
// file of the save area; false when the size is not positive or the file
// cannot be written.
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);
