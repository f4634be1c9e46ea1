// The sound libraries, opened on first use rather than when the program
// starts: OpenAL (the device, its sources and buffers), ALUT (WAV file
// images into buffers), Tremor (Ogg Vorbis) and mpg123 (MP3 music). Most
// games that make no sound never load them.
//
// Tremor's integer types and libogg's clash when both headers meet in one
// file: only this header includes Tremor's, and nothing here includes libogg's.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>
#include <tremor/ivorbisfile.h>

#ifndef MPG123_NO_LARGENAME
#define MPG123_NO_LARGENAME
#endif
#include <mpg123.h>

#define VANTOR_AL_CALLS(X)                                                                                        \
  X(alGetError) X(alGenSources) X(alDeleteSources) X(alIsSource) X(alSourcei) X(alSourcef) X(alSource3f)          \
  X(alGetSourcei) X(alGetSourcef) X(alSourcePlay) X(alSourceStop) X(alSourceStopv) X(alSourcePause) X(alSourceRewind)              \
  X(alSourceQueueBuffers) X(alSourceUnqueueBuffers) X(alGenBuffers) X(alDeleteBuffers) X(alIsBuffer)               \
  X(alBufferData) X(alGetBufferi) X(alDistanceModel) X(alListener3f) X(alListenerfv) X(alListenerf)               \
  X(alGetString) X(alcOpenDevice) X(alcCloseDevice) X(alcCreateContext) X(alcDestroyContext)                      \
  X(alcMakeContextCurrent) X(alcGetCurrentContext) X(alcGetContextsDevice) X(alcGetProcAddress) X(alcGetString)    \
  X(alcIsExtensionPresent) X(alcGetError) X(alcGetIntegerv) X(alcCaptureOpenDevice) X(alcCaptureCloseDevice)     \
  X(alcCaptureStart) X(alcCaptureStop) X(alcCaptureSamples)

#define VANTOR_ALUT_CALLS(X) \
  X(alutInitWithoutContext) X(alutExit) X(alutCreateBufferFromFileImage) X(alutGetError) X(alutGetErrorString)

#define VANTOR_TREMOR_CALLS(X) \
  X(ov_open_callbacks) X(ov_clear) X(ov_info) X(ov_pcm_total) X(ov_time_total) X(ov_read) X(ov_time_seek) X(ov_time_tell) X(ov_pcm_seek) X(ov_raw_seek) X(ov_pcm_tell)

#define VANTOR_MPG123_CALLS(X)                                                                                     \
  X(mpg123_init) X(mpg123_new) X(mpg123_delete) X(mpg123_open_fd) X(mpg123_close) X(mpg123_getformat)              \
  X(mpg123_format_none) X(mpg123_format) X(mpg123_read) X(mpg123_seek) X(mpg123_plain_strerror)

#define VANTOR_CALL_FIELD(name) decltype(&::name) name;

// OpenAL's calls, and the loopback device's three, found through the library.
struct SOpenALCalls {
  VANTOR_AL_CALLS(VANTOR_CALL_FIELD)
  LPALCLOOPBACKOPENDEVICESOFT alcLoopbackOpenDeviceSOFT;
  LPALCISRENDERFORMATSUPPORTEDSOFT alcIsRenderFormatSupportedSOFT;
  LPALCRENDERSAMPLESSOFT alcRenderSamplesSOFT;
};
struct SAlutCalls {
  VANTOR_ALUT_CALLS(VANTOR_CALL_FIELD)
};
struct STremorCalls {
  VANTOR_TREMOR_CALLS(VANTOR_CALL_FIELD)
};
struct SMpg123Calls {
  VANTOR_MPG123_CALLS(VANTOR_CALL_FIELD)
};

// The calls, the library opened on the first call (from any thread); null
// when it cannot be opened or lacks a call, which is written once to
// standard error.
const SOpenALCalls* Host_OpenAL();
const SAlutCalls* Host_Alut();
const STremorCalls* Host_Tremor();
const SMpg123Calls* Host_Mpg123();
