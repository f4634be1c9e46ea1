// Sync groups as scripts see them, and the switches of the audio debug
// overlay (the overlay flags word: 0x10 the playing sources, 0x20 one sync
// group).
#pragma once

#include <cstdint>

int32_t Audio_CreateSyncGroup(bool looping);
void Audio_DestroySyncGroup(int32_t id);
// The member index, or -1 (off, no such sound, a sound that does not
// stream); 0 for a group id that names no group.
int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId);
void Audio_StartSyncGroup(int32_t id);
void Audio_StopSyncGroup(int32_t id);
void Audio_PauseSyncGroup(int32_t id);
void Audio_ResumeSyncGroup(int32_t id);
bool Audio_SyncGroupIsPlaying(int32_t id);
// Seconds, -1 when no group.
double Audio_GetSyncGroupTrackPos(int32_t id);

// The whole flags word becomes 16 (enable) or 0.
void Audio_SetDebug(bool enable);
// The whole flags word becomes 32, or 0 for -1; the group shown becomes id.
void Audio_SetSyncGroupDebug(int32_t id);
