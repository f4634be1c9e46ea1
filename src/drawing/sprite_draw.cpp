#include "drawing/sprite.h"

void CSprite::Draw(int32_t, uint32_t, float, float, float, float, float, float) const {}
