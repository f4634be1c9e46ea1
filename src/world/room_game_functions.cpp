#include "world/room_game_functions.h"

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "runner/room_commands.h"
#include "runner/saved_game_functions.h"
#include "world/game_control.h"
#include "world/room_table.h"

namespace {

void F_RoomGoto(SValue&, CGameInstance*, CGameInstance*, int, SValue* args) {
  Command_RoomGoto(Arg_GetInt32(args, 0), 0);
}
void F_RoomGotoPrevious(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { Command_RoomGotoPrevious(); }
void F_RoomGotoNext(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { Command_RoomGotoNext(); }
void F_RoomPrevious(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  const int32_t room = Arg_GetInt32(args, 0);
  SValue_SetReal(result, !Room_Exists(room) || room == Room_First() ? -1 : Room_Previous(room));
}
void F_RoomNext(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  const int32_t room = Arg_GetInt32(args, 0);
  SValue_SetReal(result, !Room_Exists(room) || room == Room_Last() ? -1 : Room_Next(room));
}
void F_RoomRestart(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { Command_RoomRestart(); }
void F_GameEnd(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { Game_End(); }
void F_GameRestart(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { Command_GameRestart(); }

}  // namespace

void Game_RegisterRoomFunctions() {
  Code_Function_Register("room_goto", F_RoomGoto, 1, 0);
  Code_Function_Register("room_goto_previous", F_RoomGotoPrevious, 0, 0);
  Code_Function_Register("room_goto_next", F_RoomGotoNext, 0, 0);
  Code_Function_Register("room_previous", F_RoomPrevious, 1, 0);
  Code_Function_Register("room_next", F_RoomNext, 1, 0);
  Code_Function_Register("room_restart", F_RoomRestart, 0, 0);
  Code_Function_Register("game_end", F_GameEnd, 0, 0);
  Code_Function_Register("game_restart", F_GameRestart, 0, 0);
  Code_Function_Register("game_load", F_GameLoad, 1, 0);
  Code_Function_Register("game_save", F_GameSave, 1, 0);
  Code_Function_Register("game_save_buffer", F_GameSaveBuffer, 1, 0);
  Code_Function_Register("game_load_buffer", F_GameLoadBuffer, 1, 0);
}
