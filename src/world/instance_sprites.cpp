// Until the sprite resources are loaded no sprite exists: instances have no
// mask and every mask test is false.
#include "world/instance_sprites.h"

bool InstanceSprite_Facts(int32_t, SSpriteFacts&) { return false; }
bool InstanceSprite_Point(int32_t, int32_t, const SInstanceBox&, int32_t, int32_t, int32_t, int32_t, float, float,
                          float) {
  return false;
}
bool InstanceSprite_Rectangle(int32_t, int32_t, const SInstanceBox&, int32_t, int32_t, const SInstanceBox&, float,
                              float, float) {
  return false;
}
bool InstanceSprite_Ellipse(int32_t, int32_t, const SInstanceBox&, int32_t, int32_t, const SInstanceBox&, float,
                            float, float) {
  return false;
}
bool InstanceSprite_Line(int32_t, int32_t, const SInstanceBox&, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                         float, float, float) {
  return false;
}
bool InstanceSprite_Sprites(const CGameInstance*, int32_t, const CGameInstance*, int32_t, int32_t, int32_t, int32_t,
                            int32_t) {
  return false;
}
