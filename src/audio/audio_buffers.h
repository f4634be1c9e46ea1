// Sounds made at run time from sample data: buffer sounds (a region of a
// script buffer as one OpenAL buffer, ids from 100000), play queues (one
// voice playing a queue of regions, ids from 200000, an asynchronous event
// for each finished region) and recording from a capture device into
// buffers delivered as asynchronous events.
#pragma once
#include <cstdint>

struct SAudioVoice;

constexpr int32_t kAudioEventRecording = 73;
constexpr int32_t kAudioEventPlayback = 74;

int32_t Audio_CreateBufferSound(int32_t bufferId, int32_t format, int32_t rate, int32_t offset, int32_t length,
                                int32_t mode);
int32_t Audio_FreeBufferSound(int32_t id);
int32_t Audio_CreatePlayQueue(int32_t format, int32_t rate, int32_t mode);
// The queue voice's instance id, or -1.
int32_t Audio_QueueBufferSound(int32_t queueId, int32_t bufferId, int32_t offset, int32_t length);
int32_t Audio_FreePlayQueue(int32_t queueId);
// Unqueues every finished region of the voice's source, frees its buffer
// sound and reports it (event 74) with the shutdown flag.
void Audio_RecycleQueueBuffers(SAudioVoice* voice, int32_t queueId, int32_t shutdown);

int32_t Audio_GetRecorderCount();
// A new ds_map id describing the capture device, or -1.
int32_t Audio_GetRecorderInfo(int32_t index);
int32_t Audio_StartRecording(int32_t index);
int32_t Audio_StopRecording(int32_t recorder);

// The frame's passes: captured samples delivered, finished regions recycled.
void Audio_CaptureTick();
void Audio_QueueTick();
// Stops every recorder and forgets the device list.
void Audio_FreeRecorders();
