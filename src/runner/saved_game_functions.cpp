/*
 * Passes the first script argument of each save or load call on to the saved-game code, leaving
 * the result value untouched. Without arguments the file forms pass null and the buffer forms do
 * nothing; loads are only queued.
 */
#include "runner/saved_game_functions.h"

#include "foundation/args.h"
#include "runner/saved_game.h"

void F_GameSave(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  Run_SaveGame(argc > 0 ? Arg_GetString(args, 0) : nullptr);
}

void F_GameLoad(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  Run_LoadGame(argc > 0 ? Arg_GetString(args, 0) : nullptr);
}

void F_GameSaveBuffer(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc > 0) Run_SaveGameToBuffer(Arg_GetInt32(args, 0));
}

void F_GameLoadBuffer(SValue&, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  if (argc > 0) Run_QueueLoadGameBuffer(Arg_GetInt32(args, 0));
}
