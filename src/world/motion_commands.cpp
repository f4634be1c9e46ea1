/*
 * Moves an instance by plain arithmetic on its position and speed; each command does nothing
 * without an instance.
 */
#include "world/motion_commands.h"

#include <cmath>

#include "drawing/sprite.h"
#include "world/instance.h"
#include "world/room.h"

void Command_MoveSnap(CGameInstance* instance, float hsnap, float vsnap) {
  if (!instance) return;
  float x = instance->m_x, y = instance->m_y;
  // With hsnap 16, x 37 is 2.3125 steps and goes to 32; x 40 is 2.5 steps and also goes to 32.
  if (hsnap > 0.0f) x = float(std::nearbyint(double(x) / hsnap) * hsnap);
  if (vsnap > 0.0f) y = float(std::nearbyint(double(y) / vsnap) * vsnap);
  instance->SetPosition(x, y);
}

void Command_MoveWrap(CGameInstance* instance, bool horizontal, bool vertical) {
  CGameRoom* room = Room_Running();
  if (!instance || !room) return;
  float w = 0.0f, h = 0.0f;
  if (CSprite* sprite = Sprite_Exists(instance->m_spriteIndex) ? Sprite_Get(instance->m_spriteIndex) : nullptr) {
    w = float(sprite->m_width) * instance->m_imageXScale;
    h = float(sprite->m_height) * instance->m_imageYScale;
  }
  const float roomWidth = float(room->m_width), roomHeight = float(room->m_height);
  float x = instance->m_x, y = instance->m_y;
  if (horizontal) {
    // Only outward movement wraps, so an instance entering from outside is left alone. In a room
    // 640 wide, a 32 wide sprite at x -1 moving left lands at 671.
    if (instance->m_hspeed < 0.0f && x < 0.0f) x += w + roomWidth;
    if (instance->m_hspeed > 0.0f && x >= roomWidth) x -= w + roomWidth;
  }
  if (vertical) {
    if (instance->m_vspeed < 0.0f && y < 0.0f) y += h + roomHeight;
    if (instance->m_vspeed > 0.0f && y >= roomHeight) y -= h + roomHeight;
  }
  if (x != instance->m_x || y != instance->m_y) instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CGameInstance* instance, float x, float y, float speed) {
  if (!instance) return;
  instance->SetHSpeed(x - instance->m_x);
  instance->SetVSpeed(y - instance->m_y);
  // Comes last, because the two calls above leave a speed as long as the distance to the point.
  instance->SetSpeed(speed);
}
