/*
 * Converts light definitions into the float rows of ScriptLights, then passes the same light to
 * the device calls. Defining a slot fills either its direction or its position row and zeroes the
 * other, and kind tells which one counts. Enabling is separate, so redefining a light keeps its on
 * or off state.
 */
#include "rendering/script_lights.h"

#include <cmath>

#include "rendering/render_state.h"

SScriptLights ScriptLights;

namespace {
void SetLightColour(int32_t index, uint32_t colour) {
  float* c = ScriptLights.colour[index];
  // Red is the low byte and the factor is about 1/255, so 0x0000FF gives red 1 and green and blue
  // 0.
  c[0] = float(colour & 0xFF) * 0.003921569f;
  c[1] = float((colour >> 8) & 0xFF) * 0.003921569f;
  c[2] = float((colour >> 16) & 0xFF) * 0.003921569f;
  c[3] = 1.0f;
}
void Set4(float* out, float a, float b, float c, float d) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
  out[3] = d;
}
}  // namespace

void ScriptLight_SetAmbient(uint32_t colour) {
  ScriptLights.ambient = colour;
  Light_SetAmbient(colour);
}

void ScriptLight_DefineDirection(int32_t index, float dx, float dy, float dz, uint32_t colour) {
  // The direction must not have zero length. For (0, 0, 2) the factor is 0.5: the table stores (0,
  // 0, -1, 1) while the device gets the unnegated (0, 0, 1).
  const float s = 1.0f / std::sqrt(dx * dx + dy * dy + dz * dz);
  dx *= s;
  dy *= s;
  dz *= s;
  Set4(ScriptLights.direction[index], -dx, -dy, -dz, 1.0f);
  Set4(ScriptLights.positionRange[index], 0, 0, 0, 0);
  SetLightColour(index, colour);
  ScriptLights.kind[index] = 0;
  Light_DefineDirection(index, colour | 0xFF000000u, dx, dy, dz);
}

void ScriptLight_DefinePoint(int32_t index, float x, float y, float z, float range, uint32_t colour) {
  Set4(ScriptLights.direction[index], 0, 0, 0, 0);
  Set4(ScriptLights.positionRange[index], x, y, z, range);
  SetLightColour(index, colour);
  ScriptLights.kind[index] = 1;
  Light_DefinePoint(index, colour | 0xFF000000u, x, y, z, range);
}

void ScriptLight_Enable(int32_t index, bool on) {
  ScriptLights.enabled[index] = on ? 1.0f : 0.0f;
  Light_Enable(index, on);
}

void ScriptLight_SetLighting(bool on) {
  ScriptLights.lighting = on;
  GR_D3D_SetLighting(on);
}

void ScriptLight_Get(int32_t index, double out[7]) {
  out[0] = ScriptLights.enabled[index];
  out[1] = ScriptLights.kind[index];
  const float* v = ScriptLights.kind[index] == 0 ? ScriptLights.direction[index] : ScriptLights.positionRange[index];
  for (int32_t i = 0; i < 4; ++i) out[2 + i] = v[i];
  uint32_t packed = 0;
  // The cast truncates, and channel i lands at bit 8 * i; the constant fourth value 1 becomes 0xFF
  // in the top byte.
  for (int32_t i = 0; i < 4; ++i) packed |= (uint32_t(int32_t(ScriptLights.colour[index][i] * 255.0f)) & 0xFF) << (8 * i);
  out[6] = double(packed);
}

void ScriptLight_Reset() { ScriptLights = SScriptLights{}; }
