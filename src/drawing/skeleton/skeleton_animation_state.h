// Animation tracks over a skeleton: each track plays one animation (looping
// or not) and cross-fades from the one before it over the mix duration set
// for that pair. Keyed events reach the listener as they are crossed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "drawing/skeleton/skeleton_data.h"

namespace skeleton {

class AnimationStateData {
 public:
  explicit AnimationStateData(const SkeletonData& data) : m_data(data) {}
  const SkeletonData& Data() const { return m_data; }
  float defaultMix = 0;
  // False when either animation is not in the data.
  bool SetMix(const std::string& from, const std::string& to, float duration);
  void SetMix(const Animation* from, const Animation* to, float duration);
  float GetMix(const Animation* from, const Animation* to) const;

 private:
  const SkeletonData& m_data;
  std::map<std::pair<const Animation*, const Animation*>, float> m_mixes;
};

struct TrackEntry {
  int32_t trackIndex = 0;
  const Animation* animation = nullptr;
  bool loop = false;
  float time = 0, lastTime = -1, endTime = 0, timeScale = 1;
  float mixTime = 0, mixDuration = 0;
  std::unique_ptr<TrackEntry> previous;  // faded out over the mix
};

enum EventType : int32_t { kEventStart = 0, kEventEnd = 1, kEventComplete = 2, kEventUser = 3 };

class AnimationState;
// type kEventUser comes with the event; the others with none. loopCount is
// the number of completed loops for kEventComplete.
using AnimationStateListener = void (*)(AnimationState* state, int32_t trackIndex, EventType type,
                                        const Event* event, int32_t loopCount);

class AnimationState {
 public:
  explicit AnimationState(const AnimationStateData& data) : m_data(data) {}
  const AnimationStateData& Data() const { return m_data; }

  // Replaces the track's entry (fading from it over the pair's mix); null
  // when the animation is null.
  TrackEntry* SetAnimation(int32_t track, const Animation* animation, bool loop);
  TrackEntry* SetAnimationByName(int32_t track, const std::string& name, bool loop);
  void ClearTrack(int32_t track);
  void ClearTracks();
  TrackEntry* GetCurrent(int32_t track) const;
  int32_t TrackCount() const { return int32_t(m_tracks.size()); }

  // Moves every track forward by delta seconds (negative moves back).
  void Update(float delta);
  // Poses the skeleton from the tracks, lowest first, and tells the listener
  // of the events crossed since the last apply.
  void Apply(Skeleton& skeleton);

  AnimationStateListener listener = nullptr;
  void* rendererObject = nullptr;  // the host's own pointer

 private:
  const AnimationStateData& m_data;
  std::vector<std::unique_ptr<TrackEntry>> m_tracks;
  std::vector<Event> m_events;
};

}  // namespace skeleton
