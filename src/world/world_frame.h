// Room services of the step.
#pragma once

class CGameRoom;

// Draws the running room (DrawRoom).
void Room_Draw(CGameRoom* room);
// Once per step: layers move by their speeds, background and sprite elements
// advance their image index, tilemaps their animation frame.
void Room_UpdateLayerAnimation(CGameRoom* room);
