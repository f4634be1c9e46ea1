// Reading the frame buffer back for the screen save, which ends in the PNG
// writer. There is no window yet: nothing is read back.
#pragma once

#include <cstdint>

#include "rendering/png_writer.h"
#include "rendering/window_mapping.h"

// Reads the frame buffer rectangle back into a new memory-manager block of
// RGBA pixels (rows top to bottom) that the caller frees; null on failure.
uint8_t* GR_ReadScreenPixels(int32_t width, int32_t height, int32_t x, int32_t y, int32_t* outWidth,
                             int32_t* outHeight);
