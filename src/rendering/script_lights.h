// The light tables that the light built-ins keep for script shaders: eight
// slots of direction, position and range, colour, enabled flag and kind, the
// ambient colour word and the lighting flag. Every definition is also handed
// to the device's light set (lights.h), which feeds the default programs.
// They live for the run. Main thread only.
#pragma once

#include <cstdint>

#include "rendering/lights.h"

struct SScriptLights {
  float direction[kLightSlots][4] = {};     // directional: the negated unit direction and 1
  float positionRange[kLightSlots][4] = {}; // point: x, y, z, range
  float colour[kLightSlots][4] = {};        // red, green, blue (0..1) and 1
  float enabled[kLightSlots] = {};
  int32_t kind[kLightSlots] = {};           // 0 directional, 1 point
  uint32_t ambient = 0xFFFFFFFFu;
  bool lighting = false;
};
extern SScriptLights ScriptLights;

// Index checks are the caller's: each takes a slot 0..7.
void ScriptLight_SetAmbient(uint32_t colour);
void ScriptLight_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour);
void ScriptLight_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour);
void ScriptLight_Enable(int32_t index, bool on);
void ScriptLight_SetLighting(bool on);
// enabled, kind, four values of direction (kind 0) or position-range, and the
// colour packed back into one word.
void ScriptLight_Get(int32_t index, double out[7]);
// Back to the start values (tests).
void ScriptLight_Reset();
