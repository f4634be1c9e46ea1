// The health bar of the rendering core.
#pragma once

#include <cstdint>

// A bar in the rectangle filled by amount (0..100) from the side given by
// direction (0..3), its colour blended from colour0 through colour50 to
// colour100; optionally a background and a border. Colours are 0xBBGGRR.
// Nothing is drawn yet.
void GR_DrawHealthbar(uint32_t backColour, uint32_t colour0, uint32_t colour50, uint32_t colour100, int32_t direction,
                      bool showBack, bool showBorder, float x1, float y1, float x2, float y2, float amount);
