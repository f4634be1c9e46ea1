// The game's global built-in variables, bound to their rows of the variable
// table: the current room and room changes, score, lives and health, the
// game's identity, the room speed, the cursor, the score display and its
// captions, and the frame rate. Their accessors ignore the instance.
#include "runner/game_variables.h"

#include <cstdint>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/builtin_variable_values.h"
#include "interpreter/builtin_variables.h"
#include "runner/game_header.h"
#include "runner/game_loop.h"
#include "runner/room_commands.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/runner_startup.h"
#include "world/events.h"
#include "world/room.h"

namespace {

// Null while no room runs, so both room_speed accessors test it before touching m_speed.
CGameRoom* Room() { return Run_Room; }

bool Get_debug_mode(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Game_DebuggerDisabled ? 0 : 1); }
bool Get_room(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_CurrentRoom); }
// Only passes the request on: the assigned number, taken to the nearest integer, goes to
// Command_RoomGoto together with the stored transition kind. Run_CurrentRoom, which the getter
// reads, is not written here.
bool Set_room(TIgnoredInstance, int32_t, const SValue* v) {
  Command_RoomGoto(BuiltinVar_Nearest(v), Run_TransitionKind);
  return true;
}
bool Get_transition_kind(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_TransitionKind); }
// Whatever is assigned, the stored kind is 0 again on return, so a script reads back 0 and a later
// room assignment passes 0 to Command_RoomGoto.
bool Set_transition_kind(TIgnoredInstance, int32_t, const SValue* v) {
  Run_TransitionKind = BuiltinVar_Nearest(v);
  DebugConsole->Output(
      "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
  Run_TransitionKind = 0;
  return true;
}
// There is no state behind this variable: it reads as 0, and a write is accepted and dropped, so
// that assigning it does not fail the script.
bool Get_transition_steps(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, 0); }
bool Set_transition_steps(TIgnoredInstance, int32_t, const SValue*) { return true; }
bool Get_score(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_GameScore); }
bool Set_score(TIgnoredInstance, int32_t, const SValue* v) {
  Run_GameScore = BuiltinVar_Nearest(v);
  return true;
}
bool Get_lives(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_GameLives); }
bool Set_lives(TIgnoredInstance, int32_t, const SValue* v) {
  // The old value decides whether this assignment crosses from positive to below 1. Going from 1
  // to 0 performs the event; going from 0 to -1 does not, so it is not repeated while lives stay
  // down. The new value is stored first, so the handlers already read it and may assign lives
  // again.
  const int32_t old = Run_GameLives;
  Run_GameLives = BuiltinVar_Nearest(v);
  if (old > 0 && Run_GameLives < 1) PerformEventAll(EVENT_OTHER, 6);
  return true;
}
bool Get_health(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_GameHealth); }
bool Set_health(TIgnoredInstance, int32_t, const SValue* v) {
  // Health keeps its fraction, unlike score and lives. It follows the same crossing rule with zero
  // as the border: from 5 to 0.4 performs nothing, from 0.4 to 0 performs the event. The negated
  // test also counts a NaN as no health left.
  const double old = Run_GameHealth;
  Run_GameHealth = BuiltinVar_Number(v);
  if (old > 0 && !(Run_GameHealth > 0)) PerformEventAll(EVENT_OTHER, 9);
  return true;
}
bool Get_game_id(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_GameId); }
bool Get_game_guid(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Text(r, ""); }
bool Get_game_display_name(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Text(r, Run_DisplayName.c_str()); }
bool Get_game_project_name(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Text(r, Run_ProjectName.c_str()); }
bool Get_game_save_id(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Text(r, Platform_GetSaveDirectory()); }
// Version-2 content has one speed for the whole game, held by the frame timer; other content keeps
// a speed in each room and reads 0 while no room runs.
bool Get_room_speed(TIgnoredInstance, int32_t, SValue* r) {
  if (Run_Version2) return BuiltinVar_Real(r, Run_FrameTimer.GetFPS());
  return BuiltinVar_Real(r, Room() ? Room()->m_speed : 0);
}
bool Set_room_speed(TIgnoredInstance, int32_t, const SValue* v) {
  // The check uses the nearest integer, but the value stored below is not rounded that way. With
  // 59.94 the timer gets 59.94 itself, while a room gets 59. A refused value reports the error and
  // returns false before anything is changed.
  if (BuiltinVar_Nearest(v) < 1) {
    Error_ShowRuntime("Trying to set the room speed to a value <= 0.", false);
    return false;
  }
  if (Run_Version2) {
    Run_FrameTimer.Init(BuiltinVar_Number(v));
  } else if (Room()) {
    // The speed read back is 0 for a value below 1 (0.6 passes the test);
    // the tick then paces that room at one frame per second.
    Room()->m_speed = static_cast<int32_t>(BuiltinVar_Number(v));
  }
  return true;
}
bool Get_cursor_sprite(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_CursorSprite); }
bool Set_cursor_sprite(TIgnoredInstance, int32_t, const SValue* v) {
  Run_CursorSprite = BuiltinVar_Nearest(v);
  return true;
}
bool Get_show_score(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_ShowScore); }
bool Set_show_score(TIgnoredInstance, int32_t, const SValue* v) {
  Run_ShowScore = BuiltinVar_Flag(v);
  // Records that the game itself assigned show_score, even when it assigned false. Lives and
  // health set no such mark.
  Run_ShowScoreSet = true;
  return true;
}
bool Get_show_lives(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_ShowLives); }
bool Set_show_lives(TIgnoredInstance, int32_t, const SValue* v) {
  Run_ShowLives = BuiltinVar_Flag(v);
  return true;
}
bool Get_show_health(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_ShowHealth); }
bool Set_show_health(TIgnoredInstance, int32_t, const SValue* v) {
  Run_ShowHealth = BuiltinVar_Flag(v);
  return true;
}
// Captions hold a new reference to an assigned string; a value of another
// kind empties them.
bool Get_caption_score(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, SRefString_Text(Run_CaptionScore));
}
bool Set_caption_score(TIgnoredInstance, int32_t, const SValue* v) {
  // The argument is evaluated before the call, so the new reference is already held when Replace
  // deals with the old one. Assigning a caption its own text therefore cannot lose the string in
  // between.
  BuiltinVar_Replace(Run_CaptionScore, BuiltinVar_Retain(v));
  return true;
}
bool Get_caption_lives(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, SRefString_Text(Run_CaptionLives));
}
bool Set_caption_lives(TIgnoredInstance, int32_t, const SValue* v) {
  BuiltinVar_Replace(Run_CaptionLives, BuiltinVar_Retain(v));
  return true;
}
bool Get_caption_health(TIgnoredInstance, int32_t, SValue* r) {
  return BuiltinVar_Text(r, SRefString_Text(Run_CaptionHealth));
}
bool Set_caption_health(TIgnoredInstance, int32_t, const SValue* v) {
  BuiltinVar_Replace(Run_CaptionHealth, BuiltinVar_Retain(v));
  return true;
}
// The main loop updates this count when its clock enters a new second, so it holds the number of
// frames of an earlier second and stays the same between updates. It is 0 after Run_Start until
// the first such change.
bool Get_fps(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_Fps); }
bool Get_fps_real(TIgnoredInstance, int32_t, SValue* r) { return BuiltinVar_Real(r, Run_FpsReal); }
}  // namespace

// Each macro turns one word into both the name scripts use and the suffix of the accessor
// functions, so renaming a Get_ or Set_ function here also renames the variable for scripts. RO
// binds a null setter; RW needs both functions to exist.
void GameVariables_Bind() {
#define RO(name) Variable_BuiltIn_Bind(#name, Get_##name, nullptr)
#define RW(name) Variable_BuiltIn_Bind(#name, Get_##name, Set_##name)
  RO(debug_mode);
  RW(room);
  RW(transition_kind);
  RW(transition_steps);
  RW(score);
  RW(lives);
  RW(health);
  RO(game_id);
  RO(game_guid);
  RO(game_display_name);
  RO(game_project_name);
  RO(game_save_id);
  RW(room_speed);
  RW(cursor_sprite);
  RW(show_score);
  RW(show_lives);
  RW(show_health);
  RW(caption_score);
  RW(caption_lives);
  RW(caption_health);
  RO(fps);
  RO(fps_real);
#undef RO
#undef RW
}
