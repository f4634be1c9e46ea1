// The movement, instance, room and timing actions, and the registration of
// every action name in order.
#include <cmath>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/run_globals.h"
#include "foundation/timing.h"
#include "rendering/rendering_services.h"
#include "world/action_builtins.h"
#include "world/actions.h"
#include "world/collision_moves.h"
#include "world/events.h"
#include "world/instance.h"
#include "world/instance_self.h"
#include "world/instance_commands.h"
#include "world/motion_builtins.h"
#include "world/motion_commands.h"
#include "world/motion_grid.h"
#include "world/room_draw.h"
#include "world/room_table.h"
#include "world/runner_commands.h"
#include "world/world_services.h"

namespace {
// Argument i as an x or y position, relative to self while the flag is set.
}  // namespace

// Carries out the drag-and-drop actions that move, create, change and time an instance, and binds
// action names to their code. Each action reads its arguments by position with the Arg_ calls and
// then writes to self or hands over to a world command. Event_ArgumentRelative is the state they
// share: F_ACTION_SetRelative stores it, and the actions that follow add to the present value or
// replace it accordingly, so it has to be set before the action it is meant for. Action_Register
// puts the table at the end into the function list. The empty body here keeps some names callable
// without effect.
VANTOR_BUILTIN(F_ACTION_Nothing) {}

// --- movement and paths ---

VANTOR_BUILTIN(F_ACTION_SetRelative) { Event_ArgumentRelative = Arg_GetBool(args, 0); }

// The first argument is text that describes the directions, the second the speed. The relative
// flag is not applied at this level.
VANTOR_BUILTIN(F_ACTION_Move) { Action_MoveDirections(self, Arg_GetString(args, 0), Arg_GetFloat(args, 1)); }

VANTOR_BUILTIN(F_ACTION_SetMotion) {
  // Without an instance there is nothing to move, so the arguments are not even read.
  if (!self) return;
  const float direction = Arg_GetFloat(args, 0), speed = Arg_GetFloat(args, 1);
  // The relative form hands both arguments to AddMotion as one motion. Adding them separately to
  // the present direction and speed would give a different result: two opposite motions should
  // work against each other, not sum their angles.
  if (Event_ArgumentRelative) {
    self->AddMotion(direction, speed);
  } else {
    // The absolute form replaces both values, so nothing of the earlier motion is meant to remain.
    self->SetDirection(direction);
    self->SetSpeed(speed);
  }
}

VANTOR_BUILTIN(F_ACTION_SetHSpeed) {
  // The present speed is read from the field but written through the setter, as with the other
  // speed changes here. With the flag set, a speed of 3 and an argument of 2 give 5; with it clear
  // they give 2.
  if (self) self->SetHSpeed(Action_Relative(self->m_hspeed, Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_SetVSpeed) {
  if (self) self->SetVSpeed(Action_Relative(self->m_vspeed, Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_SetGravity) {
  // Argument 0 is the direction and argument 1 the strength. Both follow the relative flag, so a
  // relative call that should only strengthen gravity must pass 0 as its direction.
  if (!self) return;
  self->SetGravityDirection(Action_Relative(self->GravityDirection(), Arg_GetFloat(args, 0)));
  self->m_gravity = Action_Relative(self->m_gravity, Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN(F_ACTION_SetFriction) {
  // Friction is a plain field: it is stored as computed, with no lower limit applied here.
  if (self) self->m_friction = Action_Relative(self->m_friction, Arg_GetFloat(args, 0));
}

VANTOR_BUILTIN(F_ACTION_MovePoint) {
  // The target point follows the relative flag, but the speed in argument 2 is passed on as it is.
  Command_MoveTowardsPoint(self, Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1), Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_ACTION_MoveTo) {
  // Both coordinates are worked out before SetPosition runs, so a relative y is not affected by
  // the change of x.
  if (self) self->SetPosition(Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1));
}

VANTOR_BUILTIN(F_ACTION_MoveStart) {
  // Goes back to the stored start position whatever the relative flag says.
  if (self) self->SetPosition(self->m_xstart, self->m_ystart);
}

VANTOR_BUILTIN(F_ACTION_MoveRandom) {
  // Both arguments are read as whole numbers, unlike those of F_ACTION_Snap, which may have
  // fractions.
  Command_MoveRandom(self, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), 99);
}

VANTOR_BUILTIN(F_ACTION_Snap) { Command_MoveSnap(self, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1)); }

VANTOR_BUILTIN(F_ACTION_Wrap) {
  // One number is split into two switches: 0 turns on the first, 1 the second and 2 both. Another
  // value, such as 3, turns on neither.
  const int32_t direction = Arg_GetInt32(args, 0);
  Command_MoveWrap(self, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

VANTOR_BUILTIN(F_ACTION_ReverseXDir) {
  // Negates the horizontal part alone, so 4 becomes -4 while the vertical speed is not touched
  // here. The relative flag plays no part.
  if (self) self->SetHSpeed(-self->m_hspeed);
}

VANTOR_BUILTIN(F_ACTION_ReverseYDir) {
  if (self) self->SetVSpeed(-self->m_vspeed);
}

VANTOR_BUILTIN(F_ACTION_MoveContact) {
  // The argument order differs from the command's: the switch comes last in the action but first
  // in the call. Arguments (90, 12, true) are passed on as true, 90, 12.
  Command_MoveContact(self, Arg_GetBool(args, 2), Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN(F_ACTION_Bounce) { Command_MoveBounce(self, Arg_GetBool(args, 0), Arg_GetBool(args, 1)); }

// Forwards the arguments untouched, so their order has to stay that of F_PathStart.
VANTOR_BUILTIN(F_ACTION_Path) { F_PathStart(result, self, other, argc, args); }

VANTOR_BUILTIN(F_ACTION_PathEnd) { F_PathEnd(result, self, other, argc, args); }

VANTOR_BUILTIN(F_ACTION_PathPosition) {
  // The present position is read from the field that DoAStep copies to m_pathPositionPrevious at
  // the start of a step. A change made here in a later event is therefore seen against that older
  // value.
  if (self) self->SetPathPosition(Action_Relative(self->m_pathPosition, Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_PathSpeed) {
  // Same scheme as the path position, but the present speed comes from an accessor instead of a
  // field.
  if (self) self->SetPathSpeed(Action_Relative(self->PathSpeed(), Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_LinearStep) {
  // Tested before the call because the target point may be computed from self's own position.
  if (!self) return;
  MP_LinearStep(self, -3, Arg_GetBool(args, 3), Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1),
                Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_ACTION_PotentialStep) {
  if (!self) return;
  // The switch in argument 3 must be above 0 here, so a negative number counts as false. The
  // target follows the relative flag; the step size in argument 2 does not.
  MP_PotentialStep(self, -3, Arg_GetInt32(args, 3) > 0, Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1),
                   Arg_GetFloat(args, 2));
}

// --- instances ---

VANTOR_BUILTIN(F_ACTION_KillObject) { Command_InstanceDestroy(self); }

VANTOR_BUILTIN(F_ACTION_CreateObject) {
  // The position is passed on as read, with self beside it. No Action_RelativeX is applied here,
  // in contrast to F_ACTION_MoveTo.
  Action_CreateObject(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

VANTOR_BUILTIN(F_ACTION_CreateObjectMotion) {
  // Arguments 1 and 2 are the position; 3 and 4 describe the motion of the new instance.
  Action_CreateObjectMotion(self, Arg_GetInt32(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                            Arg_GetFloat(args, 3), Arg_GetFloat(args, 4));
}

VANTOR_BUILTIN(F_ACTION_CreateObjectRandom) {
  // The four candidates are gathered in an array first, because the command takes them as one
  // block. The position follows in arguments 4 and 5.
  const int32_t objects[4] = {Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2),
                              Arg_GetInt32(args, 3)};
  Action_CreateObjectRandom(self, objects, Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
}

VANTOR_BUILTIN(F_ACTION_ChangeObject) {
  // Argument 1 is passed on as a yes or no and does not influence which object is chosen.
  Command_InstanceChange(self, Arg_GetInt32(args, 0), Arg_GetBool(args, 1));
}

// Needs no test of self here: the command receives only a point, which is relative to self while
// the flag is set.
VANTOR_BUILTIN(F_ACTION_KillPosition) { Command_PositionDestroy(Action_RelativeX(self, args, 0), Action_RelativeY(self, args, 1)); }

VANTOR_BUILTIN(F_ACTION_SetSprite) {
  if (!self) return;
  // The sprite is changed even when the scale that follows is ignored.
  Command_InstanceSetSprite(self, Arg_GetInt32(args, 0));
  const float scale = Arg_GetFloat(args, 1);
  // Zero, a negative number or not-a-number leaves both scales as they were. A value of 2 sets
  // both to 2, which also removes an earlier mirroring.
  if (scale > 0) {
    self->SetImageXScale(scale);
    self->SetImageYScale(scale);
  }
}

VANTOR_BUILTIN(F_ACTION_SpriteSet) {
  if (!self) return;
  Command_InstanceSetSprite(self, Arg_GetInt32(args, 0));
  const float subimage = Arg_GetFloat(args, 1);
  // A negative subimage keeps the present one, so (sprite, -1, 0.5) changes only the sprite and
  // the speed here. There is no upper limit: the advance in DoAStep takes off the frame count once
  // per step, so 10 on a sprite of 4 frames with speed 0 goes to 6, then to 2, and reaches the
  // Animation End path both times.
  if (subimage >= 0) self->m_imageIndex = subimage;
  // The speed has no value that means "keep": it is replaced on each call.
  self->m_imageSpeed = Arg_GetFloat(args, 2);
}

VANTOR_BUILTIN(F_ACTION_SpriteTransform) {
  if (!self) return;
  const float xscale = Arg_GetFloat(args, 0), yscale = Arg_GetFloat(args, 1);
  // Mirroring is 1 for horizontal, 2 for vertical and 3 for both; other values leave the scales
  // unmirrored.
  const int32_t mirror = Arg_GetInt32(args, 3);
  self->SetImageXScale(xscale);
  self->SetImageYScale(yscale);
  self->SetImageAngle(Arg_GetFloat(args, 2));
  // The sign is turned on the argument, not on the stored scale, so repeating the call gives the
  // same picture instead of flipping back and forth. An xscale of -2 with mirroring 1 ends at 2.
  if (mirror == 1 || mirror == 3) self->SetImageXScale(-xscale);
  if (mirror == 2 || mirror == 3) self->SetImageYScale(-yscale);
}

VANTOR_BUILTIN(F_ACTION_SpriteColour) {
  if (!self) return;
  // The number's bits are kept as an unsigned colour. Neither colour nor alpha is limited to a
  // range here.
  self->m_imageBlend = static_cast<uint32_t>(Arg_GetInt32(args, 0));
  self->m_imageAlpha = Arg_GetFloat(args, 1);
}

// --- rooms and the game ---

VANTOR_BUILTIN(F_ACTION_AnotherRoom) { World_RunnerCommands().roomGoto(Arg_GetInt32(args, 0), 0); }
// Like its neighbours, this acts through the runner's command set and does not use self: a room
// change concerns the whole game.
VANTOR_BUILTIN(F_ACTION_CurrentRoom) { World_RunnerCommands().roomRestart(); }
VANTOR_BUILTIN(F_ACTION_PreviousRoom) { World_RunnerCommands().roomGotoPrevious(); }
VANTOR_BUILTIN(F_ACTION_NextRoom) { World_RunnerCommands().roomGotoNext(); }
// False only while the current room is the first one; the neighbour below tests the last room in
// the same way.
VANTOR_BUILTIN(F_ACTION_IfPreviousRoom) { Game_SetFlag(result, Run_CurrentRoom != Room_First()); }
VANTOR_BUILTIN(F_ACTION_IfNextRoom) { Game_SetFlag(result, Run_CurrentRoom != Room_Last()); }
VANTOR_BUILTIN(F_ACTION_EndGame) { Game_End(); }
VANTOR_BUILTIN(F_ACTION_RestartGame) { World_RunnerCommands().gameRestart(); }
// The file name is passed on as text, without a path being added here.
VANTOR_BUILTIN(F_ACTION_SaveGame) { World_RunnerCommands().saveGame(Arg_GetString(args, 0)); }
VANTOR_BUILTIN(F_ACTION_LoadGame) { World_RunnerCommands().loadGame(Arg_GetString(args, 0)); }

VANTOR_BUILTIN(F_ACTION_Sleep) {
  const double milliseconds = Arg_GetReal(args, 0);
  // With the second argument set, the room is drawn and the frame ended before the wait, so the
  // screen can show the present state during it. A new frame is started at once because drawing
  // after this action needs an open one.
  if (Arg_GetBool(args, 1)) {
    DrawRoom();
    GR_D3D_EndFrame(true);
    GR_D3D_StartFrame();
  }
  // Rounds to whole microseconds: 1.5 milliseconds give 1500, while 0.0004 give 0 and no wait. The
  // limit of 9.2e18 below lies just under the largest 64-bit integer, since converting a larger
  // double would be undefined; such times wait INT64_MAX instead.
  const double microseconds = std::nearbyint(milliseconds * 1000.0);
  // Not a number and negative times wait nothing.
  if (microseconds > 0) Timing_Sleep(microseconds < 9.2e18 ? int64_t(microseconds) : INT64_MAX);
}

// --- alarms and time lines ---

VANTOR_BUILTIN(F_ACTION_SetAlarm) {
  if (!self) return;
  // The step count comes first and the alarm number second.
  int32_t steps = Arg_GetInt32(args, 0);
  const int32_t alarm = Arg_GetInt32(args, 1);
  const int32_t current = self->GetAlarm(alarm);
  // Only an alarm at 0 or above is added to. With 5 steps, an alarm at 10 goes to 15, while one at
  // -1 starts at 5 rather than 4. The sum is formed in 64 bits so that the addition itself cannot
  // overflow.
  if (Event_ArgumentRelative && current >= 0) steps = int32_t(int64_t(steps) + current);
  self->SetAlarm(alarm, steps);
}

VANTOR_BUILTIN(F_ACTION_SetTimeline) {
  if (!self) return;
  // The position is set after the index so that it applies to the new time line. It is absolute,
  // whatever the relative flag says.
  self->SetTimelineIndex(Arg_GetInt32(args, 0));
  self->SetTimelinePosition(Arg_GetFloat(args, 1));
  // DoAStep notes whether a time line is running before the Begin Step event. If none was, one
  // started later in the step waits for the next step.
  self->m_timelineRunning = 1;
}

VANTOR_BUILTIN(F_ACTION_SetTimelinePosition) {
  // Moves within the present time line and leaves its running state alone.
  if (self) self->SetTimelinePosition(Action_Relative(self->TimelinePosition(), Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_SetTimelineSpeed) {
  // The speed can be changed while the time line is paused, as nothing here starts it.
  if (self) self->SetTimelineSpeed(Action_Relative(self->TimelineSpeed(), Arg_GetFloat(args, 0)));
}

VANTOR_BUILTIN(F_ACTION_TimelineSet) {
  if (!self) return;
  self->SetTimelineIndex(Arg_GetInt32(args, 0));
  self->SetTimelinePosition(Arg_GetFloat(args, 1));
  // The test is inverted: 0 starts the time line, another number leaves it halted. Looping needs
  // exactly 1, so the last two arguments (0, 1) mean running and looping.
  self->m_timelineRunning = Arg_GetInt32(args, 2) == 0;
  self->SetTimelineLoop(Arg_GetInt32(args, 3) == 1);
}

VANTOR_BUILTIN(F_ACTION_TimelineStart) {
  // Continues from the stored position, which makes it the counterpart of F_ACTION_TimelinePause.
  if (self) self->m_timelineRunning = 1;
}

VANTOR_BUILTIN(F_ACTION_TimelinePause) {
  // The position stays, in contrast to F_ACTION_TimelineStop.
  if (self) self->m_timelineRunning = 0;
}

VANTOR_BUILTIN(F_ACTION_TimelineStop) {
  if (!self) return;
  // Going back to 0 makes a later F_ACTION_TimelineStart begin again from the start.
  self->SetTimelinePosition(0);
  self->m_timelineRunning = 0;
}

// --- registration ---

namespace {
// A row holds the name, the function and the argument count, then one more number. The actions
// read args by index without checking argc, so the count must cover the highest index used:
// action_create_object_random reads 0 to 5 and has 6. Both spellings of colour lead to the same
// function.
constexpr SBuiltinRow kActionFunctions[] = {
    {"action_path_old", F_ACTION_Nothing, 3, 0},
    {"action_draw_font", F_ACTION_Nothing, 1, 0},
    {"action_draw_font_old", F_ACTION_Nothing, 6, 0},
    {"action_fill_color", F_ACTION_Nothing, 1, 0},
    {"action_fill_colour", F_ACTION_Nothing, 1, 0},
    {"action_line_color", F_ACTION_Nothing, 1, 0},
    {"action_line_colour", F_ACTION_Nothing, 1, 0},
    {"action_highscore", F_ACTION_Nothing, 0, 0},
    // Movement and paths.
    {"action_set_relative", OnInstance<F_ACTION_SetRelative>, 1, 0},
    {"action_move", OnInstance<F_ACTION_Move>, 2, 0},
    {"action_set_motion", OnInstance<F_ACTION_SetMotion>, 2, 0},
    {"action_set_hspeed", OnInstance<F_ACTION_SetHSpeed>, 1, 0},
    {"action_set_vspeed", OnInstance<F_ACTION_SetVSpeed>, 1, 0},
    {"action_set_gravity", OnInstance<F_ACTION_SetGravity>, 2, 0},
    {"action_set_friction", OnInstance<F_ACTION_SetFriction>, 1, 0},
    {"action_move_point", OnInstance<F_ACTION_MovePoint>, 3, 0},
    {"action_move_to", OnInstance<F_ACTION_MoveTo>, 2, 0},
    {"action_move_start", OnInstance<F_ACTION_MoveStart>, 0, 0},
    {"action_move_random", OnInstance<F_ACTION_MoveRandom>, 2, 0},
    {"action_snap", OnInstance<F_ACTION_Snap>, 2, 0},
    {"action_wrap", OnInstance<F_ACTION_Wrap>, 1, 0},
    {"action_reverse_xdir", OnInstance<F_ACTION_ReverseXDir>, 0, 0},
    {"action_reverse_ydir", OnInstance<F_ACTION_ReverseYDir>, 0, 0},
    {"action_move_contact", OnInstance<F_ACTION_MoveContact>, 3, 0},
    {"action_bounce", OnInstance<F_ACTION_Bounce>, 2, 0},
    {"action_path", OnInstance<F_ACTION_Path>, 4, 0},
    {"action_path_end", OnInstance<F_ACTION_PathEnd>, 0, 0},
    {"action_path_position", OnInstance<F_ACTION_PathPosition>, 1, 0},
    {"action_path_speed", OnInstance<F_ACTION_PathSpeed>, 1, 0},
    {"action_linear_step", OnInstance<F_ACTION_LinearStep>, 4, 0},
    {"action_potential_step", OnInstance<F_ACTION_PotentialStep>, 4, 0},
    // Instances.
    {"action_kill_object", OnInstance<F_ACTION_KillObject>, 0, 0},
    {"action_create_object", OnInstance<F_ACTION_CreateObject>, 3, 0},
    {"action_create_object_motion", OnInstance<F_ACTION_CreateObjectMotion>, 5, 0},
    {"action_create_object_random", OnInstance<F_ACTION_CreateObjectRandom>, 6, 0},
    {"action_change_object", OnInstance<F_ACTION_ChangeObject>, 2, 0},
    {"action_kill_position", OnInstance<F_ACTION_KillPosition>, 2, 0},
    {"action_set_sprite", OnInstance<F_ACTION_SetSprite>, 2, 0},
    {"action_sprite_set", OnInstance<F_ACTION_SpriteSet>, 3, 0},
    {"action_sprite_transform", OnInstance<F_ACTION_SpriteTransform>, 4, 1},
    {"action_sprite_color", OnInstance<F_ACTION_SpriteColour>, 2, 1},
    {"action_sprite_colour", OnInstance<F_ACTION_SpriteColour>, 2, 1},
    // Rooms and the game.
    {"action_another_room", OnInstance<F_ACTION_AnotherRoom>, 1, 0},
    {"action_current_room", OnInstance<F_ACTION_CurrentRoom>, 0, 0},
    {"action_previous_room", OnInstance<F_ACTION_PreviousRoom>, 0, 0},
    {"action_next_room", OnInstance<F_ACTION_NextRoom>, 0, 0},
    {"action_if_previous_room", OnInstance<F_ACTION_IfPreviousRoom>, 0, 0},
    {"action_if_next_room", OnInstance<F_ACTION_IfNextRoom>, 0, 0},
    {"action_end_game", OnInstance<F_ACTION_EndGame>, 0, 0},
    {"action_restart_game", OnInstance<F_ACTION_RestartGame>, 0, 0},
    {"action_save_game", OnInstance<F_ACTION_SaveGame>, 1, 0},
    {"action_load_game", OnInstance<F_ACTION_LoadGame>, 1, 0},
    {"action_sleep", OnInstance<F_ACTION_Sleep>, 2, 0},
    // Alarms and time lines.
    {"action_set_alarm", OnInstance<F_ACTION_SetAlarm>, 2, 0},
    {"action_set_timeline", OnInstance<F_ACTION_SetTimeline>, 2, 0},
    {"action_set_timeline_position", OnInstance<F_ACTION_SetTimelinePosition>, 1, 0},
    {"action_set_timeline_speed", OnInstance<F_ACTION_SetTimelineSpeed>, 1, 0},
    {"action_timeline_set", OnInstance<F_ACTION_TimelineSet>, 4, 0},
    {"action_timeline_start", OnInstance<F_ACTION_TimelineStart>, 0, 0},
    {"action_timeline_pause", OnInstance<F_ACTION_TimelinePause>, 0, 0},
    {"action_timeline_stop", OnInstance<F_ACTION_TimelineStop>, 0, 0},
    // Messages and questions.
    {"action_message", OnInstance<F_ACTION_Message>, 1, 0},
    {"action_show_info", OnInstance<F_ACTION_ShowInfo>, 0, 0},
    {"action_if_empty", OnInstance<F_ACTION_IfEmpty>, 3, 0},
    {"action_if_collision", OnInstance<F_ACTION_IfCollision>, 3, 0},
    {"action_if", OnInstance<F_ACTION_If>, 1, 0},
    {"action_if_number", OnInstance<F_ACTION_IfNumber>, 3, 0},
    {"action_if_object", OnInstance<F_ACTION_IfObject>, 3, 0},
    {"action_if_question", OnInstance<F_ACTION_IfQuestion>, 1, 0},
    {"action_if_dice", OnInstance<F_ACTION_IfDice>, 1, 0},
    {"action_if_mouse", OnInstance<F_ACTION_IfMouse>, 1, 0},
    {"action_if_aligned", OnInstance<F_ACTION_IfAligned>, 2, 0},
    {"action_execute_script", OnInstance<F_ACTION_ExecuteScript>, 6, 0},
    {"action_inherited", OnInstance<F_ACTION_Inherited>, 0, 0},
    {"action_if_variable", OnInstance<F_ACTION_IfVariable>, 3, 0},
    // Score, lives and health.
    {"action_set_score", OnInstance<F_ACTION_SetScore>, 1, 0},
    {"action_if_score", OnInstance<F_ACTION_IfScore>, 2, 0},
    {"action_draw_score", OnInstance<F_ACTION_DrawScore>, 3, 0},
    {"action_highscore_show", OnInstance<F_ACTION_HighscoreShow>, 11, 0},
    {"action_highscore_clear", OnInstance<F_ACTION_HighscoreClear>, 0, 0},
    {"action_set_life", OnInstance<F_ACTION_SetLife>, 1, 0},
    {"action_if_life", OnInstance<F_ACTION_IfLife>, 2, 0},
    {"action_draw_life", OnInstance<F_ACTION_DrawLife>, 3, 0},
    {"action_draw_life_images", OnInstance<F_ACTION_DrawLifeImages>, 3, 0},
    {"action_set_health", OnInstance<F_ACTION_SetHealth>, 1, 0},
    {"action_if_health", OnInstance<F_ACTION_IfHealth>, 2, 0},
    {"action_draw_health", OnInstance<F_ACTION_DrawHealth>, 6, 0},
    {"action_set_caption", OnInstance<F_ACTION_SetCaption>, 6, 0},
};
}  // namespace

void Action_Register() {
  // The state is reset before any name is registered, so a repeated registration also drops what
  // earlier actions left behind.
  Action_ResetState();
  Code_Function_RegisterRows(kActionFunctions);
  Action_RegisterMedia();
}
