/*
 * Keeps several Ogg sounds in step by decoding them on one thread against a shared frame counter
 * and playing their sum as one stream. The main thread posts requests, sounds and gains under
 * m_mutex; a pass of Main takes them in one locked step, then decodes with the lock released. A
 * start opens the streams and fills two buffers, and later passes refill each buffer as it
 * finishes. Init must succeed before a group is used. The COggAudio methods at the end own the
 * groups by slot.
 */
#include "audio/ogg_sync_group.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "foundation/console.h"
#include "foundation/timing.h"

namespace {

constexpr int32_t kHalfSamples = kOggPieceBytes / 2;
constexpr float kAudible = 0.01f;

}  // namespace

COggSyncGroup::~COggSyncGroup() { Quit(); }

bool COggSyncGroup::Init(int32_t channelCount) {
  // Memory is taken before the first OpenAL call, so running out of it here leaves no source or
  // buffers behind; m_running is still false, and the destructor's Quit returns at once.
  for (int32_t i = 0; i < channelCount; ++i) {
    auto member = std::make_unique<SOggChannel>();
    member->Init(0, -1);
    m_members.push_back(std::move(member));
  }
  m_gains.assign(size_t(channelCount), 1.0f);
  m_gainSnapshot.assign(size_t(channelCount), 1.0f);
  m_snapshot.assign(size_t(channelCount), 0);
  m_mix.assign(size_t(2 * kHalfSamples), 0);
  AL()->alGenSources(1, &m_source);
  AL()->alSourcef(m_source, AL_GAIN, 0);
  AL()->alSourcei(m_source, AL_SOURCE_RELATIVE, AL_TRUE);
  AL()->alGenBuffers(2, m_buffers);
  m_running = true;
  if (!Thread_Start(&m_thread, Main, this)) {
    DebugConsole->Output("Error %d creating ogg thread\n", m_thread.result);
    m_running = true;  // frees what was made
    Quit();
    return false;
  }
  Audio_CheckALError("Audio_CreateSyncGroup");
  return true;
}

// The thread must be joined before its members and buffers are freed. FlushLog takes m_mutex
// itself, so it stays outside the locked block; after the join it prints the thread's last
// messages.
void COggSyncGroup::Quit() {
  if (!m_running) return;
  {
    MutexLock lock(m_mutex);
    m_quit.store(true);
  }
  Thread_Join(&m_thread);
  FlushLog();
  m_members.clear();
  if (m_source) {
    AL()->alSourceStop(m_source);
    AL()->alSourcei(m_source, AL_BUFFER, 0);
    AL()->alDeleteSources(1, &m_source);
    m_source = 0;
  }
  AL()->alDeleteBuffers(2, m_buffers);
  m_running = false;
}

void COggSyncGroup::FlushLog() {
  MutexLock lock(m_mutex);
  m_log.Flush(m_id);
}

void COggSyncGroup::CopyGains() {
  MutexLock lock(m_mutex);
  for (size_t i = 0; i < m_members.size(); ++i) {
    const SAudioAsset* sound = m_members[i]->pending;
    if (sound) m_gains[i] = sound->gain;
  }
}

// The index counts up even for a refused sound: with 32 members the 33rd call returns 32 and
// stores nothing. An accepted sound waits in pending until a pass sees kOggPlay and copies it to
// sound.
int32_t COggSyncGroup::AddSound(SAudioAsset* sound) {
  const int32_t index = m_soundsAdded++;
  if (index >= int32_t(m_members.size())) {
    DebugConsole->Output("Too many sounds added to sync group, not adding this one.\n");
    return index;
  }
  MutexLock lock(m_mutex);
  SOggChannel& member = *m_members[size_t(index)];
  member.command = kOggPlay;
  member.startPosition = 0;
  member.pending = sound;
  member.active = true;
  member.buffersPlayed = 0;
  m_gains[size_t(index)] = sound->gain;
  return index;
}

// m_playing changes at once while the source follows in a later pass, so Playing tells what was
// last asked for. Pause and Resume leave it alone.
void COggSyncGroup::Start() {
  MutexLock lock(m_mutex);
  if (m_soundsAdded <= 0) return;
  m_startRequest = true;
  m_playing = true;
}
void COggSyncGroup::Stop() {
  MutexLock lock(m_mutex);
  m_stopRequest = true;
  m_playing = false;
}
void COggSyncGroup::Pause() {
  MutexLock lock(m_mutex);
  m_pauseRequest = true;
}
void COggSyncGroup::Resume() {
  MutexLock lock(m_mutex);
  m_resumeRequest = true;
}
bool COggSyncGroup::Playing() {
  MutexLock lock(m_mutex);
  return m_playing;
}

SAudioAsset* COggSyncGroup::MemberSound(int32_t index) {
  MutexLock lock(m_mutex);
  return m_members[size_t(index)]->pending;
}

double COggSyncGroup::TrackPosition() {
  double rate = 44100;
  if (!m_members.empty()) {
    SAudioAsset* sound = MemberSound(0);
    if (sound) {
      // MemberSound has released m_mutex by now, so the thread is not held up while the file is
      // read. Without a rate, 44100 is used.
      if (sound->sampleRate <= 0) Ogg_ReadSoundInfo(*sound);
      if (sound->sampleRate > 0) rate = sound->sampleRate;
    }
  }
  ALint offset = 0;
  AL()->alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
  return double(m_queuedPosition.load() + offset) / rate;
}

// The ramp stops one step short of g1, where the next piece begins: 4 samples from 0 to 1 get
// gains 0, 0.25, 0.5 and 0.75. Clamping follows each member, so 30000 + 10000 gives 32767, and a
// further -10000 gives 22767.
void COggSyncGroup::MixRamp(int16_t* mix, const int16_t* in, int32_t samples, float g0, float g1) {
  for (int32_t i = 0; i < samples; ++i) {
    const float gain = g0 + (g1 - g0) * float(i) / float(samples);
    float value = float(mix[i]) + gain * float(in[i]);
    value = std::trunc(value);
    mix[i] = int16_t(std::clamp(value, -32767.0f, 32767.0f));
  }
}

int16_t* COggSyncGroup::MixHalf(int32_t half) { return m_mix.data() + half * kHalfSamples; }

void COggSyncGroup::CloseMember(SOggChannel& member) {
  member.Close();
  member.state = 0;
  member.buffersPlayed = 0;
}

// Returns the bytes mixed, or 0 when the stream gave nothing, which callers take as the member's
// end. Decode must not return more than kOggPieceBytes, the size of in. A short piece ramps over
// its own n / 2 samples.
int32_t COggSyncGroup::MixInto(int32_t index, bool looped) {
  SOggChannel& member = *m_members[size_t(index)];
  const char* bytes = nullptr;
  const int32_t n = member.Decode(looped, m_log, &bytes);
  if (n <= 0) return 0;
  int16_t in[kHalfSamples];
  std::memcpy(in, bytes, size_t(n));
  const float g1 = m_gainSnapshot[size_t(index)];
  MixRamp(MixHalf(m_half), in, n / 2, member.gain, g1);
  member.gain = g1;
  return n;
}

void COggSyncGroup::StartMembers(int32_t& n) {
  std::fill(m_mix.begin(), m_mix.end(), 0);
  m_framesProduced.store(0);
  m_half = 0;
  n = 0;
  // n ends one past the highest member with a sound; gaps are skipped below. Sounds in members 0
  // and 2 give n = 3.
  for (size_t i = 0; i < m_members.size(); ++i) {
    if (m_members[i]->sound) n = int32_t(i) + 1;
  }
  bool failed = false;
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel& member = *m_members[size_t(i)];
    if (!member.sound) continue;
    member.gain = m_gainSnapshot[size_t(i)];
    SAudioAsset* sound = member.sound;
    if (!member.Open(sound, m_log)) {  // closes an open stream first
      failed = true;
      break;
    }
    member.state = 2;
    member.buffersPlayed = 0;
    const ogg_int64_t total = Host_Tremor()->ov_pcm_total(&member.file, -1);
    member.syncLength = total > 0 ? total : 0;
    member.half = 0;
    if (member.gain >= kAudible && MixInto(i, true) == 0) {
      CloseMember(member);
      MutexLock lock(m_mutex);
      member.active = false;
    }
  }
  if (failed) {
    m_log.Add("failed to open stream file!");
    MutexLock lock(m_mutex);
    // One stream that cannot be opened ends the whole group: a later pass leaves the loop, and
    // TickSyncGroups destroys the group.
    m_failed.store(true);
    n = 0;
    return;
  }
  // Member 0 sets the rate and layout of the mix. Samples are added index by index with no
  // conversion, so the other members need the same rate and channel count.
  const SOggChannel& first = *m_members[0];
  m_channels0 = first.channels > 0 ? first.channels : 1;
  m_format = first.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
  m_rate.store(first.rate > 0 ? first.rate : 44100);
  const int64_t piece = kOggPieceBytes / (2 * m_channels0);
  AL()->alBufferData(m_buffers[0], m_format, MixHalf(0), kOggPieceBytes, m_rate.load());
  // Advanced before MixChannels, which reads it as the position of the piece it is about to mix.
  m_framesProduced.store(piece);
  m_queuedPosition.store(piece);
  m_half = 1;
  MixChannels(n);
  AL()->alBufferData(m_buffers[1], m_format, MixHalf(1), kOggPieceBytes, m_rate.load());
  m_framesProduced.store(2 * piece);
  AL()->alSourceQueueBuffers(m_source, 2, m_buffers);
  m_queuedPosition.store(2 * piece);
  AL()->alSourcePlay(m_source);
  AL()->alSourcef(m_source, AL_GAIN, 1);
  m_half = 0;
}

void COggSyncGroup::MixChannels(int32_t n) {
  const STremorCalls* ov = Host_Tremor();
  for (int32_t i = 0; i < n; ++i) {
    SOggChannel& member = *m_members[size_t(i)];
    bool active;
    {
      MutexLock lock(m_mutex);
      active = member.active;
    }
    if (!active || member.state == 0) continue;
    // Both gains must be low: a fade from 0.5 to 0 still gets one piece that ramps down, and the
    // member is skipped from the next piece on.
    if (member.gain < kAudible && m_gainSnapshot[size_t(i)] < kAudible) continue;
    ++member.buffersPlayed;
    const int64_t frames = m_framesProduced.load();
    // The place within the member's own length: at frame 100000 a member of 44100 frames belongs
    // at 11800. The seek runs only when the decoder is elsewhere, as after a silent stretch.
    const int64_t target = member.syncLength > 0 ? frames % member.syncLength : frames;
    if (ov->ov_pcm_tell(&member.file) != target) ov->ov_pcm_seek(&member.file, target);
    if (MixInto(i, m_looping) == 0) {
      CloseMember(member);
      MutexLock lock(m_mutex);
      member.active = false;
    }
  }
}

// Each pass takes and clears the requests together, then handles start, stop, refill, pause and
// resume in that order, against a source state read once. While suspended it looks at m_quit alone
// and leaves the requests posted.
void COggSyncGroup::Main(SThread* thread) {
  auto* self = static_cast<COggSyncGroup*>(thread->argument);
  for (;;) {
    const int64_t t0 = self->BeginPass();
    self->m_suspended.store(Ogg_SuspendRequest.load());
    if (self->m_suspended.load()) {
      if (self->m_quit.load()) break;
      self->SleepRest(t0);
      continue;
    }
    bool start, stop, pause, resume;
    {
      MutexLock lock(self->m_mutex);
      if (self->m_quit.load() || self->m_failed.load()) break;
      start = self->m_startRequest;
      stop = self->m_stopRequest;
      pause = self->m_pauseRequest;
      resume = self->m_resumeRequest;
      self->m_startRequest = self->m_stopRequest = self->m_pauseRequest = self->m_resumeRequest = false;
      for (size_t i = 0; i < self->m_members.size(); ++i) {
        SOggChannel& member = *self->m_members[i];
        self->m_snapshot[i] = member.command;
        if (member.command & kOggPlay) member.sound = member.pending;
        member.command = 0;
        self->m_gainSnapshot[i] = self->m_gains[i];
      }
    }
    ALint st = AL_INITIAL;
    AL()->alGetSourcei(self->m_source, AL_SOURCE_STATE, &st);
    bool started = false;
    if (start) {
      if (st == AL_PLAYING) {
        self->m_log.Add("OggSyncThread already playing, ignoring new play request\n");
        self->EndPass();
        continue;
      }
      self->StartMembers(self->m_memberCount);
      if (self->m_failed.load()) continue;
      started = true;
    }
    if (stop) {
      // Stopping marks the queued buffers as processed, without which OpenAL would not let them be
      // unqueued.
      AL()->alSourceStop(self->m_source);
      ALint queued = 0;
      AL()->alGetSourcei(self->m_source, AL_BUFFERS_QUEUED, &queued);
      while (queued-- > 0) {
        ALuint buffer = 0;
        AL()->alSourceUnqueueBuffers(self->m_source, 1, &buffer);
      }
      // With no members, AL_STOPPED means silence was asked for; with members left, the refill
      // below takes it as an underrun and plays again.
      self->m_memberCount = 0;
    }
    const int32_t n = self->m_memberCount;
    // st was read before any start or stop of this pass and is out of date after either, so the
    // refill then waits for the next pass.
    if (!started && !stop && (st == AL_PLAYING || (st == AL_STOPPED && n > 0))) {
      const int64_t piece = kOggPieceBytes / (2 * self->m_channels0);
      ALint processed = 0;
      AL()->alGetSourcei(self->m_source, AL_BUFFERS_PROCESSED, &processed);
      while (processed-- > 0) {
        ALuint buffer = 0;
        AL()->alSourceUnqueueBuffers(self->m_source, 1, &buffer);
        // m_framesProduced gets this value only after the mix, because MixChannels seeks by the
        // frame where the piece begins.
        const int64_t queuedPosition = self->m_framesProduced.load() + piece;
        self->m_queuedPosition.store(queuedPosition);
        // MixRamp adds to what is there, so the half is cleared first. Once all members have
        // ended, the source goes on playing silence until Stop.
        std::fill_n(self->MixHalf(self->m_half), kHalfSamples, int16_t(0));
        self->MixChannels(n);
        AL()->alBufferData(buffer, self->m_format, self->MixHalf(self->m_half), kOggPieceBytes, self->m_rate.load());
        self->m_half ^= 1;
        self->m_framesProduced.store(queuedPosition);
        AL()->alSourceQueueBuffers(self->m_source, 1, &buffer);
      }
      if (st == AL_STOPPED) {
        AL()->alSourcePlay(self->m_source);
        self->m_failCount.fetch_add(1);
      }
    }
    if (pause && st == AL_PLAYING) AL()->alSourcePause(self->m_source);
    if (resume && st == AL_PAUSED) AL()->alSourcePlay(self->m_source);
    self->SleepRest(t0);
  }
  AL()->alSourceStop(self->m_source);
  ALint queued = 0;
  AL()->alGetSourcei(self->m_source, AL_BUFFERS_QUEUED, &queued);
  while (queued-- > 0) {
    ALuint buffer = 0;
    AL()->alSourceUnqueueBuffers(self->m_source, 1, &buffer);
  }
  MutexLock lock(self->m_mutex);
  for (auto& member : self->m_members) {
    if (member->state != 0) self->CloseMember(*member);
    member->active = false;
  }
  self->EndPass();
}

// ---- the manager's sync groups

int32_t COggAudio::CreateSyncGroup(bool looping) {
  // Freed slots are reused first: with 0, 1 and 2 made and 1 destroyed, the next id is 1. An id
  // kept too long can therefore name another group.
  int32_t slot = 0, live = 0;
  for (const auto& group : m_syncGroups) live += group ? 1 : 0;
  if (live >= kMaxSyncGroups) {
    DebugConsole->Output("Error: no more than %d sync groups can exist at once\n", kMaxSyncGroups);
    return -1;
  }
  while (slot < m_syncCount && m_syncGroups[size_t(slot)]) ++slot;
  try {
    if (slot == m_syncCount) {
      // Growing comes before the count, so a failed resize leaves m_syncCount right. A failure
      // further on leaves an empty slot that the next call finds.
      if (size_t(m_syncCount) >= m_syncGroups.size()) m_syncGroups.resize(m_syncGroups.size() + 8);
      ++m_syncCount;
    }
    auto group = std::make_unique<COggSyncGroup>(slot, looping);
    if (!group->Init(m_channelTotal / kOggThreadCount)) return -1;  // the slot stays free
    m_syncGroups[size_t(slot)] = std::move(group);
  } catch (const std::bad_alloc&) {
    DebugConsole->Output("Error: out of memory creating a sync group\n");
    return -1;
  }
  return slot;
}

void COggAudio::DestroySyncGroup(int32_t id) {
  if (id < 0 || size_t(id) >= m_syncGroups.size() || !m_syncGroups[size_t(id)]) return;
  m_syncGroups[size_t(id)].reset();  // the destructor ends the thread first
}

COggSyncGroup* COggAudio::SyncGroup(int32_t id) {
  if (id < 0 || size_t(id) >= m_syncGroups.size()) return nullptr;
  return m_syncGroups[size_t(id)].get();
}

// Once a failed group is destroyed here, SyncGroup returns null for its id until the slot is
// reused, so callers must check the pointer.
void COggAudio::TickSyncGroups() {
  for (auto& group : m_syncGroups) {
    if (!group) continue;
    group->FlushLog();
    if (group->Failed()) {
      group.reset();
      continue;
    }
    group->CopyGains();
  }
}

void COggAudio::QuitSyncGroups() {
  for (auto& group : m_syncGroups) group.reset();
  m_syncGroups.clear();
  m_syncCount = 0;
}

void COggAudio::WaitForSyncGroups() {
  for (auto& group : m_syncGroups) {
    if (group && !group->Failed()) group->WaitForPass();
  }
}
