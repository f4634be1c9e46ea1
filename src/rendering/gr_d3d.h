// The graphics device layer.
#pragma once

#include <cstdint>

// Hook before an error box or an input dialog; returns its argument.
int64_t GR_D3D_PrepareForMessage(int64_t value);
