// The plain motion commands of the calling instance: snapping to a grid,
// wrapping around the room when moving out of it, and heading for a point.
#pragma once

class CGameInstance;

// x and y become the nearest multiples (ties to even) of hsnap and vsnap;
// a snap of 0 or less leaves its axis.
void Command_MoveSnap(CGameInstance* instance, float hsnap, float vsnap);
// An instance moving out of the room on an axis reappears at the other side
// (by the room's size plus its sprite's scaled size).
void Command_MoveWrap(CGameInstance* instance, bool horizontal, bool vertical);
// hspeed and vspeed point at (x, y); then the speed becomes speed.
void Command_MoveTowardsPoint(CGameInstance* instance, float x, float y, float speed);
