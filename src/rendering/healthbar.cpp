/*
 * Defines GR_DrawHealthbar with an empty body, so calls draw nothing.
 */
#include "rendering/healthbar.h"

void GR_DrawHealthbar(uint32_t, uint32_t, uint32_t, uint32_t, int32_t, bool, bool, float, float, float, float,
                      float) {}
