// The room draw of each frame: the pre-draw pass, every visible view (or
// the whole room) into the application surface, the post-draw pass, the
// application surface onto the window and the GUI passes. Inside a view the
// room's layers (or, without layers, its instances by depth) are drawn.
#pragma once

#include <cstdint>

class CGameRoom;

// Draws the running room.
void DrawRoom();
// Each frame before the views are drawn: cameras of the visible views follow
// their targets, and the window mapping learns the views.
void Room_UpdateViews(CGameRoom* room);
// Factors from view ports to application-surface pixels: the surface size
// over the extent of the visible ports (1 without views).
extern float Room_PortScaleX, Room_PortScaleY;
// Whether the GUI passes are running.
bool Room_DrawingGUI();
// Registers the room hooks of surfaces and cameras.
void RoomDraw_RegisterHooks();
