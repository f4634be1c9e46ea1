// The sound area's registration: the sound_*, cd_* and audio_* names and
// MCI_command in their fixed order, and the handlers of playback, state,
// properties, listener masks and streams (the legacy sound_* handlers are
// in sound_functions.cpp; emitters, the listener, sync groups and the debug
// overlay in audio_positional_functions.cpp; audio groups, buffer sounds,
// play queues and recording in audio_buffer_functions.cpp).
#include <climits>

#include "audio/audio_assets.h"
#include "audio/audio_buffer_functions.h"
#include "audio/audio_engine.h"
#include "audio/audio_positional_functions.h"
#include "audio/audio_properties.h"
#include "audio/audio_services.h"
#include "audio/sound_functions.h"
#include "audio/sound_hardware.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "library/builtin_handler.h"

namespace {

// The cd functions and MCI_command: fixed answers on this host.
VANTOR_BUILTIN(F_CD_One) { SValue_SetReal(result, 1); }
// Writes no result, so result keeps what it held before the call. It reads no arguments either,
// which lets one handler serve the cd rows that take none, one or two.
VANTOR_BUILTIN(F_CD_Nothing) {}
// The argument is not looked at, so every command gets the same empty string. Like the cd handlers
// it has no guard, so it answers under -noaudio as well.
VANTOR_BUILTIN(F_MCI_Command) { SValue_SetString(result, ""); }

// Music functions this host does not have: one line each.
#define VANTOR_DEPRECATED_MUSIC(handler, name) \
  VANTOR_BUILTIN(handler) {                    \
    if (!Audio_State.noAudio) DebugConsole->Output(name " :: deprecated function\n"); \
  }
// The macro tests noAudio itself, so under -noaudio the line is not printed. Otherwise it is
// printed again on every call, since nothing remembers an earlier one. The result is not set, so
// audio_music_is_playing gives back whatever result held before.
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Play_Music, "audio_play_music")
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Stop_Music, "audio_stop_music")
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Pause_Music, "audio_pause_music")
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Resume_Music, "audio_resume_music")
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Music_Is_Playing, "audio_music_is_playing")
VANTOR_DEPRECATED_MUSIC(F_AUDIO_Music_Gain, "audio_music_gain")

VANTOR_BUILTIN(F_AUDIO_System) {
  // Under -noaudio not even a 0 is written, as the guard returns before the result is set. The
  // guard tests noAudio alone: a game that uses the legacy sounds still passes it, here and in the
  // handlers below, and the engine call decides what happens then.
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_SystemInUse() ? 1 : 0);
}
// Remakes the pool of sources. The engine rounds the count up to a multiple of four before
// applying the device's limit, so asking for 10 gives 12 where the device can make that many.
VANTOR_BUILTIN_ARGS(F_AUDIO_Channel_Num, 1) {
  VANTOR_AUDIO_GUARD;
  // A count past 32 bits asks for the most there may be (it would wrap);
  // NaN and the rest read as any other integer argument.
  const double asked = Arg_GetReal(args, 0);
  // Both limits are exact as doubles, so the comparisons lose nothing. Asking for 3000000000
  // passes INT32_MAX, which the engine bounds by the device's limit; asking for -3000000000 passes
  // 0, which it raises to 4.
  if (asked >= double(INT32_MAX)) Audio_SetChannelCount(INT32_MAX);
  else if (asked <= double(INT32_MIN)) Audio_SetChannelCount(0);
  else Audio_SetChannelCount(Arg_GetInt32(args, 0));
}
// The result is the new voice's instance id, 400001 or higher, or -1 when the engine is off or no
// voice is free, or 0 when there is no such sound. A script has to tell these apart before it
// keeps the id.
VANTOR_BUILTIN_ARGS(F_AUDIO_Play_Sound, 3) {
  VANTOR_AUDIO_GUARD;
  // The arguments go into locals first because C++ does not fix the order in which a call's
  // arguments are evaluated; this way they are read from left to right.
  const int32_t sound = Arg_GetInt32(args, 0);
  const double priority = Arg_GetReal(args, 1);
  const int32_t loop = Arg_GetInt32(args, 2);
  // The script gives sound, priority, loop, but the engine takes sound, loop, priority, so the
  // last two change places here.
  SValue_SetReal(result, Audio_PlaySimple(sound, loop, float(priority)));
}
// Plays at a point of its own, without an emitter: the position and the three falloff values come
// with the call.
VANTOR_BUILTIN_ARGS(F_AUDIO_Play_Sound_At, 9) {
  VANTOR_AUDIO_GUARD;
  const int32_t sound = Arg_GetInt32(args, 0);
  const double x = Arg_GetReal(args, 1), y = Arg_GetReal(args, 2), z = Arg_GetReal(args, 3);
  const double reference = Arg_GetReal(args, 4), maximum = Arg_GetReal(args, 5), factor = Arg_GetReal(args, 6);
  // The script gives loop eighth, after the falloff values, while the engine takes it second; keep
  // the two orders apart when changing either list.
  const int32_t loop = Arg_GetInt32(args, 7);
  const double priority = Arg_GetReal(args, 8);
  // The engine works in floats, so the doubles are narrowed here. A float holds whole numbers
  // exactly up to 16777216, so an x of 16777217 arrives as 16777216.
  SValue_SetReal(result, Audio_PlaySoundAt(sound, loop, float(x), float(y), float(z), float(reference),
                                           float(maximum), float(factor), float(priority)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Stop_Sound, 1) {
  VANTOR_AUDIO_GUARD;
  // The id may be a sound's or a single voice's. No result is set, so the script is not told
  // whether anything was stopped.
  Audio_StopSound(Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN(F_AUDIO_Stop_All) {
  VANTOR_AUDIO_GUARD;
  // Flags of 0 leave bit 0 clear and ask for a soft stop: the voices fall silent at once but end
  // two ticks later. The argument also selects the engine's function rather than the one without
  // parameters in audio_frame.h.
  Audio_StopAll(0);
}
// As with stopping, the id may name a sound or one voice. Neither this handler nor the resuming
// one sets a result, so a script asks audio_is_paused for the outcome.
VANTOR_BUILTIN_ARGS(F_AUDIO_Pause_Sound, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_PauseSound(Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Resume_Sound, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_ResumeSound(Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN(F_AUDIO_Pause_All) {
  VANTOR_AUDIO_GUARD;
  // Works on the whole engine, so there is no id to read; resuming everything is its counterpart
  // below.
  Audio_PauseAll();
}
VANTOR_BUILTIN(F_AUDIO_Resume_All) {
  VANTOR_AUDIO_GUARD;
  Audio_ResumeAll();
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Is_Playing, 1) {
  VANTOR_AUDIO_GUARD;
  // The engine's bool is written as the number 1 or 0, as it is for the paused and exists
  // questions below.
  SValue_SetReal(result, Audio_IsPlaying(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Is_Paused, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_IsPaused(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Exists, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_Exists(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Get_Type, 1) {
  VANTOR_AUDIO_GUARD;
  // The engine's code is passed on as a number and is not reduced to 1 or 0, so a new code in the
  // engine reaches scripts without a change here.
  SValue_SetReal(result, Audio_GetType(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Get_Name, 1) {
  VANTOR_AUDIO_GUARD;
  // The result becomes a string only when audio is on; under -noaudio it keeps its earlier type
  // and value.
  SValue_SetString(result, Audio_GetName(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Gain, 3) {
  VANTOR_AUDIO_GUARD;
  // The id and gain are read before the call, and the time, a length in milliseconds, is read
  // inside it as the last one left, so the arguments are still read in order.
  const int32_t id = Arg_GetInt32(args, 0);
  // A voice holds its gain as a float. The nearest float to 0.1 is not the double 0.1, so a script
  // should not expect to read back exactly what it set.
  const float gain = Arg_GetFloat(args, 1);
  Audio_SetGain(id, gain, Arg_GetInt32(args, 2));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Get_Gain, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetGain(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Pitch, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  // The pitch is narrowed to a float as the gain is, with the same rounding, but it has no time
  // argument.
  Audio_SetPitch(id, Arg_GetFloat(args, 1));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Get_Pitch, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetPitch(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Length, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetSoundLength(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Set_Track_Position, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  // A float keeps about seven significant digits, so a large position is rounded before the engine
  // sees it.
  Audio_SetTrackPos(id, Arg_GetFloat(args, 1));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Get_Track_Position, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetTrackPos(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Get_Listener_Mask, 1) {
  VANTOR_AUDIO_GUARD;
  // The mask is a signed 32-bit value in the engine. The cast keeps bit 31 from making the number
  // negative: a mask with all bits set reads as 4294967295, not -1, and a double holds each such
  // value exactly.
  SValue_SetReal(result, uint32_t(Audio_GetVoiceListenerMask(Arg_GetInt32(args, 0))));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Sound_Set_Listener_Mask, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  // Sets the mask of the given id; audio_set_listener_mask below takes no id and sets the engine's
  // own mask.
  Audio_SetVoiceListenerMask(id, Arg_GetInt32(args, 1));
}
VANTOR_BUILTIN(F_AUDIO_Get_Listener_Mask) {
  VANTOR_AUDIO_GUARD;
  // Cast to unsigned for the same reason as the voice's mask above, so both read alike in scripts.
  SValue_SetReal(result, uint32_t(Audio_GetListenerMask()));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Set_Listener_Mask, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_SetListenerMask(Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN(F_AUDIO_Get_Listener_Count) {
  VANTOR_AUDIO_GUARD;
  // A fixed answer: no listener table is consulted, so code that adds listeners must change this
  // too.
  SValue_SetReal(result, 1);
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Create_Stream, 1) {
  VANTOR_AUDIO_GUARD;
  // The name is read before the device is touched, and the device is ensured before the stream is
  // made. Unlike the play handlers here, this one asks for the device itself; keep the three steps
  // in this order.
  const char* name = Arg_GetString(args, 0);
  Sound_EnsureDevice();
  SValue_SetReal(result, Audio_CreateStream(name));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Destroy_Stream, 1) {
  VANTOR_AUDIO_GUARD;
  // The engine's answer goes back to the script as a number, unlike in the stop handlers, which
  // return nothing.
  SValue_SetReal(result, Audio_DestroyStream(Arg_GetInt32(args, 0)));
}

// Each row ties a script name to its handler, followed by the argument count. For the handlers in
// this file that declare a count the two numbers agree, so a change to one needs the other.
// Several names may share a handler, as the cd rows do; such a handler cannot tell from the row
// which name was called.
const SBuiltinRow kSoundFunctions[] = {
    {"sound_play", F_Sound_Play, 1, 0},
    {"sound_loop", F_Sound_Loop, 1, 0},
    {"sound_stop", F_Sound_Stop, 1, 0},
    {"sound_stop_all", F_Sound_Stop_All, 0, 0},
    {"sound_isplaying", F_Sound_IsPlaying, 1, 0},
    {"sound_volume", F_Sound_Volume, 2, 0},
    {"sound_fade", F_Sound_Fade, 3, 0},
    {"sound_pan", F_Sound_Pan, 2, 0},
    {"sound_background_tempo", F_Sound_Background_Tempo, 1, 0},
    {"sound_global_volume", F_Sound_Global_Volume, 1, 0},
    {"sound_set_search_directory", F_Sound_Set_Search_Directory, 1, 0},
    {"sound_effect_set", F_Sound_Effect, 2, 1},
    {"sound_effect_chorus", F_Sound_Effect, 8, 1},
    {"sound_effect_compressor", F_Sound_Effect, 7, 1},
    {"sound_effect_echo", F_Sound_Effect, 6, 1},
    {"sound_effect_flanger", F_Sound_Effect, 8, 1},
    {"sound_effect_gargle", F_Sound_Effect, 3, 1},
    {"sound_effect_equalizer", F_Sound_Effect, 4, 1},
    {"sound_effect_reverb", F_Sound_Effect, 5, 1},
    {"sound_3d_set_sound_position", F_Sound_Effect, 4, 1},
    {"sound_3d_set_sound_velocity", F_Sound_3D_Setter, 4, 1},
    {"sound_3d_set_sound_distance", F_Sound_3D_Setter, 3, 1},
    {"sound_3d_set_sound_cone", F_Sound_3D_Setter, 7, 1},
    {"cd_init", F_CD_Nothing, 0, 1},
    {"cd_present", F_CD_One, 0, 1},
    {"cd_number", F_CD_Nothing, 0, 1},
    {"cd_playing", F_CD_Nothing, 0, 1},
    {"cd_paused", F_CD_Nothing, 0, 1},
    {"cd_track", F_CD_Nothing, 0, 1},
    {"cd_length", F_CD_Nothing, 0, 1},
    {"cd_track_length", F_CD_Nothing, 1, 1},
    {"cd_position", F_CD_Nothing, 0, 1},
    {"cd_track_position", F_CD_Nothing, 0, 1},
    {"cd_play", F_CD_Nothing, 2, 1},
    {"cd_stop", F_CD_Nothing, 0, 1},
    {"cd_pause", F_CD_Nothing, 0, 1},
    {"cd_resume", F_CD_Nothing, 0, 1},
    {"cd_set_position", F_CD_Nothing, 1, 1},
    {"cd_set_track_position", F_CD_Nothing, 1, 1},
    {"cd_open_door", F_CD_Nothing, 0, 1},
    {"cd_close_door", F_CD_Nothing, 0, 1},
    {"MCI_command", F_MCI_Command, 1, 1},
    {"audio_listener_position", F_AUDIO_Listener_Position, 3, 1},
    {"audio_listener_velocity", F_AUDIO_Listener_Velocity, 3, 1},
    {"audio_listener_orientation", F_AUDIO_Listener_Orientation, 6, 1},
    {"audio_emitter_position", F_AUDIO_Emitter_Position, 4, 1},
    {"audio_emitter_velocity", F_AUDIO_Emitter_Velocity, 4, 1},
    {"audio_system", F_AUDIO_System, 0, 1},
    {"audio_emitter_create", F_AUDIO_Emitter_Create, 0, 1},
    {"audio_emitter_free", F_AUDIO_Emitter_Free, 1, 1},
    {"audio_play_sound", F_AUDIO_Play_Sound, 3, 1},
    {"audio_play_sound_on", F_AUDIO_Play_Sound_On, 4, 1},
    {"audio_play_sound_at", F_AUDIO_Play_Sound_At, 9, 1},
    {"audio_falloff_set_model", F_AUDIO_Falloff_Set_Model, 1, 1},
    {"audio_stop_sound", F_AUDIO_Stop_Sound, 1, 1},
    {"audio_pause_sound", F_AUDIO_Pause_Sound, 1, 1},
    {"audio_resume_sound", F_AUDIO_Resume_Sound, 1, 1},
    {"audio_pause_all", F_AUDIO_Pause_All, 0, 1},
    {"audio_resume_all", F_AUDIO_Resume_All, 0, 1},
    {"audio_is_playing", F_AUDIO_Is_Playing, 1, 1},
    {"audio_is_paused", F_AUDIO_Is_Paused, 1, 1},
    {"audio_exists", F_AUDIO_Exists, 1, 1},
    {"audio_master_gain", F_AUDIO_Master_Gain, 1, 1},
    {"audio_emitter_exists", F_AUDIO_Emitter_Exists, 1, 1},
    {"audio_get_type", F_AUDIO_Get_Type, 1, 1},
    {"audio_emitter_gain", F_AUDIO_Emitter_Gain, 2, 1},
    {"audio_emitter_pitch", F_AUDIO_Emitter_Pitch, 2, 1},
    {"audio_emitter_falloff", F_AUDIO_Emitter_Falloff, 4, 1},
    {"audio_channel_num", F_AUDIO_Channel_Num, 1, 1},
    {"audio_play_music", F_AUDIO_Play_Music, 2, 0},
    {"audio_stop_music", F_AUDIO_Stop_Music, 0, 1},
    {"audio_pause_music", F_AUDIO_Pause_Music, 0, 1},
    {"audio_resume_music", F_AUDIO_Resume_Music, 0, 1},
    {"audio_music_is_playing", F_AUDIO_Music_Is_Playing, 0, 1},
    {"audio_music_gain", F_AUDIO_Music_Gain, 2, 1},
    {"audio_sound_gain", F_AUDIO_Sound_Gain, 3, 1},
    {"audio_sound_pitch", F_AUDIO_Sound_Pitch, 2, 1},
    {"audio_stop_all", F_AUDIO_Stop_All, 0, 1},
    {"audio_sound_length", F_AUDIO_Sound_Length, 1, 1},
    {"audio_emitter_get_gain", F_AUDIO_Emitter_Get_Gain, 1, 1},
    {"audio_emitter_get_pitch", F_AUDIO_Emitter_Get_Pitch, 1, 1},
    {"audio_emitter_get_x", F_AUDIO_Emitter_Get_X, 1, 1},
    {"audio_emitter_get_y", F_AUDIO_Emitter_Get_Y, 1, 1},
    {"audio_emitter_get_z", F_AUDIO_Emitter_Get_Z, 1, 1},
    {"audio_emitter_get_vx", F_AUDIO_Emitter_Get_VX, 1, 1},
    {"audio_emitter_get_vy", F_AUDIO_Emitter_Get_VY, 1, 1},
    {"audio_emitter_get_vz", F_AUDIO_Emitter_Get_VZ, 1, 1},
    {"audio_listener_set_position", F_AUDIO_Listener_Set_Position, 4, 1},
    {"audio_listener_set_velocity", F_AUDIO_Listener_Set_Velocity, 4, 1},
    {"audio_listener_set_orientation", F_AUDIO_Listener_Set_Orientation, 7, 1},
    {"audio_listener_get_data", F_AUDIO_Listener_Get_Data, 1, 1},
    {"audio_set_master_gain", F_AUDIO_Set_Master_Gain, 2, 1},
    {"audio_get_master_gain", F_AUDIO_Get_Master_Gain, 1, 1},
    {"audio_sound_get_gain", F_AUDIO_Sound_Get_Gain, 1, 1},
    {"audio_sound_get_pitch", F_AUDIO_Sound_Get_Pitch, 1, 1},
    {"audio_get_name", F_AUDIO_Get_Name, 1, 1},
    {"audio_sound_set_track_position", F_AUDIO_Sound_Set_Track_Position, 2, 1},
    {"audio_sound_get_track_position", F_AUDIO_Sound_Get_Track_Position, 1, 1},
    {"audio_group_load", F_AUDIO_Group_Load, 1, 0},
    {"audio_group_unload", F_AUDIO_Group_Unload, 1, 0},
    {"audio_group_is_loaded", F_AUDIO_Group_Is_Loaded, 1, 0},
    {"audio_group_load_progress", F_AUDIO_Group_Load_Progress, 1, 0},
    {"audio_group_name", F_AUDIO_Group_Name, 1, 0},
    {"audio_group_stop_all", F_AUDIO_Group_Stop_All, 1, 0},
    {"audio_group_set_gain", F_AUDIO_Group_Set_Gain, 3, 0},
    {"audio_create_buffer_sound", F_AUDIO_Create_Buffer_Sound, 6, 0},
    {"audio_free_buffer_sound", F_AUDIO_Free_Buffer_Sound, 1, 0},
    {"audio_create_play_queue", F_AUDIO_Create_Play_Queue, 3, 0},
    {"audio_free_play_queue", F_AUDIO_Free_Play_Queue, 0, 0},
    {"audio_queue_sound", F_AUDIO_Queue_Sound, 4, 0},
    {"audio_start_recording", F_AUDIO_Start_Recording, 1, 0},
    {"audio_stop_recording", F_AUDIO_Stop_Recording, 1, 0},
    {"audio_get_recorder_count", F_AUDIO_Get_Recorder_Count, 0, 0},
    {"audio_get_recorder_info", F_AUDIO_Get_Recorder_Info, 1, 0},
    {"audio_sound_get_listener_mask", F_AUDIO_Sound_Get_Listener_Mask, 1, 1},
    {"audio_sound_set_listener_mask", F_AUDIO_Sound_Set_Listener_Mask, 2, 1},
    {"audio_emitter_get_listener_mask", F_AUDIO_Emitter_Get_Listener_Mask, 1, 1},
    {"audio_emitter_set_listener_mask", F_AUDIO_Emitter_Set_Listener_Mask, 2, 1},
    {"audio_get_listener_mask", F_AUDIO_Get_Listener_Mask, 0, 1},
    {"audio_set_listener_mask", F_AUDIO_Set_Listener_Mask, 1, 1},
    {"audio_get_listener_info", F_AUDIO_Get_Listener_Info, 0, 1},
    {"audio_get_listener_count", F_AUDIO_Get_Listener_Count, 0, 1},
    {"audio_create_sync_group", F_AUDIO_Create_Sync_Group, 1, 0},
    {"audio_destroy_sync_group", F_AUDIO_Destroy_Sync_Group, 1, 0},
    {"audio_play_in_sync_group", F_AUDIO_Play_In_Sync_Group, 4, 0},
    {"audio_start_sync_group", F_AUDIO_Start_Sync_Group, 1, 0},
    {"audio_pause_sync_group", F_AUDIO_Pause_Sync_Group, 1, 0},
    {"audio_resume_sync_group", F_AUDIO_Resume_Sync_Group, 1, 0},
    {"audio_stop_sync_group", F_AUDIO_Stop_Sync_Group, 1, 0},
    {"audio_sync_group_get_track_pos", F_AUDIO_Sync_Group_Get_Track_Pos, 1, 0},
    {"audio_sync_group_debug", F_AUDIO_Sync_Group_Debug, 1, 0},
    {"audio_sync_group_is_playing", F_AUDIO_Sync_Group_Is_Playing, 1, 0},
    {"audio_create_stream", F_AUDIO_Create_Stream, 1, 0},
    {"audio_destroy_stream", F_AUDIO_Destroy_Stream, 1, 0},
    {"audio_debug", F_AUDIO_Debug, 1, 0},
};

}  // namespace

// The table is passed whole, with no count and no end row, so a new row needs no other edit here.
// It has static storage, so its rows and names stay valid for the whole run.
void InitSoundFunctions() { Code_Function_RegisterRows(kSoundFunctions); }

#undef VANTOR_DEPRECATED_MUSIC
