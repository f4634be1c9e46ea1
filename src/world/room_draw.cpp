#include "world/room_draw.h"

void DrawRoom() {}
