// The handlers of the legacy sound_* built-ins (sound_functions.cpp); the
// sound area's table (audio_functions.cpp) registers them.
#pragma once

#include "foundation/builtins.h"

VANTOR_BUILTIN(F_Sound_Play);
VANTOR_BUILTIN(F_Sound_Loop);
VANTOR_BUILTIN(F_Sound_Stop);
VANTOR_BUILTIN(F_Sound_Stop_All);
VANTOR_BUILTIN(F_Sound_IsPlaying);
VANTOR_BUILTIN(F_Sound_Volume);
VANTOR_BUILTIN(F_Sound_Fade);
VANTOR_BUILTIN(F_Sound_Pan);
VANTOR_BUILTIN(F_Sound_Background_Tempo);
VANTOR_BUILTIN(F_Sound_Global_Volume);
VANTOR_BUILTIN(F_Sound_Set_Search_Directory);
// The effect and 3D setters: the sound must exist; no effect here.
VANTOR_BUILTIN(F_Sound_Effect);
// The three 3D setters that test only -noaudio.
VANTOR_BUILTIN(F_Sound_3D_Setter);
