// The sound device: the OpenAL device and context every sound plays through.
// The default device when the machine has one; else OpenAL Soft's loopback
// device, rendered and thrown away at the real-time rate, so plays,
// positions, fades and ends behave as with a sound card. With a WAV output
// file the loopback device is rendered at each frame exactly the frame's
// share of samples and written to the file (16-bit PCM stereo at 44,100 Hz),
// so runs without frame pacing give the same samples every time.
#pragma once

#include <cstdint>
#include <string>

enum class EAudioOutput { kNone, kDevice, kLoopback, kWavFile };

constexpr int32_t kHostAudioRate = 44100;

// The WAV file the next device writes (empty: none). Set before the run.
void Host_Audio_SetWavOutput(const std::string& path);
// Tests: the next device is the loopback device whatever the machine has,
// and it renders only when Host_Audio_Render is called.
void Host_Audio_SetLoopbackOnly(bool on);

// Opens the device and makes its context current; the output in use
// (kNone when OpenAL is missing or refuses every device). Opening again
// while open changes nothing.
EAudioOutput Host_Audio_Open();
EAudioOutput Host_Audio_Output();
// Once a frame: a loopback device renders the frame's share of samples at
// this rate (into the WAV file), or the time passed since the last frame.
void Host_Audio_RenderFrame(double frameRate);
// Renders frames of stereo 16-bit samples from the loopback device (two
// values a frame); false when no loopback device is open.
bool Host_Audio_Render(int16_t* samples, int32_t frames);
// Closes the context and the device; the WAV file gets its sizes.
void Host_Audio_Close();
