/*
 * Hands the value straight back, touching neither GL nor device state.
 */
#include "rendering/gr_d3d.h"

int64_t GR_D3D_PrepareForMessage(int64_t value) { return value; }
