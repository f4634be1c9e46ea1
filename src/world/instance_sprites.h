// What instances read of sprites: the facts of a sprite and its mask tests,
// in one place between the instances and the sprite resources.
#pragma once

#include <cstdint>

#include "world/instance.h"

struct SSpriteFacts {
  int32_t frames = 0;
  int32_t width = 0, height = 0;
  int32_t xorigin = 0, yorigin = 0;
  SInstanceBox mask;  // the mask's bounding box
  bool precise = false;
  bool skeleton = false;
};

// False when no sprite has that index.
bool InstanceSprite_Facts(int32_t index, SSpriteFacts& facts);

// The mask tests of a sprite frame (precise masks); coordinates already
// converted to integers where the callers round them.
bool InstanceSprite_Point(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y, int32_t px,
                          int32_t py, float xscale, float yscale, float angle);
bool InstanceSprite_Rectangle(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y,
                              const SInstanceBox& rectangle, float xscale, float yscale, float angle);
bool InstanceSprite_Ellipse(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y,
                            const SInstanceBox& rectangle, float xscale, float yscale, float angle);
bool InstanceSprite_Line(int32_t sprite, int32_t frame, const SInstanceBox& box, int32_t x, int32_t y, int32_t x1,
                         int32_t y1, int32_t x2, int32_t y2, float xscale, float yscale, float angle);
bool InstanceSprite_Sprites(const CGameInstance* a, int32_t spriteA, const CGameInstance* b, int32_t spriteB,
                            int32_t xa, int32_t ya, int32_t xb, int32_t yb);
