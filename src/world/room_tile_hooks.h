// Registers the running room's legacy tiles with the tile built-ins and the
// drawing of background slots and tiles with the room draw.
#pragma once

void RoomTiles_RegisterHooks();
