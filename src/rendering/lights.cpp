/*
 * Maintains the shared Lights set that 3D drawing reads. The define calls fill a slot, and
 * Light_Enable updates the mask and recounts the enabled slots by type. Define a light before
 * enabling it, because the counts are taken from the slot types at that moment.
 */
#include "rendering/lights.h"

#include "rendering/batch.h"
#include "rendering/graphics_device.h"

SLightSet Lights;

namespace {

constexpr float kByteToUnit = 0.003921569f;

// The lowest byte is red: 0xFF0080FF gives red 1, green about 0.502 and blue 0, with alpha fixed
// at 1.
void SetColour(float* out, uint32_t colour) {
  out[0] = float(colour & 0xFF) * kByteToUnit;
  out[1] = float((colour >> 8) & 0xFF) * kByteToUnit;
  out[2] = float((colour >> 16) & 0xFF) * kByteToUnit;
  out[3] = 1.0f;
}

}  // namespace

// The light set is read when a batch is drawn: every change draws what was
// queued under the lights before it first.
void Light_SetAmbient(uint32_t colour) {
  Batch_Flush();
  SetColour(Lights.ambient, colour);
}

void Light_DefineDirection(int32_t index, uint32_t colour, float dx, float dy, float dz) {
  Batch_Flush();
  // The index wraps into the eight slots, so 9 addresses slot 1.
  const int32_t slot = index & 7;
  SetColour(Lights.colour[slot], colour);
  if (GraphicsDevice.programmable != 1) return;
  float* p = Lights.position[slot];
  p[0] = dx;
  p[1] = dy;
  p[2] = dz;
  p[3] = 0;
  Lights.range[slot] = 1000000.0f;
  Lights.type[slot] = 0;
}

void Light_DefinePoint(int32_t index, uint32_t colour, float x, float y, float z, float range) {
  Batch_Flush();
  const int32_t slot = index & 7;
  SetColour(Lights.colour[slot], colour);
  float* p = Lights.position[slot];
  p[0] = x;
  p[1] = y;
  p[2] = z;
  p[3] = 1;
  // The comparison is false for NaN as well, which therefore also becomes 0.001.
  Lights.range[slot] = range > 0 ? range : 0.001f;
  if (GraphicsDevice.programmable == 1) Lights.type[slot] = 1;
}

void Light_Enable(int32_t index, bool on) {
  if (GraphicsDevice.programmable != 1) return;
  Batch_Flush();
  const int32_t bit = 1 << (index & 7);
  Lights.enabledMask = on ? (Lights.enabledMask | bit) : (Lights.enabledMask & ~bit);
  // Counted afresh from the mask, so enabling a slot twice cannot count it twice. Two directional
  // lights and one point light give a count of 2.
  Lights.directionalCount = Lights.pointCount = 0;
  for (int32_t slot = 0; slot < kLightSlots; ++slot) {
    if (!(Lights.enabledMask & (1 << slot))) continue;
    if (Lights.type[slot] == 0) ++Lights.directionalCount;
    if (Lights.type[slot] == 1) ++Lights.pointCount;
  }
  Lights.count = Lights.directionalCount > Lights.pointCount ? Lights.directionalCount : Lights.pointCount;
}

void Transform_OnViewChanged() {}

void Light_Reset() { Lights = SLightSet(); }
