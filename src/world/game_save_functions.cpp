// game_save, game_load, game_save_buffer and game_load_buffer: least bodies
// that hold the names' places in the game area's registration until saved
// games land (their handlers then replace these). They save and load nothing.
#include "world/game_builtins.h"

GAME_BUILTIN(F_GameLoad) {}
GAME_BUILTIN(F_GameSave) {}
GAME_BUILTIN(F_GameSaveBuffer) {}
GAME_BUILTIN(F_GameLoadBuffer) {}
