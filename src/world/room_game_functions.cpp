// The room and game built-ins of the game area: room changes, the game's end
// and restart, transitions (not supported) and sleep.
#include "world/room_game_functions.h"

#include "foundation/args.h"
#include "foundation/timing.h"
#include "library/builtin_handler.h"
#include "world/game_builtins.h"
#include "world/game_control.h"
#include "world/room_table.h"
#include "world/runner_commands.h"

void SValue_CopyIfArray(SValue& destination, const SValue& source) {
  if (SValue_Kind(source) != VALUE_ARRAY || !source.pRefArray) return;
  SValue_Copy(destination, source);
}

VANTOR_BUILTIN_ARGS(F_RoomGoto, 1) { World_RunnerCommands().roomGoto(Arg_GetInt32(args, 0), 0); }
VANTOR_BUILTIN(F_RoomGotoPrevious) { World_RunnerCommands().roomGotoPrevious(); }
VANTOR_BUILTIN(F_RoomGotoNext) { World_RunnerCommands().roomGotoNext(); }
VANTOR_BUILTIN_ARGS(F_RoomPrevious, 1) {
  const int32_t room = Arg_GetInt32(args, 0);
  SValue_SetReal(result, !Room_Exists(room) || room == Room_First() ? -1 : Room_Previous(room));
}
VANTOR_BUILTIN_ARGS(F_RoomNext, 1) {
  const int32_t room = Arg_GetInt32(args, 0);
  SValue_SetReal(result, !Room_Exists(room) || room == Room_Last() ? -1 : Room_Next(room));
}
VANTOR_BUILTIN(F_RoomRestart) { World_RunnerCommands().roomRestart(); }
VANTOR_BUILTIN(F_GameEnd) { Game_End(); }
VANTOR_BUILTIN(F_GameRestart) { World_RunnerCommands().gameRestart(); }

// Transitions are not supported.
VANTOR_BUILTIN(F_TransitionDefine) { SValue_SetReal(result, -1); }
VANTOR_BUILTIN(F_TransitionExists) { SValue_SetReal(result, -1); }

// sleep(milliseconds): the product in 32-bit arithmetic, as the microsecond count.
VANTOR_BUILTIN_ARGS(F_Sleep, 1) {
  const int32_t ms = Arg_GetInt32(args, 0);
  const int32_t us = static_cast<int32_t>(static_cast<uint32_t>(ms) * 1000u);
  if (us > 0) Timing_Sleep(us);
}
