// The CD player behind the cd functions and the CD actions: this host has no
// drive, so it is always present, never playing, and its commands do nothing.
#pragma once

#include <cstdint>

inline void CD_Play(int32_t /*track*/, int32_t /*finalTrack*/) {}
inline void CD_Stop() {}
inline void CD_Pause() {}
inline void CD_Resume() {}
inline int32_t CD_Present() { return 1; }
inline int32_t CD_IsPlaying() { return 0; }
