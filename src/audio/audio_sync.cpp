/*
 * Runs groups of streamed or compressed sounds for scripts and switches the audio debug overlay. A
 * group is created first, sounds are added to it, and the transport calls then act on the group as
 * a whole. Ogg_Audio() holds the groups, so each call looks its id up afresh.
 */
#include "audio/audio_sync.h"

#include "audio/audio_assets.h"
#include "audio/audio_groups.h"
#include "audio/audio_engine.h"
#include "audio/ogg_streaming.h"
#include "audio/ogg_sync_group.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "rendering/debug_overlay.h"

int32_t Audio_CreateSyncGroup(bool looping) { return Ogg_Audio().CreateSyncGroup(looping); }

void Audio_DestroySyncGroup(int32_t id) { Ogg_Audio().DestroySyncGroup(id); }

int32_t Audio_PlayInSyncGroup(int32_t group, int32_t soundId) {
  if (Audio_Off()) return -1;
  SAudioAsset* sound = Audio_ResolveSound(soundId);
  if (!sound) {
    DebugConsole->Output("Error: no sound exists for soundid %d\n", soundId);
    return -1;
  }
  if (!sound->streamed && !sound->compressed) {
    DebugConsole->Output("Error: cannot play uncompressed sounds in a sync group\n");
    return -1;
  }
  // The group is checked before the path is resolved or anything is played, so a sound whose audio
  // group is not loaded never reaches the player.
  if (!AudioGroup_IsLoaded(sound->audioGroup)) {
    const char* name = Audio_GetSoundName(soundId);
    DebugConsole->Output("%s: Audio Group %d is not loaded\n", name ? name : "<undefined>", sound->audioGroup);
    return -1;
  }
  Ogg_ResolvePath(*sound);
  return Ogg_Audio().PlaySound(-1, sound, false, group, 0);
}

namespace {
// Null when audio is off or no group has this id; the callers test for it, which turns their
// commands into no-ops.
COggSyncGroup* SyncGroupOf(int32_t id) { return Audio_Off() ? nullptr : Ogg_Audio().SyncGroup(id); }
}  // namespace

void Audio_StartSyncGroup(int32_t id) {
  if (COggSyncGroup* g = SyncGroupOf(id)) g->Start();
}
void Audio_StopSyncGroup(int32_t id) {
  if (COggSyncGroup* g = SyncGroupOf(id)) g->Stop();
}
void Audio_PauseSyncGroup(int32_t id) {
  if (COggSyncGroup* g = SyncGroupOf(id)) g->Pause();
}
void Audio_ResumeSyncGroup(int32_t id) {
  if (COggSyncGroup* g = SyncGroupOf(id)) g->Resume();
}
bool Audio_SyncGroupIsPlaying(int32_t id) {
  COggSyncGroup* g = SyncGroupOf(id);
  return g && g->Playing();
}
double Audio_GetSyncGroupTrackPos(int32_t id) {
  COggSyncGroup* g = SyncGroupOf(id);
  return g ? g->TrackPosition() : -1;
}

// Both debug switches overwrite the same word, so the last call wins and the two displays are
// never on together.
void Audio_SetDebug(bool enable) { DebugOverlay_Flags = enable ? kOverlayAudioSources : 0; }

void Audio_SetSyncGroupDebug(int32_t id) {
  DebugOverlay_Flags = id == -1 ? 0 : kOverlayAudioSyncGroups;
  Ogg_Audio().SetDebugGroup(id);
}
