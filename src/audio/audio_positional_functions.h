// The handlers of the emitter, listener, sync-group and debug-overlay
// built-ins (audio_positional_functions.cpp); the sound area's table
// (audio_functions.cpp) registers them.
#pragma once

#include "foundation/builtins.h"

// Gives scripts their entry points into positional audio: emitters that carry a position,
// velocity, gain, pitch and falloff, listeners that hear them, the master gain, sync groups and
// the debug display. The lines are declarations alone, so they hold no state and set no order of
// calls. VANTOR_BUILTIN fixes the handler signature for all of them, so a change of that signature
// belongs in the macro and reaches every handler named here.
VANTOR_BUILTIN(F_AUDIO_Falloff_Set_Model);
VANTOR_BUILTIN(F_AUDIO_Emitter_Create);
VANTOR_BUILTIN(F_AUDIO_Emitter_Free);
VANTOR_BUILTIN(F_AUDIO_Emitter_Exists);
VANTOR_BUILTIN(F_AUDIO_Emitter_Position);
VANTOR_BUILTIN(F_AUDIO_Emitter_Velocity);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_X);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_Y);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_Z);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_VX);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_VY);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_VZ);
VANTOR_BUILTIN(F_AUDIO_Emitter_Gain);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_Gain);
VANTOR_BUILTIN(F_AUDIO_Emitter_Pitch);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_Pitch);
VANTOR_BUILTIN(F_AUDIO_Emitter_Falloff);
VANTOR_BUILTIN(F_AUDIO_Emitter_Get_Listener_Mask);
VANTOR_BUILTIN(F_AUDIO_Emitter_Set_Listener_Mask);
VANTOR_BUILTIN(F_AUDIO_Play_Sound_On);
VANTOR_BUILTIN(F_AUDIO_Listener_Position);
VANTOR_BUILTIN(F_AUDIO_Listener_Velocity);
VANTOR_BUILTIN(F_AUDIO_Listener_Orientation);
VANTOR_BUILTIN(F_AUDIO_Listener_Set_Position);
VANTOR_BUILTIN(F_AUDIO_Listener_Set_Velocity);
VANTOR_BUILTIN(F_AUDIO_Listener_Set_Orientation);
VANTOR_BUILTIN(F_AUDIO_Listener_Get_Data);
VANTOR_BUILTIN(F_AUDIO_Master_Gain);
VANTOR_BUILTIN(F_AUDIO_Set_Master_Gain);
VANTOR_BUILTIN(F_AUDIO_Get_Master_Gain);
// The functions of audio_sync.h with matching names work by group id: creating a group returns it,
// and the other sync-group calls take it.
VANTOR_BUILTIN(F_AUDIO_Create_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Destroy_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Play_In_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Start_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Stop_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Pause_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Resume_Sync_Group);
VANTOR_BUILTIN(F_AUDIO_Sync_Group_Get_Track_Pos);
VANTOR_BUILTIN(F_AUDIO_Sync_Group_Is_Playing);
VANTOR_BUILTIN(F_AUDIO_Sync_Group_Debug);
VANTOR_BUILTIN(F_AUDIO_Debug);
