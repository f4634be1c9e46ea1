#include "world/world_frame.h"

void Room_Draw(CGameRoom*) {}
void Room_UpdateLayerAnimation(CGameRoom*) {}
