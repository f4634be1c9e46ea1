/*
 * These script built-ins unpack their arguments, pass them to the audio-group, buffer-sound,
 * play-queue and recorder code, and store the outcome in result. The handlers keep no state of
 * their own, so ids travel through the script: a created queue id comes back as argument 0 of the
 * queueing and freeing calls. Recording has a required order, because the recorder count call
 * builds the device list that the info and start calls index.
 */
#include "audio/audio_buffer_functions.h"

#include "audio/audio_buffers.h"
#include "audio/audio_engine.h"
#include "audio/audio_groups.h"
#include "foundation/args.h"
#include "library/builtin_handler.h"
#include "library/ds_async.h"

// Every handler reads only the arguments passed (missing ones read as the
// real 0), whatever count it is registered with.
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Load, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, AudioGroup_StartLoad(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Unload, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, AudioGroup_Unload(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Is_Loaded, 1) {
  VANTOR_AUDIO_GUARD;
  // The bool is turned into a real 1 or 0, the form in which scripts test it.
  SValue_SetReal(result, AudioGroup_IsLoaded(Arg_GetInt32(args, 0)) ? 1 : 0);
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Load_Progress, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, AudioGroup_GetProgress(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Name, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetString(result, AudioGroup_GetName(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Stop_All, 1) {
  VANTOR_AUDIO_GUARD;
  // Nothing is written to result here, so the script gets whatever result held on entry.
  Audio_StopGroupSounds(Arg_GetInt32(args, 0));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Group_Set_Gain, 3) {
  VANTOR_AUDIO_GUARD;
  const int32_t group = Arg_GetInt32(args, 0);
  const float gain = Arg_GetFloat(args, 1);
  Audio_SetGroupGain(group, gain, Arg_GetInt32(args, 2));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Create_Buffer_Sound, 6) {
  VANTOR_AUDIO_GUARD;
  const int32_t buffer = Arg_GetInt32(args, 0), format = Arg_GetInt32(args, 1), rate = Arg_GetInt32(args, 2);
  const int32_t offset = Arg_GetInt32(args, 3), length = Arg_GetInt32(args, 4), mode = Arg_GetInt32(args, 5);
  // Range and format checks are left to the callee; a refusal comes back as -1, so scripts must
  // test for that before using the id.
  SValue_SetReal(result, Audio_CreateBufferSound(buffer, format, rate, offset, length, mode));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Free_Buffer_Sound, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_FreeBufferSound(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Create_Play_Queue, 3) {
  VANTOR_AUDIO_GUARD;
  const int32_t format = Arg_GetInt32(args, 0), rate = Arg_GetInt32(args, 1);
  SValue_SetReal(result, Audio_CreatePlayQueue(format, rate, Arg_GetInt32(args, 2)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Free_Play_Queue, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_FreePlayQueue(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Queue_Sound, 4) {
  VANTOR_AUDIO_GUARD;
  const int32_t queue = Arg_GetInt32(args, 0), buffer = Arg_GetInt32(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2), length = Arg_GetInt32(args, 3);
  // This is the instance id of the queue's voice, not the id of the region's buffer sound.
  SValue_SetReal(result, Audio_QueueBufferSound(queue, buffer, offset, length));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Start_Recording, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_StartRecording(Arg_GetInt32(args, 0)));
}
// Runs with -noaudio too: a recorder can always be stopped.
VANTOR_BUILTIN_ARGS(F_AUDIO_Stop_Recording, 1) {
  SValue_SetReal(result, Audio_StopRecording(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN(F_AUDIO_Get_Recorder_Count) {
  VANTOR_AUDIO_GUARD;
  // Asking for the count also rebuilds the device name list, so device indices from an earlier
  // call may then name other devices.
  SValue_SetReal(result, Audio_GetRecorderCount());
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Get_Recorder_Info, 1) {
  VANTOR_AUDIO_GUARD;
  SValue_SetReal(result, Audio_GetRecorderInfo(Arg_GetInt32(args, 0)));
}
VANTOR_BUILTIN_ARGS(F_AUDIO_Get_Listener_Info, 1) {
  VANTOR_AUDIO_GUARD;
  // There is one listener, index 0; any other index gives -1 instead of a map id.
  if (Arg_GetInt32(args, 0) != 0) {
    SValue_SetReal(result, -1);
    return;
  }
  // The count passed below must match this array: name, mask and index make 3.
  const SDsPair pairs[] = {{"name", 0, "default"}, {"mask", 1, nullptr}, {"index", 0, nullptr}};
  SValue_SetReal(result, DsMap_CreateFromPairs(pairs, 3));
}
