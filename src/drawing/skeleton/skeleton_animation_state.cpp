/*
 * Plays animations on numbered tracks and fades each new one in over the one it replaces.
 * SetAnimation builds a track's entry and, when the pair has a mix duration, hands it the old
 * entry to own as its previous. Update only moves the entries' clocks; Apply reads them to pose
 * the skeleton, collects the crossed events and calls the listener, so a frame runs Update first
 * and then Apply. The listener may change the tracks while Apply runs.
 */
#include "drawing/skeleton/skeleton_animation_state.h"

#include <algorithm>
#include <cmath>

#include "drawing/skeleton/skeleton_pose.h"

namespace skeleton {

bool AnimationStateData::SetMix(const std::string& from, const std::string& to, float duration) {
  const Animation* a = m_data.FindAnimation(from);
  const Animation* b = m_data.FindAnimation(to);
  if (!a || !b) return false;
  SetMix(a, b, duration);
  return true;
}

void AnimationStateData::SetMix(const Animation* from, const Animation* to, float duration) {
  m_mixes[{from, to}] = duration;
}

// The pair is ordered: a duration set for walk to run is not found for run to walk, which gets
// defaultMix.
float AnimationStateData::GetMix(const Animation* from, const Animation* to) const {
  auto it = m_mixes.find({from, to});
  return it == m_mixes.end() ? defaultMix : it->second;
}

TrackEntry* AnimationState::SetAnimation(int32_t track, const Animation* animation, bool loop) {
  if (!animation || track < 0) return nullptr;
  if (size_t(track) >= m_tracks.size()) m_tracks.resize(size_t(track) + 1);
  auto entry = std::make_unique<TrackEntry>();
  entry->trackIndex = track;
  entry->animation = animation;
  entry->loop = loop;
  entry->endTime = animation->Duration();
  if (std::unique_ptr<TrackEntry>& current = m_tracks[size_t(track)]) {
    entry->mixDuration = m_data.GetMix(current->animation, animation);
    // Without a mix the old entry stays in its slot until the new one overwrites it, and its pose
    // is cut off at once.
    if (entry->mixDuration > 0) {
      current->previous.reset();  // only one fade at a time
      entry->previous = std::move(current);
    }
    if (listener) listener(this, track, kEventEnd, nullptr, 0);
  }
  m_tracks[size_t(track)] = std::move(entry);
  if (listener) listener(this, track, kEventStart, nullptr, 0);
  return m_tracks[size_t(track)].get();
}

// An unknown name gives a null animation, so the track keeps what it was playing.
TrackEntry* AnimationState::SetAnimationByName(int32_t track, const std::string& name, bool loop) {
  return SetAnimation(track, m_data.Data().FindAnimation(name), loop);
}

void AnimationState::ClearTrack(int32_t track) {
  if (track < 0 || size_t(track) >= m_tracks.size() || !m_tracks[size_t(track)]) return;
  m_tracks[size_t(track)].reset();
  if (listener) listener(this, track, kEventEnd, nullptr, 0);
}

void AnimationState::ClearTracks() {
  for (size_t i = 0; i < m_tracks.size(); ++i) ClearTrack(int32_t(i));
  m_tracks.clear();
}

TrackEntry* AnimationState::GetCurrent(int32_t track) const {
  return track >= 0 && size_t(track) < m_tracks.size() ? m_tracks[size_t(track)].get() : nullptr;
}

void AnimationState::Update(float delta) {
  for (auto& entry : m_tracks) {
    if (!entry) continue;
    const float step = delta * entry->timeScale;
    entry->time += step;
    if (entry->previous) {
      // The outgoing animation runs at the new entry's timeScale, not its own.
      entry->previous->time += step;
      entry->mixTime += step;
    }
  }
}

void AnimationState::Apply(Skeleton& skeleton) {
  for (size_t i = 0; i < m_tracks.size(); ++i) {
    TrackEntry* entry = m_tracks[i].get();
    if (!entry) continue;
    m_events.clear();
    float time = entry->time;
    // A one-shot holds its final pose, while entry->time itself runs on past the end.
    if (!entry->loop && time > entry->endTime) time = entry->endTime;
    if (!entry->previous) {
      entry->animation->Apply(skeleton, entry->lastTime, time, entry->loop, &m_events);
    } else {
      TrackEntry& previous = *entry->previous;
      float previousTime = previous.time;
      if (!previous.loop && previousTime > previous.endTime) previousTime = previous.endTime;
      // Posed first and at full strength, as the base the new animation blends over; the null list
      // keeps the outgoing animation from reporting events.
      previous.animation->Apply(skeleton, previousTime, previousTime, previous.loop, nullptr);
      // With a mixDuration of 0.4 and a mixTime of 0.1 the new animation weighs 0.25.
      const float alpha = entry->mixDuration > 0 ? std::min(1.0f, entry->mixTime / entry->mixDuration) : 1.0f;
      entry->animation->Apply(skeleton, entry->lastTime, time, entry->loop, &m_events, alpha);
      if (alpha >= 1.0f) entry->previous.reset();
    }
    const float end = entry->endTime;
    // Held in a local, so the loop below stays valid if the listener calls Apply again.
    const std::vector<Event> events = std::move(m_events);
    if (listener)
      for (const Event& e : events) listener(this, int32_t(i), kEventUser, &e, 0);
    // A loop completed (or a one-shot reached its end) since the last apply.
    if (end > 0 && listener && size_t(i) < m_tracks.size() && m_tracks[i].get() == entry) {
      // For a loop of length 2, going from 3.9 to 4.1 moves the floor from 1 to 2 and reports a
      // loopCount of 2.
      const bool complete = entry->loop ? std::floor(entry->lastTime / end) < std::floor(entry->time / end)
                                        : entry->lastTime < end && entry->time >= end;
      if (complete) listener(this, int32_t(i), kEventComplete, nullptr, int32_t(entry->time / end));
    }
    // The listener may have replaced or cleared this track, freeing entry, so the pointer is
    // compared before it is used.
    if (size_t(i) < m_tracks.size() && m_tracks[i].get() == entry) entry->lastTime = entry->time;
  }
}

}  // namespace skeleton
