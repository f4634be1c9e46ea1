// The built-ins of the game area (instances, motion, collisions, rooms).
// So far: creating instances.
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "runner/commands.h"
#include "runner/run_globals.h"
#include "world/collision_functions.h"
#include "world/instance.h"
#include "world/motion_builtins.h"
#include "world/room_game_functions.h"
#include "world/world_services.h"

namespace {

void SetInstanceResult(SValue& result, CGameInstance* instance) {
  SValue_SetReal(result, instance ? instance->m_id : -1);
}

// instance_create(x, y, obj)
void F_INSTANCE_Create(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SetInstanceResult(result, Command_InstanceCreate(Arg_GetInt32(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

// instance_create_depth(x, y, depth, obj)
void F_INSTANCE_Create_Depth(SValue& result, CGameInstance*, CGameInstance*, int, SValue* args) {
  SetInstanceResult(result, Command_InstanceCreateDepth(Arg_GetInt32(args, 3), Arg_GetInt32(args, 2),
                                                        Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)));
}

}  // namespace

void Game_Register() {
  Game_RegisterPlaceFunctions();
  Game_RegisterMotionFunctions();
  Game_RegisterQueryFunctions();
  if (!Run_Version2) Code_Function_Register("instance_create", F_INSTANCE_Create, 3, 0);
  Code_Function_Register("instance_create_depth", F_INSTANCE_Create_Depth, 4, 0);
  Game_RegisterRoomFunctions();
}
