// The saved-game built-ins: game_save, game_load, game_save_buffer,
// game_load_buffer. Each takes its first argument (a file name or a buffer
// index), calls the runner's command for it (world/runner_commands.h) and
// leaves the script's result as it was.
#pragma once

#include "foundation/value.h"

class CGameInstance;

void F_GameSave(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_GameLoad(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_GameSaveBuffer(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void F_GameLoadBuffer(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
