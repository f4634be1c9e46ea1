// The game area's registration: every name of the area's built-ins
// (motion and planning, collisions and instances, rooms, the game,
// transitions, sleep and geometry) in registration order.
#include "foundation/builtins.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "world/collision_functions.h"
#include "world/game_builtins.h"
#include "world/instance_self.h"
#include "world/motion_builtins.h"
#include "world/saved_game_functions.h"
#include "world/world_services.h"

namespace {
// Each row gives a script name, its handler wrapped by OnInstance, and the argument count. For the
// geometry rows that count matches the number in the handler's own heading, such as 6 for
// F_PointInRectangle and 10 for F_RectangleInTriangle, so the two must change together.
// instance_destroy has -1 in place of a fixed count. Only instance_create fills the fifth field,
// with BUILTIN_VERSION1_ONLY; the other rows leave it at its default. move_bounce and
// move_bounce_solid share F_MoveBounce, so a change to that handler reaches both names. The
// handlers are template arguments, so one that is declared but defined nowhere stops the link.
constexpr SBuiltinRow kGameFunctions[] = {
    {"move_random", OnInstance<F_MoveRandom>, 2, 0},
    {"place_free", OnInstance<F_PlaceFree>, 2, 0},
    {"place_empty", OnInstance<F_PlaceEmpty>, 2, 0},
    {"place_meeting", OnInstance<F_PlaceMeeting>, 3, 0},
    {"place_snapped", OnInstance<F_PlaceSnapped>, 2, 0},
    {"move_snap", OnInstance<F_MoveSnap>, 2, 0},
    {"move_towards_point", OnInstance<F_MoveTowardsPoint>, 3, 0},
    {"move_contact", OnInstance<F_MoveContact>, 1, 0},
    {"move_contact_solid", OnInstance<F_MoveContactSolid>, 2, 0},
    {"move_contact_all", OnInstance<F_MoveContactAll>, 2, 0},
    {"move_outside_solid", OnInstance<F_MoveOutsideSolid>, 2, 0},
    {"move_outside_all", OnInstance<F_MoveOutsideAll>, 2, 0},
    {"move_bounce", OnInstance<F_MoveBounce>, 1, 0},
    {"move_bounce_solid", OnInstance<F_MoveBounce>, 1, 0},
    {"move_bounce_all", OnInstance<F_MoveBounceAll>, 1, 0},
    {"move_wrap", OnInstance<F_MoveWrap>, 3, 0},
    {"motion_set", OnInstance<F_MotionSet>, 2, 0},
    {"motion_add", OnInstance<F_MotionAdd>, 2, 0},
    {"distance_to_point", OnInstance<F_DistanceToPoint>, 2, 0},
    {"distance_to_object", OnInstance<F_DistanceToObject>, 1, 0},
    {"path_start", OnInstance<F_PathStart>, 4, 0},
    {"path_end", OnInstance<F_PathEnd>, 0, 0},
    {"mp_linear_step", OnInstance<F_MpLinearStep>, 4, 0},
    {"mp_linear_path", OnInstance<F_MpLinearPath>, 5, 1},
    {"mp_linear_step_object", OnInstance<F_MpLinearStepObject>, 4, 0},
    {"mp_linear_path_object", OnInstance<F_MpLinearPathObject>, 5, 1},
    {"mp_potential_settings", OnInstance<F_MpPotentialSettings>, 4, 0},
    {"mp_potential_step", OnInstance<F_MpPotentialStep>, 4, 0},
    {"mp_potential_path", OnInstance<F_MpPotentialPath>, 6, 1},
    {"mp_potential_step_object", OnInstance<F_MpPotentialStepObject>, 4, 0},
    {"mp_potential_path_object", OnInstance<F_MpPotentialPathObject>, 6, 1},
    {"mp_grid_create", OnInstance<F_MpGridCreate>, 6, 1},
    {"mp_grid_destroy", OnInstance<F_MpGridDestroy>, 1, 1},
    {"mp_grid_clear_all", OnInstance<F_MpGridClearAll>, 1, 1},
    {"mp_grid_clear_cell", OnInstance<F_MpGridClearCell>, 3, 1},
    {"mp_grid_clear_rectangle", OnInstance<F_MpGridClearRectangle>, 5, 1},
    {"mp_grid_add_cell", OnInstance<F_MpGridAddCell>, 3, 1},
    {"mp_grid_get_cell", OnInstance<F_MpGridGetCell>, 3, 1},
    {"mp_grid_add_rectangle", OnInstance<F_MpGridAddRectangle>, 5, 1},
    {"mp_grid_add_instances", OnInstance<F_MpGridAddInstances>, 3, 1},
    {"mp_grid_path", OnInstance<F_MpGridPath>, 7, 1},
    {"mp_grid_draw", OnInstance<F_MpGridDraw>, 1, 1},
    {"mp_grid_to_ds_grid", OnInstance<F_MpGridToDsGrid>, 2, 1},

    {"collision_point", OnInstance<F_CollisionPoint>, 5, 0},
    {"collision_rectangle", OnInstance<F_CollisionRectangle>, 7, 0},
    {"collision_circle", OnInstance<F_CollisionCircle>, 6, 0},
    {"collision_ellipse", OnInstance<F_CollisionEllipse>, 7, 0},
    {"collision_line", OnInstance<F_CollisionLine>, 7, 0},
    {"instance_find", OnInstance<F_INSTANCE_Find>, 2, 0},
    {"instance_exists", OnInstance<F_INSTANCE_Exists>, 1, 0},
    {"instance_number", OnInstance<F_InstanceNumber>, 1, 0},
    {"instance_position", OnInstance<F_InstancePosition>, 3, 0},
    {"instance_nearest", OnInstance<F_InstanceNearest>, 3, 0},
    {"instance_furthest", OnInstance<F_InstanceFurthest>, 3, 0},
    {"instance_place", OnInstance<F_InstancePlace>, 3, 0},
    {"instance_create", OnInstance<F_INSTANCE_Create>, 3, 0, BUILTIN_VERSION1_ONLY},
    {"instance_create_depth", OnInstance<F_INSTANCE_Create_Depth>, 4, 0},
    {"instance_create_layer", OnInstance<F_INSTANCE_Create_Layer>, 4, 0},
    {"instance_copy", OnInstance<F_INSTANCE_Copy>, 1, 0},
    {"instance_change", OnInstance<F_INSTANCE_Change>, 2, 0},
    {"instance_destroy", OnInstance<F_INSTANCE_Destroy>, -1, 0},
    {"instance_sprite", OnInstance<F_INSTANCE_Sprite>, 1, 0},
    {"position_empty", OnInstance<F_PositionEmpty>, 2, 0},
    {"position_meeting", OnInstance<F_PositionMeeting>, 3, 0},
    {"position_destroy", OnInstance<F_POSITION_Destroy>, 2, 0},
    {"position_change", OnInstance<F_POSITION_Change>, 4, 0},
    {"instance_id_get", OnInstance<F_INSTANCE_Id_Get>, 1, 0},
    {"instance_deactivate_all", OnInstance<F_INSTANCE_Deactivate_All>, 1, 0},
    {"instance_deactivate_object", OnInstance<F_INSTANCE_Deactivate_Object>, 1, 0},
    {"instance_deactivate_region", OnInstance<F_INSTANCE_Deactivate_Region>, 6, 0},
    {"instance_activate_all", OnInstance<F_INSTANCE_Activate_All>, 0, 0},
    {"instance_activate_object", OnInstance<F_INSTANCE_Activate_Object>, 1, 0},
    {"instance_activate_region", OnInstance<F_INSTANCE_Activate_Region>, 5, 0},
    {"instance_deactivate_region_special", OnInstance<F_INSTANCE_Deactivate_Region_Special>, 8, 0},

    {"room_goto", OnInstance<F_RoomGoto>, 1, 0},
    {"room_goto_previous", OnInstance<F_RoomGotoPrevious>, 0, 0},
    {"room_goto_next", OnInstance<F_RoomGotoNext>, 0, 0},
    {"room_previous", OnInstance<F_RoomPrevious>, 1, 0},
    {"room_next", OnInstance<F_RoomNext>, 1, 0},
    {"room_restart", OnInstance<F_RoomRestart>, 0, 0},
    {"game_end", OnInstance<F_GameEnd>, 0, 0},
    {"game_restart", OnInstance<F_GameRestart>, 0, 0},
    {"game_load", OnInstance<F_GameLoad>, 1, 0},
    {"game_save", OnInstance<F_GameSave>, 1, 0},
    {"game_save_buffer", OnInstance<F_GameSaveBuffer>, 1, 0},
    {"game_load_buffer", OnInstance<F_GameLoadBuffer>, 1, 0},
    {"transition_define", OnInstance<F_TransitionDefine>, 2, 1},
    {"transition_exists", OnInstance<F_TransitionExists>, 1, 1},
    {"sleep", OnInstance<F_Sleep>, 1, 0},
    {"point_in_rectangle", OnInstance<F_PointInRectangle>, 6, 1},
    {"point_in_triangle", OnInstance<F_PointInTriangle>, 8, 1},
    {"point_in_circle", OnInstance<F_PointInCircle>, 5, 1},
    {"rectangle_in_rectangle", OnInstance<F_RectangleInRectangle>, 8, 1},
    {"rectangle_in_triangle", OnInstance<F_RectangleInTriangle>, 10, 1},
    {"rectangle_in_circle", OnInstance<F_RectangleInCircle>, 7, 1},
};
// Dividing the size of the whole array by the size of one row gives the number of rows at compile
// time, so a row added or dropped by accident stops the build. The number counts names and not
// handlers: move_bounce and move_bounce_solid are two of the 95 although they share one handler.
// By area it is 43 rows for motion and planning, 31 for collisions and instances, and 21 from
// room_goto to rectangle_in_circle. Whoever adds a name must raise the number too. Two rows
// swapped, or a name misspelt, keep the count and pass unnoticed here.
static_assert(sizeof(kGameFunctions) / sizeof(kGameFunctions[0]) == 95, "the game area has 95 names");
}  // namespace

// Hands the whole table over in one call, and the rows lie in it in the order written above. No
// count is passed and the table has no closing row, so the size has to come from the array's type;
// passing a plain pointer to the first row would lose it. The table is in an unnamed namespace,
// which makes this function its way out of the file. Both the table and the name strings have
// static storage, so their addresses stay valid for the whole run. Nothing is returned, so a
// caller learns of no failure from here.
void Game_Register() {
  Code_Function_RegisterRows(kGameFunctions);
}
