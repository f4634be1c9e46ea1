// The handlers of the audio-group, buffer-sound, play-queue, recording and
// listener-info built-ins (audio_buffer_functions.cpp); the sound area's
// table (audio_functions.cpp) registers them.
#pragma once

#include "foundation/builtins.h"

VANTOR_BUILTIN(F_AUDIO_Group_Load);
VANTOR_BUILTIN(F_AUDIO_Group_Unload);
VANTOR_BUILTIN(F_AUDIO_Group_Is_Loaded);
VANTOR_BUILTIN(F_AUDIO_Group_Load_Progress);
VANTOR_BUILTIN(F_AUDIO_Group_Name);
VANTOR_BUILTIN(F_AUDIO_Group_Stop_All);
VANTOR_BUILTIN(F_AUDIO_Group_Set_Gain);
VANTOR_BUILTIN(F_AUDIO_Create_Buffer_Sound);
VANTOR_BUILTIN(F_AUDIO_Free_Buffer_Sound);
VANTOR_BUILTIN(F_AUDIO_Create_Play_Queue);
VANTOR_BUILTIN(F_AUDIO_Free_Play_Queue);
VANTOR_BUILTIN(F_AUDIO_Queue_Sound);
VANTOR_BUILTIN(F_AUDIO_Start_Recording);
VANTOR_BUILTIN(F_AUDIO_Stop_Recording);
VANTOR_BUILTIN(F_AUDIO_Get_Recorder_Count);
VANTOR_BUILTIN(F_AUDIO_Get_Recorder_Info);
VANTOR_BUILTIN(F_AUDIO_Get_Listener_Info);
