// Handlers of the miscellaneous area itself: alarms, the game speed, and the
// window, clipboard and process functions this platform has nothing to do for.
#pragma once

#include "library/builtin_handler.h"

VANTOR_BUILTIN(F_Alarm_Set);
VANTOR_BUILTIN(F_Alarm_Get);
VANTOR_BUILTIN(F_Game_Set_Speed);
VANTOR_BUILTIN(F_Game_Get_Speed);
// window_handle, window_device, set_program_priority, set_application_title
// and the clipboard functions: the result stays the real 0.
VANTOR_BUILTIN(F_Misc_Nothing);

// Sets the game speed timer's target: type 0 frames per second, 1
// microseconds per frame. False (nothing changed) for a negative or NaN value.
bool Game_SetSpeedOfType(double value, int32_t type);
// The game speed as frames per second (type 0) or microseconds per frame; 0
// while the timer has no target rate.
double Game_GetSpeedOfType(int32_t type);
