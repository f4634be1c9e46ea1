// The room and game built-ins of the game area: room_goto, room_goto_previous,
// room_goto_next, room_previous, room_next, room_restart, game_end, game_restart, game_load, game_save,
// game_save_buffer, game_load_buffer.
#pragma once

// Registers them in their order (part of the game area's registration).
void Game_RegisterRoomFunctions();
