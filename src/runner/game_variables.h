// The runner's part of the built-in variable table: the game's globals.
#pragma once

// Binds room, score, lives, health, the game's identity, room_speed, the
// cursor, the score display and captions, fps and fps_real.
void GameVariables_Bind();
