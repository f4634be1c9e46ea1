// Streamed and compressed sounds decoded while they play: four streaming
// threads, each serving every fourth source of the pool (source s is channel
// s / 4 of thread s % 4), started by the first request for one of their
// sources. Each channel decodes its Ogg stream in 16 KB pieces into two
// OpenAL buffers queued on its source and refills them as they finish. The
// main thread talks to a thread only through a command byte per channel
// under the thread's "OggMutex"; once a frame COggAudio::Tick prints the
// threads' logs, releases the voices whose streams ended and frees the
// destroyed streams nothing plays any more. Between passes a thread waits on
// a signal for the rest of its 16 ms; with the WAV output the main thread
// wakes it, and waits for its pass, only when it has something to do.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/threads.h"

struct SAudioAsset;
struct SAudioVoice;
#include "audio/ogg_channel.h"

constexpr int32_t kOggThreadCount = 4;
// Each sync group mixes on a thread of its own: at most this many live at once.
constexpr int32_t kMaxSyncGroups = 64;
constexpr int32_t kOggPieceBytes = 16384;

// Command bits of a channel.
enum : uint8_t { kOggPlay = 1, kOggLoop = 2, kOggPause = 4, kOggStop = 8, kOggPosition = 16 };
// How a source starts: paused at once, and/or from its first sample.
enum : uint8_t { kOggStartPaused = 1, kOggStartAtZero = 2 };

// The log a thread writes and the main thread prints: at most 2048 bytes.
class COggLog {
 public:
  void Add(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Prints "(<index>): " and the text through the debug console, then empties it.
  void Flush(int32_t index);

 private:
  std::string m_text;
};

// The state every streaming thread and sync group shares. A thread counts
// each pass as it begins and as it ends; between passes it waits on a signal
// for the rest of its 16 ms, which the main thread may cut short.
class COggWorker {
 public:
  virtual ~COggWorker() = default;
  Mutex m_mutex{"OggMutex"};
  COggLog m_log;             // under m_mutex
  std::atomic<bool> m_suspended{false};
  SThread m_thread;
  // Wakes the thread; the number of the first pass it begins after this call.
  uint64_t RequestPass();
  // Waits until the thread has ended the pass numbered pass (or has ended itself).
  void WaitForPassEnd(uint64_t pass);
  // Both: a whole pass begun after this call.
  void WaitForPass();
  // The number of passes begun: the one under way, if any.
  uint64_t PassesBegun() const { return m_begun.load(); }

 protected:
  // Counts a pass begun; the clock's time, for SleepRest.
  int64_t BeginPass();
  // Counts the pass ended and tells the main thread if it waits for one.
  void EndPass();
  // Ends the pass, then waits out the rest of the 16 ms begun at startUs, or
  // less when woken.
  void SleepRest(int64_t startUs);

 private:
  std::atomic<uint64_t> m_begun{0};
  std::atomic<uint64_t> m_passes{0};
  std::mutex m_signalLock;
  std::condition_variable m_wakeSignal;  // to the thread
  std::condition_variable m_passSignal;  // to the main thread
  bool m_wake = false;                   // under m_signalLock
  bool m_waiting = false;                // the main thread waits; under m_signalLock
};

class COggThread : public COggWorker {
 public:
  COggThread(int32_t index) : m_index(index) {}
  ~COggThread() override;
  // Makes count channels for the sources first, first + stride... and
  // starts the thread; false (with the trace) when it cannot be started.
  bool Init(int32_t first, int32_t stride, int32_t count);
  void Quit();
  bool Running() const { return m_running; }
  int32_t Index() const { return m_index; }

  void Play(int32_t channel, SAudioAsset* sound, bool loop, float startSeconds);
  void Stop(int32_t channel);
  void SetPosition(int32_t channel, float seconds);
  void SetPaused(int32_t channel, bool paused);
  int32_t ChannelCount() const { return int32_t(m_channels.size()); }
  SOggChannel& Channel(int32_t index) { return *m_channels[size_t(index)]; }
  // Under m_mutex: whether the channel is active (a play asked for and not ended).
  bool ChannelActive(int32_t channel);
  // Whether a pass now would have anything to do: a command posted since the
  // last pass began, or a streaming channel whose source has finished buffers
  // or has stopped. Waits for a pass under way first.
  bool NeedsPass();
  // The channels whose starts were left to the main thread since the last
  // call, appended to out.
  void TakeStarts(std::vector<SOggChannel*>& out);

 private:
  static void Main(SThread* thread);
  void Pass();
  void StopChannel(SOggChannel& channel, bool clearActive);
  // Plays the channel's source now, or leaves it to the main thread.
  void StartSource(SOggChannel& channel, uint8_t how);

  int32_t m_index;
  bool m_running = false;
  std::atomic<bool> m_terminate{false};
  std::atomic<bool> m_posted{false};  // a command since the last snapshot
  std::vector<std::unique_ptr<SOggChannel>> m_channels;
  std::vector<uint8_t> m_snapshot;
  bool m_deferStarts = false;  // the sound goes to a WAV file
  std::mutex m_startLock;
  std::vector<SOggChannel*> m_starts;  // under m_startLock
};

class COggSyncGroup;

class COggAudio {
 public:
  void Init(int32_t threadCount, int32_t sourceCount);
  // Channel index, or -1 when a file sound has no path. syncGroup -1 streams
  // on the source; another value adds the sound to that sync group.
  int32_t PlaySound(int32_t sourceIndex, SAudioAsset* sound, bool loop, int32_t syncGroup, float startSeconds);
  void StopSound(int32_t sourceIndex);
  void SetPosition(int32_t sourceIndex, float seconds);
  void PauseSound(int32_t sourceIndex);
  void ResumeSound(int32_t sourceIndex);
  // The thread serving a source when it runs, else null; its channel in *channel.
  COggThread* FindThread(int32_t sourceIndex, int32_t* channel);
  void Tick();
  void Suspend();
  void Resume();
  void Quit();
  // Waits for every running thread and sync group to refill (the WAV output).
  void WaitForRefills();
  // Plays the sources whose starts the threads left to the main thread, in
  // the order of their index.
  void RunStarts();
  int32_t ChannelTotal() const { return m_channelTotal; }

  // Sync groups (the group id is its slot).
  // A new group in the first free slot, its id; -1 when kMaxSyncGroups are
  // live or its memory or thread cannot be made (nothing of it stays).
  int32_t CreateSyncGroup(bool looping);
  void DestroySyncGroup(int32_t id);
  COggSyncGroup* SyncGroup(int32_t id);
  int32_t SyncGroupCount() const { return m_syncCount; }
  int32_t DebugGroup() const { return m_debugGroup; }
  void SetDebugGroup(int32_t id) { m_debugGroup = id; }

 private:
  void SetSoundPaused(int32_t sourceIndex, bool pause);
  COggThread* StartThread(int32_t sourceIndex, int32_t* channel);
  void TickSyncGroups();
  void QuitSyncGroups();
  void WaitForSyncGroups();

  std::vector<std::unique_ptr<COggThread>> m_threads;
  std::vector<SAudioVoice*> m_ended;  // Tick's voices to release
  std::vector<SOggChannel*> m_startsDue;  // RunStarts
  std::vector<uint64_t> m_passWanted;  // WaitForRefills: the pass awaited of each thread, or 0
  int32_t m_channelTotal = 0;
  std::vector<std::unique_ptr<COggSyncGroup>> m_syncGroups;
  int32_t m_syncCount = 0;  // the high-water count of used slots
  int32_t m_debugGroup = -1;
};

COggAudio& Ogg_Audio();
// The CPU time the streaming threads that have ended used, in nanoseconds, and
// how many of them ran (a thread counts once each time it is started).
struct SOggThreadTimes {
  int64_t cpuNs = 0;
  int32_t threads = 0;
};
SOggThreadTimes Ogg_StreamingThreadTimes();
// The global suspend request every streaming thread and sync group honours.
extern std::atomic<bool> Ogg_SuspendRequest;

// Rate, channels, total samples and duration of a streamed or compressed
// sound, read by opening it; nothing when it cannot be opened.
void Ogg_ReadSoundInfo(SAudioAsset& sound);
// The bundle path of a file sound that has none yet (kept when the file exists).
void Ogg_ResolvePath(SAudioAsset& sound);
