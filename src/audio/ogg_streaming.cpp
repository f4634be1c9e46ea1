/*
 * Plays Ogg sounds through OpenAL sources, decoding them on worker threads that share the sources
 * out by index. The main thread posts commands into a channel under its thread's mutex; a pass of
 * that thread copies and clears them, then carries them out and refills played buffers without
 * holding the mutex while it decodes. Passes come about every 16 ms, or sooner when WaitForRefills
 * asks for one. A channel that ends clears its active flag, and Tick then releases the voice on
 * the main thread. Init must come before any sound is played, because until then there are no
 * threads to hand it to.
 */
#include "audio/ogg_streaming.h"

#include <sched.h>

#include <chrono>
#include <cstdarg>
#include <algorithm>
#include <cstring>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_sync_group.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/timing.h"
#include "host/audio_device.h"

// Suspend sets this and Resume clears it; each streaming thread reads it once at the start of a
// pass, so a change takes effect between passes and not in the middle of one.
std::atomic<bool> Ogg_SuspendRequest{false};

namespace {

COggAudio g_Ogg;
SOggThreadTimes g_EndedThreads;  // main thread only
constexpr size_t kLogBytes = 2048;

// The source must be stopped first: OpenAL gives back processed buffers only, and stopping a
// source that was playing or paused marks its whole queue processed.
void UnqueueAll(ALuint source) {
  ALint queued = 0;
  AL()->alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  while (queued-- > 0) {
    ALuint buffer = 0;
    AL()->alSourceUnqueueBuffers(source, 1, &buffer);
  }
}

// Plays a source whose buffers are queued, as how says (kOggStart...).
void PlaySource(ALuint source, uint8_t how) {
  AL()->alSourcePlay(source);
  if (how & kOggStartAtZero) AL()->alSourcei(source, AL_SAMPLE_OFFSET, 0);
  // Playing first matters: OpenAL ignores a pause on a source that has not begun. The source ends
  // up AL_PAUSED, the state in which SetSoundPaused can resume it directly.
  if (how & kOggStartPaused) AL()->alSourcePause(source);
}

}  // namespace

COggAudio& Ogg_Audio() { return g_Ogg; }
SOggThreadTimes Ogg_StreamingThreadTimes() { return g_EndedThreads; }

// One message is cut at 255 characters and the whole text at 2047; what does not fit is dropped.
// With 2000 characters held, room is 47, so a longer line loses its tail.
void COggLog::Add(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const size_t room = kLogBytes - 1 - std::min(m_text.size(), kLogBytes - 1);
  m_text.append(line, std::min(std::strlen(line), room));
}

void COggLog::Flush(int32_t index) {
  if (m_text.empty()) return;
  DebugConsole->Output("(%d): %s", index, m_text.c_str());
  m_text.clear();
}

// The pass asked for is the next to begin, not the one under way, which may already have copied
// the commands. If 7 passes have begun, this returns 8 and WaitForPassEnd waits until 8 have
// ended.
uint64_t COggWorker::RequestPass() {
  std::lock_guard<std::mutex> lock(m_signalLock);
  const uint64_t pass = m_begun.load() + 1;
  m_wake = true;
  m_wakeSignal.notify_one();
  return pass;
}

// m_waiting is set under m_signalLock before the count is read again, and EndPass raises the count
// before it takes that lock. So either the waiter sees the new count or EndPass sees the waiter
// and signals.
void COggWorker::WaitForPassEnd(uint64_t pass) {
  if (m_passes.load() >= pass) return;
  std::unique_lock<std::mutex> lock(m_signalLock);
  m_waiting = true;
  // A thread that ends for good counts its last pass before its running flag
  // clears, so the wait looks again now and then.
  while (m_passes.load() < pass && m_thread.running.load()) {
    m_passSignal.wait_for(lock, std::chrono::milliseconds(1));
  }
  m_waiting = false;
}

void COggWorker::WaitForPass() { WaitForPassEnd(RequestPass()); }

int64_t COggWorker::BeginPass() {
  m_begun.fetch_add(1);
  return Timing_Time();
}

void COggWorker::EndPass() {
  m_passes.fetch_add(1);
  std::lock_guard<std::mutex> lock(m_signalLock);
  if (m_waiting) m_passSignal.notify_one();
}

void COggWorker::SleepRest(int64_t startUs) {
  EndPass();
  // The rest is worked out once from the clock the pass began on, which may
  // be a test clock that hardly moves between readings, and waited out on
  // the real one: the thread still comes round within 16 ms.
  int64_t restUs = 16000 - (Timing_Time() - startUs);
  // A clock that went backwards during the pass would give a rest above 16 ms; a pass that took
  // 5000 us leaves 11000, and one over 16 ms leaves nothing to wait.
  if (restUs > 16000) restUs = 16000;
  std::unique_lock<std::mutex> lock(m_signalLock);
  // A request made during the pass has already set m_wake, so the wait is skipped and the next
  // pass begins at once. Without the flag that signal would be lost, as nobody was waiting for it
  // yet.
  if (restUs > 0 && !m_wake) m_wakeSignal.wait_for(lock, std::chrono::microseconds(restUs), [this] { return m_wake; });
  m_wake = false;
}

// ---- streaming threads

COggThread::~COggThread() { Quit(); }

// Channel i serves source first + i * stride, so threads with different first values and the same
// stride never share a source. With first 3, stride 4 and count 7 the sources are 3, 7, up to 27,
// and the last must exist or nothing is started.
bool COggThread::Init(int32_t first, int32_t stride, int32_t count) {
  if (count <= 0 || first + stride * (count - 1) >= Audio_SourceCount()) return false;
  m_channels.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto channel = std::make_unique<SOggChannel>();
    const int32_t s = first + i * stride;
    channel->Init(Audio_Source(s), s);
    m_channels.push_back(std::move(channel));
  }
  m_snapshot.assign(size_t(count), 0);
  m_deferStarts = Host_Audio_Output() == EAudioOutput::kWavFile;
  m_starts.clear();
  m_terminate.store(false);
  m_running = true;
  if (!Thread_Start(&m_thread, Main, this)) {
    DebugConsole->Output("Error %d creating ogg thread\n", m_thread.result);
    m_channels.clear();
    m_snapshot.clear();
    m_running = false;
    return false;
  }
  return true;
}

void COggThread::Quit() {
  if (!m_running) return;
  {
    MutexLock lock(m_mutex);
    // The thread is not woken for this; it sees the flag on its next pass, suspended or not, and
    // stops its channels itself before the join returns.
    m_terminate.store(true);
  }
  Thread_Join(&m_thread);
  g_EndedThreads.cpuNs += m_thread.cpuNs;
  ++g_EndedThreads.threads;
  // The log and channels are touched without the mutex from here on, which the join above allows:
  // the thread that used them has ended.
  m_log.Flush(m_index);
  m_starts.clear();
  m_channels.clear();
  m_snapshot.clear();
  m_running = false;
}

// Replaces whatever command was still waiting, so of two plays posted before a pass only the
// second is heard. A position or pause posted afterwards is added to this command and shapes the
// same start.
void COggThread::Play(int32_t channel, SAudioAsset* sound, bool loop, float startSeconds) {
  MutexLock lock(m_mutex);
  SOggChannel& c = *m_channels[size_t(channel)];
  c.command = loop ? kOggPlay | kOggLoop : kOggPlay;
  c.startPosition = 0;
  if (startSeconds > 0) {
    c.startPosition = startSeconds;
    c.command |= kOggPosition;
  }
  c.pending = sound;
  // Set when the command is posted, not when the stream opens; otherwise Tick could find the
  // channel inactive before the thread got to it and release the voice.
  c.active = true;
  c.buffersPlayed = 0;
  // Raised under the mutex, as Main clears it under the mutex while taking the commands, so a
  // command posted just after that keeps its flag.
  m_posted.store(true);
}

void COggThread::Stop(int32_t channel) {
  MutexLock lock(m_mutex);
  m_channels[size_t(channel)]->command = kOggStop;
  m_posted.store(true);
}

void COggThread::SetPosition(int32_t channel, float seconds) {
  MutexLock lock(m_mutex);
  SOggChannel& c = *m_channels[size_t(channel)];
  c.command |= kOggPosition;
  c.startPosition = seconds;
  m_posted.store(true);
}

// Changes only a play that the thread has not taken yet, which then starts paused or not; without
// one the call does nothing.
void COggThread::SetPaused(int32_t channel, bool paused) {
  MutexLock lock(m_mutex);
  SOggChannel& c = *m_channels[size_t(channel)];
  if ((c.command & kOggPlay) == 0) return;
  c.command = paused ? (c.command | kOggPause) : (c.command & ~kOggPause);
  m_posted.store(true);
}

bool COggThread::NeedsPass() {
  // A command is looked for before the wait: a pass that begins meanwhile
  // may take it, and that pass is then one the caller waits for.
  const bool posted = m_posted.load();
  // A pass under way may hold buffers it took off its sources: it ends first.
  WaitForPassEnd(PassesBegun());
  if (posted || m_posted.load()) return true;
  for (const auto& c : m_channels) {
    // A channel whose start is left to the main thread has played nothing, and its source may
    // still read as stopped from an earlier sound, which would ask for a needless pass.
    if (!c->streaming.load() || c->startPending.load()) continue;
    ALint processed = 0;
    AL()->alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) return true;
    ALint state = AL_INITIAL;
    AL()->alGetSourcei(c->source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) return true;
  }
  return false;
}

bool COggThread::ChannelActive(int32_t channel) {
  MutexLock lock(m_mutex);
  return m_channels[size_t(channel)]->active;
}

void COggThread::Main(SThread* thread) {
  auto* self = static_cast<COggThread*>(thread->argument);
  for (;;) {
    const int64_t t0 = self->BeginPass();
    // Suspend spins on this flag. Once it is set the thread is past its last working pass, and
    // commands posted meanwhile stay in their channels until Resume.
    self->m_suspended.store(Ogg_SuspendRequest.load());
    if (!self->m_suspended.load()) {
      bool terminate;
      {
        MutexLock lock(self->m_mutex);
        terminate = self->m_terminate.load();
        self->m_posted.store(false);
        for (size_t i = 0; i < self->m_channels.size(); ++i) {
          SOggChannel& c = *self->m_channels[i];
          self->m_snapshot[i] = c.command;
          // Copied under the mutex because Tick compares sound and pending under it when deciding
          // whether a destroyed stream may be freed.
          if (c.command & kOggPlay) c.sound = c.pending;
          c.positionMs = int32_t(c.startPosition * 1000);
          c.command = 0;
        }
      }
      if (terminate) break;
      self->Pass();
    } else if (self->m_terminate.load()) {
      break;
    }
    self->SleepRest(t0);
  }
  MutexLock lock(self->m_mutex);
  for (auto& owned : self->m_channels) {
    // The mutex is already held here, so StopChannel is told not to take it again and active is
    // cleared directly below.
    if (owned->state != 0) self->StopChannel(*owned, false);
    owned->active = false;
  }
  // Balances the BeginPass of the pass that was broken off, so a caller waiting for it is let go.
  self->EndPass();
}

// Stops the source, drops its buffers and closes the stream.
void COggThread::StopChannel(SOggChannel& c, bool clearActive) {
  // Cleared first so that RunStarts skips this channel if its start is still listed.
  c.startPending.store(false);
  AL()->alSourceStop(c.source);
  UnqueueAll(c.source);
  c.Close();
  c.state = 0;
  c.streaming.store(false);
  c.buffersPlayed = 0;
  if (clearActive) {
    MutexLock lock(m_mutex);
    c.active = false;
  }
}

// With the sound written to a WAV file, the order the sources start in is
// the order the mixer adds their voices in, and so decides the last bit of
// every sample: the threads, which run side by side, leave their starts to
// the main thread, which plays them in the order of their index before it
// renders the frame.
void COggThread::StartSource(SOggChannel& c, uint8_t how) {
  if (!m_deferStarts) {
    PlaySource(c.source, how);
    return;
  }
  // Stored before startPending, so whoever sees the flag raised also reads the right way to start.
  c.startHow.store(how);
  c.startPending.store(true);
  std::lock_guard<std::mutex> lock(m_startLock);
  m_starts.push_back(&c);
}

void COggThread::TakeStarts(std::vector<SOggChannel*>& out) {
  std::lock_guard<std::mutex> lock(m_startLock);
  out.insert(out.end(), m_starts.begin(), m_starts.end());
  m_starts.clear();
}

// Works from m_snapshot, not from the live commands, in a fixed order: stop, new play, seek, then
// refill. A play or a seek queues fresh buffers and goes on to the next channel, leaving the
// refill to later passes.
void COggThread::Pass() {
  for (size_t i = 0; i < m_channels.size(); ++i) {
    SOggChannel& c = *m_channels[i];
    const uint8_t command = m_snapshot[i];
    if (command == 0 && c.state == 0) continue;
    // Stop (also before a new play).
    if (command == kOggStop || (command & kOggPlay)) {
      // active is left alone: Play has already set it for the new sound, and clearing it here
      // would let Tick release that sound's voice.
      if (c.state != 0) StopChannel(c, false);
      if (command == kOggStop) {
        MutexLock lock(m_mutex);
        c.active = false;
      }
    }
    if (command & kOggPlay) {
      const int32_t at = (command & kOggPosition) ? c.positionMs : 0;
      if (!c.Open(c.sound, m_log)) {
        MutexLock lock(m_mutex);
        c.active = false;
        continue;
      }
      c.state = (command & kOggLoop) ? 2 : 1;
      c.streaming.store(true);
      c.buffersPlayed = 0;
      AL()->alGetError();
      // Setting buffer 0 on a source that is not playing also empties its queue, which catches
      // buffers that UnqueueAll could not take from a source that had never begun.
      AL()->alSourcei(c.source, AL_BUFFER, 0);
      if (ALenum e = AL()->alGetError()) m_log.Add("AL Error %x detaching buffer", e);
      // Looping is done by Decode, which rewinds the stream. A source looping by itself would not
      // report its buffers as processed, and the refill would stall.
      AL()->alSourcei(c.source, AL_LOOPING, AL_FALSE);
      if (ALenum e = AL()->alGetError()) m_log.Add("AL Error %x set looping to false", e);
      // Tremor's ov_time_seek takes milliseconds: a start at 2.25 seconds arrives here as 2250.
      if (at >= 1) Host_Tremor()->ov_time_seek(&c.file, at);
      c.half = 0;
      const bool looped = c.state == 2;
      if (c.FillBuffer(c.buffers[0], looped, m_log) == 0) {
        StopChannel(c, true);
        continue;
      }
      // A short sound may fit in the first buffer; then one buffer is queued, and a later refill
      // meets the end again and sets the draining state. A full piece of 16384 bytes is 4096
      // stereo frames, about 93 ms at 44100 Hz.
      const int32_t second = c.FillBuffer(c.buffers[1], looped, m_log);
      AL()->alSourceQueueBuffers(c.source, second > 0 ? 2 : 1, c.buffers);
      StartSource(c, (command & kOggPause) ? kOggStartPaused : 0);  // paused before it began
      continue;
    }
    if ((command & kOggPosition) && c.state != 0) {
      // Read before the stop below, which would overwrite it, so that a paused sound stays paused
      // at its new position.
      ALint was = AL_INITIAL;
      AL()->alGetSourcei(c.source, AL_SOURCE_STATE, &was);
      AL()->alSourceStop(c.source);
      UnqueueAll(c.source);
      c.buffersPlayed = 0;
      Host_Tremor()->ov_time_seek(&c.file, c.positionMs);
      c.half = 0;
      const bool looped = c.state == 2;
      if (c.FillBuffer(c.buffers[0], looped, m_log) == 0) {
        StopChannel(c, true);
        continue;
      }
      const int32_t second = c.FillBuffer(c.buffers[1], looped, m_log);
      AL()->alSourceQueueBuffers(c.source, second > 0 ? 2 : 1, c.buffers);
      StartSource(c, uint8_t(kOggStartAtZero | (was == AL_PAUSED ? kOggStartPaused : 0)));
      continue;
    }
    // A source waiting for its start has played nothing yet.
    if (c.state == 0 || c.startPending.load()) continue;
    ALint processed = 0;
    AL()->alGetSourcei(c.source, AL_BUFFERS_PROCESSED, &processed);
    while (processed-- > 0) {
      ALuint buffer = 0;
      AL()->alSourceUnqueueBuffers(c.source, 1, &buffer);
      ++c.buffersPlayed;
      if (c.state == 3) continue;
      // No more data, or a decoding error: the buffer stays off the queue and state 3 lets those
      // still queued play out.
      if (c.FillBuffer(buffer, c.state == 2, m_log) == 0) {
        c.state = 3;
      } else {
        AL()->alSourceQueueBuffers(c.source, 1, &buffer);
      }
    }
    ALint state = AL_INITIAL;
    AL()->alGetSourcei(c.source, AL_SOURCE_STATE, &state);
    // Queueing buffers does not restart a stopped source. If there is more to play it is started
    // again; if the channel is draining, the sound is over and the channel is freed.
    if (state == AL_STOPPED) {
      if (c.state != 3) StartSource(c, 0);  // it ran dry
      else StopChannel(c, true);
    }
  }
}

// ---- the manager

void COggAudio::Init(int32_t threadCount, int32_t sourceCount) {
  Quit();
  // Rounded down so that each thread gets the same number of channels: 30 sources over 4 threads
  // give 28, and sources 28 and 29 are refused by StartThread. threadCount must be at least 1, as
  // it divides here.
  m_channelTotal = threadCount * (sourceCount / threadCount);
  for (int32_t t = 0; t < threadCount; ++t) m_threads.push_back(std::make_unique<COggThread>(t));
}

// Source 10 with 4 threads belongs to thread 2 as its channel 2, which Init maps back to 2 + 2 * 4
// = 10. The thread is created on first use, and a failed creation is tried again on the next call.
COggThread* COggAudio::StartThread(int32_t sourceIndex, int32_t* channel) {
  if (m_threads.empty() || sourceIndex < 0) return nullptr;
  const int32_t count = int32_t(m_threads.size());
  COggThread* thread = m_threads[size_t(sourceIndex % count)].get();
  *channel = sourceIndex / count;
  if (!thread->Running() && !thread->Init(sourceIndex % count, count, m_channelTotal / count)) return nullptr;
  if (*channel >= thread->ChannelCount()) return nullptr;
  return thread;
}

COggThread* COggAudio::FindThread(int32_t sourceIndex, int32_t* channel) {
  if (m_threads.empty() || sourceIndex < 0) return nullptr;
  const int32_t count = int32_t(m_threads.size());
  COggThread* thread = m_threads[size_t(sourceIndex % count)].get();
  *channel = sourceIndex / count;
  if (!thread->Running() || *channel >= thread->ChannelCount()) return nullptr;
  return thread;
}

int32_t COggAudio::PlaySound(int32_t sourceIndex, SAudioAsset* sound, bool loop, int32_t syncGroup,
                             float startSeconds) {
  if (sound->streamed && sound->path.empty()) {
    DebugConsole->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", sound->fileName.c_str());
    return -1;
  }
  if (syncGroup != -1) {
    COggSyncGroup* group = SyncGroup(syncGroup);
    return group ? group->AddSound(sound) : 0;
  }
  int32_t channel = 0;
  if (COggThread* thread = StartThread(sourceIndex, &channel)) thread->Play(channel, sound, loop, startSeconds);
  return sourceIndex / kOggThreadCount;
}

void COggAudio::StopSound(int32_t sourceIndex) {
  int32_t channel = 0;
  if (COggThread* thread = StartThread(sourceIndex, &channel)) thread->Stop(channel);
}

void COggAudio::SetPosition(int32_t sourceIndex, float seconds) {
  int32_t channel = 0;
  if (COggThread* thread = StartThread(sourceIndex, &channel)) thread->SetPosition(channel, seconds);
}

void COggAudio::PauseSound(int32_t sourceIndex) { SetSoundPaused(sourceIndex, true); }
void COggAudio::ResumeSound(int32_t sourceIndex) { SetSoundPaused(sourceIndex, false); }

// A source that is playing (paused) is paused (played) at once; one between
// passes has its thread told.
void COggAudio::SetSoundPaused(int32_t sourceIndex, bool pause) {
  if (sourceIndex < 0 || sourceIndex >= Audio_SourceCount()) return;
  ALint state = AL_INITIAL;
  AL()->alGetSourcei(Audio_Source(sourceIndex), AL_SOURCE_STATE, &state);
  if (state == (pause ? AL_PAUSED : AL_PLAYING)) return;
  if (state == (pause ? AL_PLAYING : AL_PAUSED)) {
    if (pause)
      AL()->alSourcePause(Audio_Source(sourceIndex));
    else
      AL()->alSourcePlay(Audio_Source(sourceIndex));
    return;
  }
  int32_t channel = 0;
  if (COggThread* thread = StartThread(sourceIndex, &channel)) thread->SetPaused(channel, pause);
}

void COggAudio::Tick() {
  for (auto& thread : m_threads) {
    if (!thread->Running()) continue;
    // The channels that ended are read under one lock; their voices are
    // released after it.
    m_ended.clear();
    {
      MutexLock lock(thread->m_mutex);
      thread->m_log.Flush(thread->Index());
      for (int32_t i = 0; i < thread->ChannelCount(); ++i) {
        const SOggChannel& c = thread->Channel(i);
        // Source indices rise along a thread's channels, so once one is past the voices the rest
        // are too.
        if (c.sourceIndex >= Audio_VoiceCount()) break;
        SAudioVoice* voice = Audio_GetVoice(c.sourceIndex);
        if (voice->active && voice->streamed && !c.active) m_ended.push_back(voice);
      }
    }
    for (SAudioVoice* voice : m_ended) Audio_ReleaseVoice(voice);
  }
  // Destroyed streams go once no active channel plays them.
  Audio_FreeDestroyedStreams([](const SAudioAsset* stream) {
    for (auto& thread : g_Ogg.m_threads) {
      if (!thread->Running()) continue;
      MutexLock lock(thread->m_mutex);
      for (int32_t i = 0; i < thread->ChannelCount(); ++i) {
        const SOggChannel& c = thread->Channel(i);
        // Both are checked because a channel may still be decoding its old sound while the next
        // one waits in pending.
        if (c.active && (c.sound == stream || c.pending == stream)) return false;
      }
    }
    return true;
  });
  TickSyncGroups();
}

void COggAudio::Suspend() {
  if (m_threads.empty()) return;
  // Raised for all threads before the first is waited for, so their waits overlap. On return no
  // streaming thread is decoding or touching its sources until Resume.
  Ogg_SuspendRequest.store(true);
  for (auto& thread : m_threads) {
    if (!thread->Running()) continue;
    while (!thread->m_suspended.load()) sched_yield();
    DebugConsole->Output("Ogg thread %d suspended\n", thread->Index());
  }
}

void COggAudio::Resume() { Ogg_SuspendRequest.store(false); }

void COggAudio::Quit() {
  for (auto& thread : m_threads) thread->Quit();
  m_threads.clear();
  QuitSyncGroups();
}

void COggAudio::WaitForRefills() {
  // A suspended thread still goes through passes but takes no commands, so there is nothing to
  // wait for.
  if (Ogg_SuspendRequest.load()) return;
  // A thread is woken only when one of its channels has something to do: a
  // command, a finished buffer, a stopped source. All are woken before the
  // first is waited for.
  m_passWanted.assign(m_threads.size(), 0);
  for (size_t t = 0; t < m_threads.size(); ++t) {
    COggThread& thread = *m_threads[t];
    // RequestPass returns at least 1, which leaves 0 free to mean that no pass was asked for.
    if (thread.Running() && thread.NeedsPass()) m_passWanted[t] = thread.RequestPass();
  }
  for (size_t t = 0; t < m_threads.size(); ++t) {
    COggThread& thread = *m_threads[t];
    // A thread not woken may still have begun a pass of its own since it was
    // asked: its starts and refills belong to this frame too.
    if (m_passWanted[t] != 0) thread.WaitForPassEnd(m_passWanted[t]);
    else if (thread.Running()) thread.WaitForPassEnd(thread.PassesBegun());
  }
  WaitForSyncGroups();
  // Comes last because the passes just waited for are what put the starts on the lists.
  RunStarts();
}

void COggAudio::RunStarts() {
  m_startsDue.clear();
  for (auto& thread : m_threads) {
    if (thread->Running()) thread->TakeStarts(m_startsDue);
  }
  std::sort(m_startsDue.begin(), m_startsDue.end(),
            [](const SOggChannel* a, const SOggChannel* b) { return a->sourceIndex < b->sourceIndex; });
  for (SOggChannel* c : m_startsDue) {
    // A channel listed twice, or stopped since, starts once or not at all.
    if (!c->startPending.exchange(false)) continue;
    PlaySource(c->source, c->startHow.load());
  }
}

void Ogg_ResolvePath(SAudioAsset& sound) {
  if (!sound.streamed || !sound.path.empty()) return;
  sound.path = LoadSave_FindRegularFile(sound.fileName.c_str(), EFileAreas::kBundle);
}

// If the file is not found or cannot be opened, the sound's figures stay as they were.
void Ogg_ReadSoundInfo(SAudioAsset& sound) {
  if (sound.streamed && sound.path.empty()) {
    Ogg_ResolvePath(sound);
    if (sound.path.empty()) {
      DebugConsole->Output("can't find file for %s at %s\n", sound.fileName.c_str(),
                           LoadSave_GetBundlePath(sound.fileName.c_str()).c_str());
      return;
    }
  }
  const STremorCalls* ov = Host_Tremor();
  if (!ov) return;
  // A throwaway channel without Init, so it has no OpenAL buffers or decode memory, which opening
  // does not need. It has a read position of its own, and its destructor closes the stream.
  SOggChannel channel;
  COggLog quiet;
  if (!channel.Open(&sound, quiet)) return;
  sound.sampleRate = channel.rate;
  sound.channels = channel.channels;
  const ogg_int64_t total = ov->ov_pcm_total(&channel.file, -1);
  sound.totalSamples = total > 0 ? total : 0;
  // Frames over rate: 88200 at 44100 Hz last 2.0 seconds. OV_EINVAL means the length cannot be
  // known, as in a stream that cannot seek, and gives 0.
  sound.duration = total == OV_EINVAL || channel.rate <= 0 ? 0.0f : float(double(total) / channel.rate);
}
