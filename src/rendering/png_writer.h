// Saving RGBA pixels as a PNG file in the save area: screen, surface, sprite
// and background saves end here.
#pragma once

#include <cstdint>

// Writes width x height pixels (rows top to bottom, bytes red, green, blue,
// alpha) as an 8-bit RGBA PNG under the name in the save area, creating its
// folder first. False when the name is refused, the file cannot be opened or
// libpng fails (a file already opened is still closed, so written).
bool write_png_file(const char* name, const uint8_t* pixels, int32_t width, int32_t height);
