/*
 * Turns script calls for alarms and the game speed into calls on the instance operations and on
 * the shared Run_FrameTimer. The timer holds one target in frames per second, so a speed given in
 * microseconds per frame is converted on the way in and again on the way out. Alarm numbers and
 * values pass straight through once self proves to be an instance.
 */
#include "library/misc_builtins.h"

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "library/instance_ops.h"

bool Game_SetSpeedOfType(double value, int32_t type) {
  if (!(value >= 0.0)) return false;
  // Zero is dealt with first because the division for type 1 can't take it; 20000 microseconds
  // gives 1000000 / 20000 = 50 frames per second.
  if (value == 0.0) Run_FrameTimer.Init(0.0);
  else if (type == 1) Run_FrameTimer.Init(1000000.0 / value);
  else if (type == 0) Run_FrameTimer.Init(value);
  return true;
}

double Game_GetSpeedOfType(int32_t type) {
  if (!(Run_FrameTimer.m_targetRate > 0.0)) return 0.0;
  double fps = Run_FrameTimer.GetFPS();
  return type == 0 ? fps : 1000000.0 / fps;
}

// Alarms belong to instances: for another self, sets are ignored and gets answer -1.
VANTOR_BUILTIN_ARGS(F_Alarm_Set, 2) {
  int32_t index = Arg_GetInt32(args, 0);
  int32_t value = Arg_GetInt32(args, 1);
  if (Library_IsInstance(self)) Library_InstanceOps().setAlarm(self, index, value);
}

VANTOR_BUILTIN_ARGS(F_Alarm_Get, 1) {
  int32_t index = Arg_GetInt32(args, 0);
  SValue_SetReal(result, Library_IsInstance(self) ? Library_InstanceOps().getAlarm(self, index) : -1);
}

VANTOR_BUILTIN_ARGS(F_Game_Set_Speed, 2) {
  double value = Arg_GetReal(args, 0);
  int32_t type = Arg_GetInt32(args, 1);
  if (!Game_SetSpeedOfType(value, type)) Error_Show("game_set_speed() - game time can't run backwards", false);
}

VANTOR_BUILTIN_ARGS(F_Game_Get_Speed, 1) {
  if (!(Run_FrameTimer.m_targetRate > 0.0)) return;
  SValue_SetReal(result, Game_GetSpeedOfType(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN(F_Misc_Nothing) {}
