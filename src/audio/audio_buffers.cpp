/*
 * Script buffer bytes become OpenAL sounds here, and captured samples become script buffers.
 * Queueing a region first makes an ordinary buffer sound of it, then hands its OpenAL buffer to
 * the source of the queue's single voice; the queue tick later unqueues finished regions, frees
 * them and posts an event for each. Buffer sounds and queues live in tables shared with the
 * engine, while recorders and device names are kept here. The device names must be listed with
 * Audio_GetRecorderCount before a device can be described or started.
 */
#include "audio/audio_buffers.h"

#include <memory>
#include <string>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "foundation/console.h"
#include "host/audio_libraries.h"
#include "library/async_events.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "library/ds_async.h"

namespace {

// These are the two script buffer types accepted as sample formats, named buffer_u8 and buffer_s16
// in the error messages.
constexpr int32_t kFormatU8 = 1;
constexpr int32_t kFormatS16 = 4;
// Capture is mono 16-bit at this rate, so one second is 16000 samples or 32000 bytes.
constexpr int32_t kRecordRate = 16000;

struct SAudioRecorder {
  int32_t sampleRate = kRecordRate;
  int32_t format = AL_FORMAT_MONO16;
  std::string deviceName;
  bool recording = false;
  ALCdevice* device = nullptr;
};

// The slot index is the recorder id given to scripts. Slots are emptied rather than erased, so
// stopping one recorder leaves the ids of the others valid.
std::vector<std::unique_ptr<SAudioRecorder>> g_Recorders;
// A device index is a position in this list, which Audio_GetRecorderCount rebuilds.
std::vector<std::string> g_RecorderNames;

// Mode 1 is stereo; 0 and 2 (audio_3d) both give mono, since OpenAL positions mono buffers in
// space but not stereo ones.
ALenum SampleFormat(int32_t format, int32_t mode) {
  const bool stereo = mode == 1;
  if (format == kFormatU8) return stereo ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
  return stereo ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

void TraceALError(const char* label) {
  if (!AL()) return;
  // Reading the error also clears it, so a later check doesn't report it again.
  const ALenum error = AL()->alGetError();
  if (error != AL_NO_ERROR) {
    const ALchar* text = AL()->alGetString(error);
    DebugConsole->Output("OpenAL error: %d (%s)\n", int32_t(error), text ? text : "");
  }
}

void PostPlayback(int32_t queueId, int32_t bufferId, int32_t shutdown) {
  const SDsPair pairs[] = {{"queue_id", double(queueId), nullptr},
                           {"buffer_id", double(bufferId), nullptr},
                           {"queue_shutdown", double(shutdown), nullptr}};
  LoadSave_PostAsyncEvent(DsMap_CreateFromPairs(pairs, 3), kAudioEventPlayback);
}

// The buffer sound playing from that OpenAL buffer freed; its script buffer, or -1.
int32_t ReleaseQueuedBuffer(ALuint name) {
  auto& table = Audio_BufferSoundTable();
  // OpenAL hands back just a buffer name, so the owner is found by a scan and its id rebuilt from
  // the slot: slot 3 is kBufferSoundBase + 3.
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] && table[i]->alBuffer == int64_t(name)) {
      // This is read before the free, which destroys the record.
      const int32_t bufferId = table[i]->bufferId;
      Audio_FreeBufferSound(kBufferSoundBase + int32_t(i));
      return bufferId;
    }
  }
  return -1;
}

// source is written only when the result is true; a null voice or an index outside the source list
// leaves it as it was.
bool SourceOfVoice(const SAudioVoice* voice, ALuint& source) {
  if (!voice || voice->sourceIndex < 0 || voice->sourceIndex >= Audio_SourceCount()) return false;
  source = Audio_Source(voice->sourceIndex);
  return true;
}

}  // namespace

// Makes a sound from a byte region of a script buffer and returns its id, or -1. alBufferData
// copies the samples, so later writes to the script buffer don't change the sound.
int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t mode) {
  if (format != kFormatU8 && format != kFormatS16) {
    Error_ShowRuntime("audio_create_buffer_sound: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  IBuffer* buffer = Buffer_Get(bufferId);
  if (!buffer) {
    DebugConsole->Output("audio_create_buffer_sound: Invalid buffer id: %d\n", bufferId);
    return -1;
  }
  const int64_t used = buffer->UsedSize();
  if (used == 0) {
    DebugConsole->Output("audio_create_buffer_sound: not queueing data, buffer %d is empty\n", bufferId);
    return -1;
  }
  if (mode < 0 || mode > 2) {
    Error_ShowRuntime("audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  // The rate is clamped rather than refused: 500 becomes 1000 and 96000 becomes 48000.
  rate = rate <= 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
  if (offset < 0) offset = 0;
  // A negative length is refused, and the end is computed without overflow.
  if (length < 0 || int64_t(offset) + int64_t(length) > used) {
    DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  // Length 0 means the rest of the buffer: with 1000 bytes used and offset 200 it becomes 800.
  if (length == 0) length = int32_t(used - offset);
  // This catches an offset exactly at the end: 1000 used, offset 1000 and length 0 pass the range
  // test above but leave 0 bytes.
  if (length <= 0) {
    DebugConsole->Output("audio_create_buffer_sound: not enough data in buffer to create sound with offset %d length %d",
                         offset, length);
    return -1;
  }
  // The library is tested after the arguments, so a script gets the argument messages even without
  // OpenAL.
  if (!AL()) return -1;
  auto& table = Audio_BufferSoundTable();
  size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  // With no free slot, slot equals the old size and stays valid after growth; the 15 slots behind
  // it are free for later calls.
  if (slot == table.size()) table.resize(table.size() + 16);

  ALuint name = 0;
  // Drops an error left by earlier calls, so the trace below reports this one.
  AL()->alGetError();
  AL()->alGenBuffers(1, &name);
  TraceALError("Audio_CreateBufferSound(1)");
  AL()->alBufferData(name, SampleFormat(format, mode), buffer->m_pData + offset, length, rate);
  TraceALError("Audio_CreateBufferSound(2)");

  auto sound = std::make_unique<SAudioAsset>();
  sound->alBuffer = name;
  sound->channels = mode == 1 ? 2 : 1;
  sound->sampleRate = rate;
  const int32_t bytesPerSample = format == kFormatS16 ? 2 : 1;
  // Bytes divided by bytes per second: 32000 bytes of 16-bit mono at 16000 Hz is 32000 / (16000 *
  // 2 * 1) = 1 second.
  sound->duration = float(double(length) / (double(rate) * bytesPerSample * sound->channels));
  sound->bufferId = bufferId;
  // Buffer ids can be reused; the serial lets Audio_FreeBufferSound tell this buffer from a later
  // one with the same id.
  sound->bufferSerial = Buffer_Serial(bufferId);
  sound->audioGroup = 0;
  // Paired with the decrement in Audio_FreeBufferSound; the failure returns all come before this
  // point, so none leaves a count behind.
  ++buffer->m_InUse;
  table[slot] = std::move(sound);
  return kBufferSoundBase + int32_t(slot);
}

// Returns 1 when a sound was freed and 0 for an id that names none, so a second free of the same
// id does nothing while the slot is empty.
int32_t Audio_FreeBufferSound(int32_t id) {
  auto& table = Audio_BufferSoundTable();
  // Widened first, so a very negative id can't overflow the subtraction.
  const int64_t slot = int64_t(id) - kBufferSoundBase;
  if (slot < 0 || slot >= int64_t(table.size()) || !table[size_t(slot)]) return 0;
  // Voices are stopped before the samples go, because OpenAL refuses to delete a buffer still
  // attached to a source.
  for (int32_t i = 0; i < Audio_VoiceCount(); ++i) {
    SAudioVoice* voice = Audio_GetVoice(i);
    if (voice->soundId == id) Audio_StopVoice(voice, 1);
  }
  SAudioAsset& sound = *table[size_t(slot)];
  // The script buffer's use count drops only while it is still the buffer the samples came from.
  IBuffer* buffer = Buffer_Resolve(SBufferRef{sound.bufferId, sound.bufferSerial});
  if (buffer && buffer->m_InUse > 0) --buffer->m_InUse;
  Audio_DeleteSoundBuffer(sound);
  table[size_t(slot)].reset();
  return 1;
}

// Makes the queue's record only; no voice or OpenAL object is taken until the first region is
// queued.
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t mode) {
  if (mode < 0 || mode > 2) {
    Error_ShowRuntime("audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d", false);
    return -1;
  }
  if (format != kFormatU8 && format != kFormatS16) {
    Error_ShowRuntime("audio_create_play_queue: unsupported format (use buffer_u8,buffer_s16)", false);
    return -1;
  }
  auto queue = std::make_unique<SAudioAsset>();
  // The queue holds no samples itself; each region brings its own OpenAL buffer.
  queue->alBuffer = -1;
  queue->sampleRate = rate <= 1000 ? 1000 : (rate > 48000 ? 48000 : rate);
  queue->channels = 1;
  queue->duration = 0;
  // Format and mode are kept for Audio_QueueBufferSound, which applies them to each region.
  queue->queueFormat = format;
  queue->queueMode = mode;
  queue->singleVoice = true;
  auto& table = Audio_QueueTable();
  size_t slot = 0;
  while (slot < table.size() && table[slot]) ++slot;
  if (slot == table.size()) table.emplace_back();
  table[slot] = std::move(queue);
  const int32_t id = kQueueBase + int32_t(slot);
  DebugConsole->Output("create queue %d\n", id);
  return id;
}

// Appends a region to a queue. The first region also claims and sets up the queue's voice; later
// ones join the same source and get the same instance id back.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length) {
  if (Audio_Off() || !AL()) return -1;
  SAudioAsset* queue = Audio_IsQueueId(queueId) ? Audio_ResolveSound(queueId) : nullptr;
  if (!queue) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid queue id: %d\n", queueId);
    return -1;
  }
  // Taking format, rate and mode from the queue keeps its regions alike, as OpenAL requires of
  // buffers queued on one source.
  const int32_t id =
      Audio_CreateBufferSound(bufferId, queue->queueFormat, queue->sampleRate, offset, length, queue->queueMode);
  SAudioAsset* region = Audio_ResolveSound(id);
  if (!region) {
    DebugConsole->Output("audio_queue_buffer_sound : Invalid buffer sound id: %d\n", id);
    return -1;
  }
  ALuint source = 0;
  if (!queue->queueVoice) {
    SAudioVoice* voice = Audio_AllocVoice(queueId, 10.0f);
    // A queue that gets no voice is refused rather than queued on nothing.
    if (!voice || !SourceOfVoice(voice, source)) {
      // The region was already created, so it must be freed here or it would stay in the table and
      // keep the script buffer's use count raised.
      Audio_FreeBufferSound(id);
      return -1;
    }
    voice->instanceId = Audio_State.nextInstanceId++;
    voice->soundId = queueId;
    voice->gain = 1.0f;
    voice->fadeFrames = 0;
    voice->listenerMask = Audio_State.listenerMask;
    voice->loop = false;
    voice->priority = 10.0f;
    AL()->alSourcef(source, AL_MAX_DISTANCE, 100000.0f);
    AL()->alSourcef(source, AL_GAIN, queue->gain);
    AL()->alSourcef(source, AL_PITCH, queue->pitch);
    // A relative source at the origin sits on the listener, so moving the listener doesn't pan or
    // fade the queue.
    AL()->alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    AL()->alSource3f(source, AL_POSITION, 0, 0, 0);
    AL()->alSource3f(source, AL_VELOCITY, 0, 0, 0);
    queue->queueVoice = voice;
  }
  // Looked up again because the setup above is skipped once the queue has a voice.
  SourceOfVoice(queue->queueVoice, source);
  if (region->alBuffer > 0) {
    const ALuint name = ALuint(region->alBuffer);
    AL()->alGetError();
    AL()->alSourceQueueBuffers(source, 1, &name);
    if (AL()->alGetError() != AL_NO_ERROR) DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error queueing buffer\n");
    // A looping source never reports its queued buffers as processed, so Audio_RecycleQueueBuffers
    // would find nothing to release.
    AL()->alSourcei(source, AL_LOOPING, AL_FALSE);
  }
  if (AL()->alGetError() != AL_NO_ERROR)
    DebugConsole->Output("audio_queue_buffer_sound : OpenAL Error playing queued sound\n");
  return queue->queueVoice->instanceId;
}

void Audio_RecycleQueueBuffers(SAudioVoice* voice, int32_t queueId, int32_t shutdown) {
  ALuint source = 0;
  if (!AL() || !SourceOfVoice(voice, source)) return;
  ALint processed = 0;
  // OpenAL counts the buffers played through since the last unqueue; they come off oldest first,
  // so events follow queueing order.
  AL()->alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint name = 0;
    AL()->alSourceUnqueueBuffers(source, 1, &name);
    // The buffer must be off the source by now, since releasing it deletes it. An unknown name
    // gives -1 as the buffer id in the event.
    const int32_t bufferId = ReleaseQueuedBuffer(name);
    if (Audio_IsQueueId(voice->soundId)) PostPlayback(queueId, bufferId, shutdown);
  }
}

// Ends a queue and reports its remaining regions. Returns 0 for an id that names no queue,
// otherwise 1.
int32_t Audio_FreePlayQueue(int32_t queueId) {
  auto& table = Audio_QueueTable();
  const int64_t slot = int64_t(queueId) - kQueueBase;
  if (!Audio_IsQueueId(queueId) || slot >= int64_t(table.size()) || !table[size_t(slot)]) return 0;
  SAudioAsset& queue = *table[size_t(slot)];
  ALuint source = 0;
  if (AL() && SourceOfVoice(queue.queueVoice, source)) {
    // Stopping a source that was never played has no effect in OpenAL. Playing it first makes the
    // stop mark all its queued buffers as processed, so the recycle below can take them off.
    AL()->alSourcePlay(source);
    AL()->alSourceStop(source);
    // Done before the voice is stopped, while it still carries the queue id that the recycling
    // tests; the flag 1 tells the script that the queue is closing.
    Audio_RecycleQueueBuffers(queue.queueVoice, queueId, 1);
    Audio_StopVoice(queue.queueVoice, 1);
  }
  Audio_DeleteSoundBuffer(queue);
  table[size_t(slot)].reset();
  return 1;
}

void Audio_QueueTick() {
  auto& table = Audio_QueueTable();
  for (size_t i = 0; i < table.size(); ++i) {
    if (!table[i]) continue;
    const int32_t id = kQueueBase + int32_t(i);
    for (int32_t v = 0; v < Audio_VoiceCount(); ++v) {
      SAudioVoice* voice = Audio_GetVoice(v);
      // A voice with a stop countdown running is passed over. The search ends at the first match
      // because a queue plays on one voice.
      if (voice->stopCountdown == 0 && voice->soundId == id) {
        Audio_RecycleQueueBuffers(voice, id, 0);
        break;
      }
    }
  }
}

int32_t Audio_GetRecorderCount() {
  g_RecorderNames.clear();
  if (!AL()) return 0;
  const ALCchar* names = AL()->alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  // OpenAL returns the names back to back, each ended by a zero byte, with an empty name closing
  // the list: after "Mic" the pointer moves 3 + 1 bytes.
  while (names && *names) {
    g_RecorderNames.emplace_back(names);
    names += g_RecorderNames.back().size() + 1;
  }
  return int32_t(g_RecorderNames.size());
}

int32_t Audio_GetRecorderInfo(int32_t index) {
  const int32_t count = int32_t(g_RecorderNames.size());
  // An index equal to the count passes this test and is refused by the next, before the list is
  // read; the two cases differ only in the message.
  if (index < 0 || index > count) {
    DebugConsole->Output("audio_get_recorder_info: device %d not available\n", index);
    return -1;
  }
  if (index == count || g_RecorderNames[size_t(index)].empty()) {
    DebugConsole->Output("audio_get_recorder_info: device %d no longer attached\n", index);
    return -1;
  }
  // The channels value 0 follows the mode numbering of buffer sounds, where 0 is mono, so it isn't
  // a channel count.
  const SDsPair pairs[] = {{"name", 0, g_RecorderNames[size_t(index)].c_str()},
                           {"index", double(index), nullptr},
                           {"data_format", double(kFormatS16), nullptr},
                           {"sample_rate", double(kRecordRate), nullptr},
                           {"channels", 0, nullptr}};
  return DsMap_CreateFromPairs(pairs, 5);
}

// Takes a device index and returns a recorder id; the two can differ. Device 2 started first gets
// recorder 0, and Audio_StopRecording expects that 0.
int32_t Audio_StartRecording(int32_t index) {
  const int32_t count = int32_t(g_RecorderNames.size());
  if (index < 0 || index > count) {
    DebugConsole->Output("audio_start_recording: device %d out of range\n", index);
    return -1;
  }
  if (index == count || g_RecorderNames[size_t(index)].empty()) {
    DebugConsole->Output("audio_start_recording: device %d not available\n", index);
    return -1;
  }
  if (!AL()) return -1;
  const std::string& name = g_RecorderNames[size_t(index)];
  size_t slot = g_Recorders.size();
  // Recorders are matched by device name, as the index of a device may change when the list is
  // rebuilt.
  for (size_t i = 0; i < g_Recorders.size(); ++i) {
    if (g_Recorders[i] && g_Recorders[i]->deviceName == name) {
      if (g_Recorders[i]->recording) {
        DebugConsole->Output("audio_start_recording: device %d already recording\n", index);
        return -1;
      }
      slot = i;
      break;
    }
  }
  if (slot == g_Recorders.size()) {
    slot = 0;
    while (slot < g_Recorders.size() && g_Recorders[slot]) ++slot;
    if (slot == g_Recorders.size()) g_Recorders.emplace_back();
    // The last argument is the capture buffer in samples: 32000 at 16000 Hz holds two seconds
    // between passes of Audio_CaptureTick.
    ALCdevice* device = AL()->alcCaptureOpenDevice(name.c_str(), kRecordRate, AL_FORMAT_MONO16, 32000);
    TraceALError("alcCaptureOpenDevice");
    if (!device) {
      g_Recorders[slot].reset();
      DebugConsole->Output("audio_start_recording : Unable to open recording device '%s'\n", name.c_str());
      return -1;
    }
    auto recorder = std::make_unique<SAudioRecorder>();
    recorder->deviceName = name;
    recorder->device = device;
    g_Recorders[slot] = std::move(recorder);
  }
  AL()->alcCaptureStart(g_Recorders[slot]->device);
  TraceALError("alcCaptureStart");
  g_Recorders[slot]->recording = true;
  return int32_t(slot);
}

// Returns 0 on success and -1 otherwise. Samples not yet collected by Audio_CaptureTick are
// dropped with the device.
int32_t Audio_StopRecording(int32_t recorder) {
  if (recorder < 0 || recorder >= int32_t(g_Recorders.size()) || !g_Recorders[size_t(recorder)] ||
      !g_Recorders[size_t(recorder)]->recording || !AL()) {
    DebugConsole->Output("audio_stop_recording : recorder %d is not currently recording\n", recorder);
    return -1;
  }
  ALCdevice* device = g_Recorders[size_t(recorder)]->device;
  AL()->alcCaptureStop(device);
  AL()->alcCaptureCloseDevice(device);
  // Frees the record and its slot, so the next recorder started may get the same id.
  g_Recorders[size_t(recorder)].reset();
  return 0;
}

void Audio_CaptureTick() {
  if (!AL()) return;
  for (size_t i = 0; i < g_Recorders.size(); ++i) {
    SAudioRecorder* recorder = g_Recorders[i].get();
    if (!recorder || !recorder->recording) continue;
    ALCint samples = 0;
    AL()->alcGetIntegerv(recorder->device, ALC_CAPTURE_SAMPLES, 1, &samples);
    // Waits for more than a tenth of a second: 1600 samples are left in the device for a later
    // pass, 1601 are taken. This keeps the events from being tiny and frequent.
    if (double(samples) / kRecordRate <= 0.1) continue;
    // Two bytes for each mono 16-bit sample: 1601 samples need 3202 bytes.
    const int32_t index = Buffer_Create(samples * 2, 3, 0);
    IBuffer* buffer = Buffer_Get(index);
    if (!buffer) continue;
    AL()->alcCaptureSamples(recorder->device, buffer->m_pData, samples);
    buffer->m_UsedSize = samples * 2 < buffer->m_Size ? samples * 2 : buffer->m_Size;
    // channel_index is the recorder id from Audio_StartRecording, so a script can tell several
    // recorders apart.
    const SDsPair pairs[] = {{"buffer_id", double(index), nullptr},
                             {"channel_index", double(i), nullptr},
                             {"data_len", double(samples * 2), nullptr}};
    LoadSave_PostAsyncEventWithBuffer(DsMap_CreateFromPairs(pairs, 3), index, kAudioEventRecording);
  }
}

void Audio_FreeRecorders() {
  for (size_t i = 0; i < g_Recorders.size(); ++i) {
    // Stopping closes the capture device; clearing the list alone would leave it open, as the
    // record's device pointer is a plain one.
    if (g_Recorders[i] && g_Recorders[i]->recording) Audio_StopRecording(int32_t(i));
  }
  g_Recorders.clear();
  g_RecorderNames.clear();
}
