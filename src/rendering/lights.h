// The device's light set for 3D drawing with the default programs: an
// ambient colour and eight slots, each directional or point, an enabled mask
// and the counts from which the lit program is chosen. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kLightSlots = 8;

struct SLightSet {
  float ambient[4] = {0, 0, 0, 1};
  float colour[kLightSlots][4] = {{1, 0, 0, 0}};
  float position[kLightSlots][4] = {};  // w 0 for a direction, 1 for a position
  float range[kLightSlots] = {};
  int32_t type[kLightSlots] = {};       // 0 directional, 1 point
  int32_t enabledMask = 0;
  int32_t directionalCount = 0, pointCount = 0;
  int32_t count = 0;                    // the larger of the two counts
};
extern SLightSet Lights;

// Colours are packed, red in the low byte; the alpha byte is not used.
void Light_SetAmbient(uint32_t colour);
void Light_DefineDirection(int32_t index, uint32_t colour, float dx, float dy, float dz);
// A range of 0 or less becomes 0.001.
void Light_DefinePoint(int32_t index, uint32_t colour, float x, float y, float z, float range);
void Light_Enable(int32_t index, bool on);
// Called when the world or view matrix changed; nothing to do.
void Transform_OnViewChanged();
// Back to the start values.
void Light_Reset();
