/*
 * Passes the script's save and load calls on to the registered runner commands, reading only the
 * first argument.
 */
#include "world/saved_game_functions.h"

#include "foundation/args.h"
#include "world/runner_commands.h"

// The result is left as it is, but for -1 when the file was not written.
void F_GameSave(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  // With no argument the command gets a null name. Before registration saveGame answers false, so
  // the result is -1.
  if (!World_RunnerCommands().saveGame(argc > 0 ? Arg_GetString(args, 0) : nullptr)) SValue_SetReal(result, -1);
}

void F_GameLoad(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  World_RunnerCommands().loadGame(argc > 0 ? Arg_GetString(args, 0) : nullptr);
}

void F_GameSaveBuffer(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc > 0) World_RunnerCommands().saveGameToBuffer(Arg_GetInt32(args, 0));
}

void F_GameLoadBuffer(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc > 0) World_RunnerCommands().queueLoadGameBuffer(Arg_GetInt32(args, 0));
}
