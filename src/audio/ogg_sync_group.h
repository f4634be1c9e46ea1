// A sync group: streamed or compressed sounds played in lockstep. One
// thread per group decodes every audible member, mixes them sample by
// sample with a gain ramp per member onto one 16-bit buffer, and plays the
// mix on the group's own source, outside the voice pool. Members whose gain
// is silent are not decoded; when they are heard again they are seeked to
// the group's position, so they stay in step.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/ogg_channel.h"
#include "audio/ogg_streaming.h"

class COggSyncGroup : public COggWorker {
 public:
  COggSyncGroup(int32_t id, bool looping) : m_id(id), m_looping(looping) {}
  ~COggSyncGroup() override;
  // Members for channelCount sounds, the group's source and buffers, and the
  // thread; false (with the trace) when the thread cannot be started.
  bool Init(int32_t channelCount);
  // Ends the thread and frees everything.
  void Quit();
  // The member index given to the sound (refused past the channel count,
  // with the trace, and the index returned all the same).
  int32_t AddSound(SAudioAsset* sound);
  void Start();
  void Stop();
  void Pause();
  void Resume();
  bool Playing();
  bool Failed() const { return m_failed.load(); }
  // Seconds played: (queued position + the source's sample offset) / rate.
  double TrackPosition();
  void FlushLog();
  // Main thread, each tick: the members' sound gains for the thread.
  void CopyGains();

  // Read by the overlay on the main thread.
  int32_t Id() const { return m_id; }
  int32_t SoundsAdded() const { return m_soundsAdded; }
  int32_t FailCount() const { return m_failCount.load(); }
  ALuint Source() const { return m_source; }
  int32_t MemberCount() const { return int32_t(m_members.size()); }
  // Under m_mutex: the member's sound (pending or playing).
  SAudioAsset* MemberSound(int32_t index);
  int64_t MemberSyncLength(int32_t index) const { return m_members[size_t(index)]->syncLength.load(); }
  int64_t FramesProduced() const { return m_framesProduced.load(); }

  // Mixes bytes / 2 samples of in onto mix with the gain going from g0 to
  // g1: mix[i] + (g0 + (g1 - g0) * i / k) * in[i], truncated and clamped.
  static void MixRamp(int16_t* mix, const int16_t* in, int32_t samples, float g0, float g1);

 private:
  static void Main(SThread* thread);
  void StartMembers(int32_t& n);
  void MixChannels(int32_t n);
  int32_t MixInto(int32_t index, bool looped);
  void CloseMember(SOggChannel& member);
  int16_t* MixHalf(int32_t half);

  int32_t m_id;
  bool m_looping;
  bool m_running = false;
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_quit{false};
  std::vector<std::unique_ptr<SOggChannel>> m_members;
  int32_t m_soundsAdded = 0;
  std::atomic<int64_t> m_queuedPosition{0};
  std::atomic<int64_t> m_framesProduced{0};
  std::atomic<int32_t> m_failCount{0};
  std::atomic<int32_t> m_rate{44100};
  // Under m_mutex.
  bool m_startRequest = false, m_stopRequest = false, m_pauseRequest = false, m_resumeRequest = false;
  bool m_playing = false;
  std::vector<float> m_gains;  // each member's sound gain, copied by the main thread's tick
  std::vector<uint8_t> m_snapshot;
  std::vector<float> m_gainSnapshot;
  // The thread's own.
  std::vector<int16_t> m_mix;  // two halves of 8192 samples
  ALuint m_buffers[2] = {0, 0};
  ALuint m_source = 0;
  int32_t m_half = 0;
  int32_t m_memberCount = 0;   // members taken by the last start
  ALenum m_format = AL_FORMAT_MONO16;
  int32_t m_channels0 = 1;
};
