// Room services of the step (least bodies until drawing and layers land).
#pragma once

class CGameRoom;

// Draws the room: nothing is drawn until the rendering core exists.
void Room_Draw(CGameRoom* room);
void Room_UpdateLayerAnimation(CGameRoom* room);
