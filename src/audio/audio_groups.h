// Audio groups: sets of sounds whose data is loaded and released at run
// time. Group 0 plays from the game file and is always loaded; group n keeps
// its sounds' file images in the bundle file "audiogroup<n>.dat" (an AUDO
// chunk), read on the main thread and prepared on a loader thread, with an
// asynchronous event (72) when loaded. A group's file data, once read, stays
// alive for the rest of the run (a later load uses it again), so a stream
// channel or a sync-group member still decoding one of its sounds after an
// unload never reads freed memory.
#pragma once
#include <cstdint>

constexpr int32_t kAudioEventGroupLoaded = 72;

// Reads the AGRP chunk body (a pointer list of entries whose first word is
// the name's offset); 1.
int32_t AudioGroup_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void AudioGroup_CreateTable(int32_t count);
int32_t AudioGroup_Count();
// Fills each group's sound list from the sounds' group ids; a sound whose
// group is outside the table belongs to group 0.
void AudioGroup_AssignSounds();
int32_t AudioGroup_StartLoad(int32_t id);
int32_t AudioGroup_Unload(int32_t id);
bool AudioGroup_IsLoaded(int32_t id);
int32_t AudioGroup_GetProgress(int32_t id);
const char* AudioGroup_GetName(int32_t id);
// 0 unloaded, 1 loading, 2 loaded, 3 unloading; -1 outside the table.
int32_t AudioGroup_GetState(int32_t id);
// Soft-stops every voice playing a sound of the group.
void Audio_StopGroupSounds(int32_t id);
// Loads that have finished become loaded (event 72; with a WAV output the
// tick waits for the loader, so a load ends in the tick after its request);
// unloads whose sounds are silent release their buffers.
void AudioGroup_Tick();
// Audio_SetGain on every sound of the group.
void Audio_SetGroupGain(int32_t id, float gain, int32_t timeMs);
// Waits for every loader and frees the table.
void AudioGroup_FreeTable();
