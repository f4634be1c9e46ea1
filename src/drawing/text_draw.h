// Text output of the drawing subsystem.
#pragma once

#include <cstdint>

// Draws the text (line breaks start new lines) at (x, y) with the line
// separation and wrapping width (-1: the defaults). No glyphs are built yet,
// so nothing is drawn.
void Text_Draw(const char* text, int32_t separation, int32_t width, float x, float y);
