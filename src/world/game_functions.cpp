// The game area's registration: every name of the area's built-ins
// (motion and planning, collisions and instances, rooms, the game,
// transitions, sleep and geometry) in registration order.
#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "world/collision_functions.h"
#include "world/game_builtins.h"
#include "world/motion_builtins.h"
#include "world/saved_game_functions.h"
#include "world/world_services.h"

namespace {
enum EGameVersion : uint8_t { kAll, kVersion1Only };

struct SGameFunction {
  const char* name;
  TBuiltinHandler handler;
  int32_t argumentCount;    // -1: any number
  uint8_t flag;
  EGameVersion version;
};

constexpr SGameFunction kGameFunctions[] = {
    {"move_random", F_MoveRandom, 2, 0, kAll},
    {"place_free", F_PlaceFree, 2, 0, kAll},
    {"place_empty", F_PlaceEmpty, 2, 0, kAll},
    {"place_meeting", F_PlaceMeeting, 3, 0, kAll},
    {"place_snapped", F_PlaceSnapped, 2, 0, kAll},
    {"move_snap", F_MoveSnap, 2, 0, kAll},
    {"move_towards_point", F_MoveTowardsPoint, 3, 0, kAll},
    {"move_contact", F_MoveContact, 1, 0, kAll},
    {"move_contact_solid", F_MoveContactSolid, 2, 0, kAll},
    {"move_contact_all", F_MoveContactAll, 2, 0, kAll},
    {"move_outside_solid", F_MoveOutsideSolid, 2, 0, kAll},
    {"move_outside_all", F_MoveOutsideAll, 2, 0, kAll},
    {"move_bounce", F_MoveBounce, 1, 0, kAll},
    {"move_bounce_solid", F_MoveBounce, 1, 0, kAll},
    {"move_bounce_all", F_MoveBounceAll, 1, 0, kAll},
    {"move_wrap", F_MoveWrap, 3, 0, kAll},
    {"motion_set", F_MotionSet, 2, 0, kAll},
    {"motion_add", F_MotionAdd, 2, 0, kAll},
    {"distance_to_point", F_DistanceToPoint, 2, 0, kAll},
    {"distance_to_object", F_DistanceToObject, 1, 0, kAll},
    {"path_start", F_PathStart, 4, 0, kAll},
    {"path_end", F_PathEnd, 0, 0, kAll},
    {"mp_linear_step", F_MpLinearStep, 4, 0, kAll},
    {"mp_linear_path", F_MpLinearPath, 5, 1, kAll},
    {"mp_linear_step_object", F_MpLinearStepObject, 4, 0, kAll},
    {"mp_linear_path_object", F_MpLinearPathObject, 5, 1, kAll},
    {"mp_potential_settings", F_MpPotentialSettings, 4, 0, kAll},
    {"mp_potential_step", F_MpPotentialStep, 4, 0, kAll},
    {"mp_potential_path", F_MpPotentialPath, 6, 1, kAll},
    {"mp_potential_step_object", F_MpPotentialStepObject, 4, 0, kAll},
    {"mp_potential_path_object", F_MpPotentialPathObject, 6, 1, kAll},
    {"mp_grid_create", F_MpGridCreate, 6, 1, kAll},
    {"mp_grid_destroy", F_MpGridDestroy, 1, 1, kAll},
    {"mp_grid_clear_all", F_MpGridClearAll, 1, 1, kAll},
    {"mp_grid_clear_cell", F_MpGridClearCell, 3, 1, kAll},
    {"mp_grid_clear_rectangle", F_MpGridClearRectangle, 5, 1, kAll},
    {"mp_grid_add_cell", F_MpGridAddCell, 3, 1, kAll},
    {"mp_grid_get_cell", F_MpGridGetCell, 3, 1, kAll},
    {"mp_grid_add_rectangle", F_MpGridAddRectangle, 5, 1, kAll},
    {"mp_grid_add_instances", F_MpGridAddInstances, 3, 1, kAll},
    {"mp_grid_path", F_MpGridPath, 7, 1, kAll},
    {"mp_grid_draw", F_MpGridDraw, 1, 1, kAll},
    {"mp_grid_to_ds_grid", F_MpGridToDsGrid, 2, 1, kAll},

    {"collision_point", F_CollisionPoint, 5, 0, kAll},
    {"collision_rectangle", F_CollisionRectangle, 7, 0, kAll},
    {"collision_circle", F_CollisionCircle, 6, 0, kAll},
    {"collision_ellipse", F_CollisionEllipse, 7, 0, kAll},
    {"collision_line", F_CollisionLine, 7, 0, kAll},
    {"instance_find", F_INSTANCE_Find, 2, 0, kAll},
    {"instance_exists", F_INSTANCE_Exists, 1, 0, kAll},
    {"instance_number", F_InstanceNumber, 1, 0, kAll},
    {"instance_position", F_InstancePosition, 3, 0, kAll},
    {"instance_nearest", F_InstanceNearest, 3, 0, kAll},
    {"instance_furthest", F_InstanceFurthest, 3, 0, kAll},
    {"instance_place", F_InstancePlace, 3, 0, kAll},
    {"instance_create", F_INSTANCE_Create, 3, 0, kVersion1Only},
    {"instance_create_depth", F_INSTANCE_Create_Depth, 4, 0, kAll},
    {"instance_create_layer", F_INSTANCE_Create_Layer, 4, 0, kAll},
    {"instance_copy", F_INSTANCE_Copy, 1, 0, kAll},
    {"instance_change", F_INSTANCE_Change, 2, 0, kAll},
    {"instance_destroy", F_INSTANCE_Destroy, -1, 0, kAll},
    {"instance_sprite", F_INSTANCE_Sprite, 1, 0, kAll},
    {"position_empty", F_PositionEmpty, 2, 0, kAll},
    {"position_meeting", F_PositionMeeting, 3, 0, kAll},
    {"position_destroy", F_POSITION_Destroy, 2, 0, kAll},
    {"position_change", F_POSITION_Change, 4, 0, kAll},
    {"instance_id_get", F_INSTANCE_Id_Get, 1, 0, kAll},
    {"instance_deactivate_all", F_INSTANCE_Deactivate_All, 1, 0, kAll},
    {"instance_deactivate_object", F_INSTANCE_Deactivate_Object, 1, 0, kAll},
    {"instance_deactivate_region", F_INSTANCE_Deactivate_Region, 6, 0, kAll},
    {"instance_activate_all", F_INSTANCE_Activate_All, 0, 0, kAll},
    {"instance_activate_object", F_INSTANCE_Activate_Object, 1, 0, kAll},
    {"instance_activate_region", F_INSTANCE_Activate_Region, 5, 0, kAll},
    {"instance_deactivate_region_special", F_INSTANCE_Deactivate_Region_Special, 8, 0, kAll},

    {"room_goto", F_RoomGoto, 1, 0, kAll},
    {"room_goto_previous", F_RoomGotoPrevious, 0, 0, kAll},
    {"room_goto_next", F_RoomGotoNext, 0, 0, kAll},
    {"room_previous", F_RoomPrevious, 1, 0, kAll},
    {"room_next", F_RoomNext, 1, 0, kAll},
    {"room_restart", F_RoomRestart, 0, 0, kAll},
    {"game_end", F_GameEnd, 0, 0, kAll},
    {"game_restart", F_GameRestart, 0, 0, kAll},
    {"game_load", F_GameLoad, 1, 0, kAll},
    {"game_save", F_GameSave, 1, 0, kAll},
    {"game_save_buffer", F_GameSaveBuffer, 1, 0, kAll},
    {"game_load_buffer", F_GameLoadBuffer, 1, 0, kAll},
    {"transition_define", F_TransitionDefine, 2, 1, kAll},
    {"transition_exists", F_TransitionExists, 1, 1, kAll},
    {"sleep", F_Sleep, 1, 0, kAll},
    {"point_in_rectangle", F_PointInRectangle, 6, 1, kAll},
    {"point_in_triangle", F_PointInTriangle, 8, 1, kAll},
    {"point_in_circle", F_PointInCircle, 5, 1, kAll},
    {"rectangle_in_rectangle", F_RectangleInRectangle, 8, 1, kAll},
    {"rectangle_in_triangle", F_RectangleInTriangle, 10, 1, kAll},
    {"rectangle_in_circle", F_RectangleInCircle, 7, 1, kAll},
};
static_assert(sizeof(kGameFunctions) / sizeof(kGameFunctions[0]) == 95, "the game area has 95 names");
}  // namespace

void Game_Register() {
  for (const SGameFunction& f : kGameFunctions) {
    if (f.version == kVersion1Only && Run_Version2) continue;
    Code_Function_Register(f.name, f.handler, f.argumentCount, f.flag);
  }
}
