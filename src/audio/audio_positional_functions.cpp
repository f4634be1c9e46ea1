/*
 * Script handlers for emitters, listeners, sync groups and the debug displays. Each one returns at
 * once under -noaudio, then reads its arguments, narrows reals to float and makes one engine call;
 * a getter writes the answer to result, while a setter leaves result alone. No state is kept here,
 * so ids are passed on unchecked and it is the engine that deals with an unknown one. The handlers
 * are not registered here: the table in audio_functions.cpp names them.
 */
#include "audio/audio_positional_functions.h"

#include "audio/audio_emitters.h"
#include "audio/audio_engine.h"
#include "audio/audio_sync.h"
#include "foundation/args.h"
#include "library/builtin_handler.h"

namespace {
// Reads argument i as a double and narrows it, since the engine's positional calls take floats.
// Whole numbers above 16777216 may be rounded.
float F(SValue* args, int i) { return float(Arg_GetReal(args, i)); }
}  // namespace

VANTOR_BUILTIN_ARGS(F_AUDIO_Falloff_Set_Model, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_SetFalloffModel(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN(F_AUDIO_Emitter_Create) {
  VANTOR_AUDIO_GUARD;
  // The result is the emitter's id, which the other emitter handlers take as their first argument.
  SValue_SetReal(result, Audio_CreateEmitter());
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Free, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_FreeEmitter(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Exists, 1) {
  VANTOR_AUDIO_GUARD;
  // Written as 1 or 0; under -noaudio nothing is written.
  SValue_SetReal(result, Audio_EmitterExists(Arg_GetInt32(args, 0)) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Position, 4) {
  VANTOR_AUDIO_GUARD;
  // The id is read first, on its own line. The three coordinates are read inside the call, where
  // C++ leaves their order open, so their reads must not depend on one another.
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetEmitterPosition(id, F(args, 1), F(args, 2), F(args, 3));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Velocity, 4) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetEmitterVelocity(id, F(args, 1), F(args, 2), F(args, 3));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_X, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  // The engine fills all three components and one is returned, so a script that wants x, y and z
  // makes three separate calls.
  Audio_GetEmitterPosition(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[0]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_Y, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  Audio_GetEmitterPosition(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[1]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_Z, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  Audio_GetEmitterPosition(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[2]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_VX, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  // The same pattern as for the position, with the velocity's vector; index 0, 1 or 2 picks vx, vy
  // or vz.
  Audio_GetEmitterVelocity(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[0]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_VY, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  Audio_GetEmitterVelocity(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[1]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_VZ, 1) {
  VANTOR_AUDIO_GUARD;
  float v[3];
  Audio_GetEmitterVelocity(Arg_GetInt32(args, 0), v);
  SValue_SetReal(result, v[2]);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Gain, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetEmitterGain(id, F(args, 1));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_Gain, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetEmitterGain(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Pitch, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetEmitterPitch(id, F(args, 1));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_Pitch, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetEmitterPitch(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Falloff, 4) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  // The three values are reference distance, maximum distance and factor, in the order
  // audio_play_sound_at uses.
  Audio_SetEmitterFalloff(id, F(args, 1), F(args, 2), F(args, 3));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Get_Listener_Mask, 1) {
  VANTOR_AUDIO_GUARD;
  // Cast to unsigned so that a mask with bit 31 set reads as a positive number: all bits set gives
  // 4294967295 and not -1.
  SValue_SetReal(result, uint32_t(Audio_GetEmitterListenerMask(Arg_GetInt32(args, 0))));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Emitter_Set_Listener_Mask, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetEmitterListenerMask(id, Arg_GetInt32(args, 1));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Play_Sound_On, 4) {
  VANTOR_AUDIO_GUARD;
  // The emitter comes first and the sound second, unlike the other play calls, which start with
  // the sound. Loop is third and the priority last, already in the engine's order.
  const int32_t emitter = Arg_GetInt32(args, 0), sound = Arg_GetInt32(args, 1), loop = Arg_GetInt32(args, 2);
  SValue_SetReal(result, Audio_PlaySound(emitter, sound, loop, F(args, 3)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Position, 3) {
  VANTOR_AUDIO_GUARD;
  // The short listener calls have no id argument and act on listener 0; the audio_listener_set_
  // forms below take the id first, which moves every other argument up by one.
  Audio_SetListenerPosition(0, F(args, 0), F(args, 1), F(args, 2));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Velocity, 3) {
  VANTOR_AUDIO_GUARD;
  Audio_SetListenerVelocity(0, F(args, 0), F(args, 1), F(args, 2));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Orientation, 6) {
  VANTOR_AUDIO_GUARD;
  // Six numbers, two vectors of three, passed in the script's order.
  Audio_SetListenerOrientation(0, F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Set_Position, 4) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetListenerPosition(id, F(args, 1), F(args, 2), F(args, 3));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Set_Velocity, 4) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetListenerVelocity(id, F(args, 1), F(args, 2), F(args, 3));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Set_Orientation, 7) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetListenerOrientation(id, F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Listener_Get_Data, 1) {
  VANTOR_AUDIO_GUARD;
  // The engine's answer is a number handed to the script as it is.
  SValue_SetReal(result, Audio_GetListenerData(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Master_Gain, 1) {
  VANTOR_AUDIO_GUARD;
  // Master gain follows the same rule: this form acts on listener 0, the next one on the listener
  // it is given.
  Audio_SetMasterGain(0, F(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Set_Master_Gain, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t id = Arg_GetInt32(args, 0);
  Audio_SetMasterGain(id, F(args, 1));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Get_Master_Gain, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetMasterGain(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Create_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  // Only a number above 0 asks for looping; 0 and negative numbers both mean no.
  SValue_SetReal(result, Audio_CreateSyncGroup(Arg_GetInt32(args, 0) > 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Destroy_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_DestroySyncGroup(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Play_In_Sync_Group, 2) {
  VANTOR_AUDIO_GUARD;
  const int32_t group = Arg_GetInt32(args, 0);
  // The group is read first and the sound inside the call; the engine's number is returned
  // unchanged.
  SValue_SetReal(result, Audio_PlayInSyncGroup(group, Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Start_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_StartSyncGroup(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Stop_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_StopSyncGroup(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Pause_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_PauseSyncGroup(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Resume_Sync_Group, 1) {
  VANTOR_AUDIO_GUARD;
  Audio_ResumeSyncGroup(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Sync_Group_Get_Track_Pos, 1) {
  VANTOR_AUDIO_GUARD;
  // Returns the position of the group as a whole; no member is named.
  SValue_SetReal(result, Audio_GetSyncGroupTrackPos(Arg_GetInt32(args, 0)));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Sync_Group_Is_Playing, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_SyncGroupIsPlaying(Arg_GetInt32(args, 0)) ? 1 : 0);
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Sync_Group_Debug, 1) {
  VANTOR_AUDIO_GUARD;
  // The number goes through as it is, negative values included, and is not reduced to on or off as
  // in audio_debug.
  Audio_SetSyncGroupDebug(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_AUDIO_Debug, 1) {
  VANTOR_AUDIO_GUARD;
  // Any number above 0 turns the display on; 0 or below turns it off.
  Audio_SetDebug(Arg_GetInt32(args, 0) > 0);
}
