// The sound hardware: the OpenAL device and context that both sound systems
// play through, the effects of the legacy sounds (a file image in one
// OpenAL buffer with four sources, so four plays overlap), music files
// (MP3 through mpg123, Ogg Vorbis through Tremor) streamed into a source of
// their own, and volume fades once a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One loaded effect.
struct SHardwareSound {
  uint32_t buffer = 0;
  uint32_t sources[4] = {};
  int32_t nextSource = 0;
  float volume = 1.0f;
  float volumeStep = 0.0f;
  int32_t fadeFrames = 0;
};

class CMusicStream;

class SoundHardware {
 public:
  SoundHardware();
  ~SoundHardware();

  // Opens the device (the default one, else the loopback device) unless
  // -noaudio was given; 0.
  int32_t Init();
  void Quit();
  bool Initialised() const { return m_Initialised; }

  SHardwareSound* Load(const uint8_t* bytes, int32_t length);
  void Play(SHardwareSound* record, bool loop);
  void Stop(SHardwareSound* record);
  bool Playing(SHardwareSound* record) const;
  void SetMasterVolume(float volume) { m_MasterVolume = volume; }
  float MasterVolume() const { return m_MasterVolume; }
  // A fade of an effect, or of the music when record is Music(), over time
  // milliseconds at the game's frame rate; the change happens in Tick.
  void SetVolume(SHardwareSound* record, int32_t timeMs, float volume);
  static SHardwareSound* Music();

  void PlayMP3(const char* fileName, bool loop);
  void PlayMIDI(const char* fileName, bool loop);
  void PlayMusicFile(const char* fileName, bool loop);
  void StopMusic();
  void StopMusicPlayer();
  void PauseMusic();
  void ResumeMusic();
  bool PlayingMP3() const;
  void SetMusicVolume(float volume);
  float MusicVolume() const { return m_MusicVolume; }
  const std::string& MusicFileName() const { return m_MusicFileName; }

  // Once a frame, before the audio engine's tick.
  void Tick();

 private:
  bool Off() const;

  bool m_Initialised = false;
  bool m_OtherAudioPlaying = false;  // no audio session here: never set
  float m_MasterVolume = 1.0f;
  std::string m_MusicFileName;
  std::unique_ptr<CMusicStream> m_Music;
  float m_MusicVolume = 1.0f;
  float m_MusicFade = 1.0f;
  float m_MusicFadeStep = 0.0f;
  int32_t m_MusicFadeFrames = 0;
  std::vector<std::unique_ptr<SHardwareSound>> m_Sounds;
};

// The one player, made by Sound_InitHardware; null before.
SoundHardware* Sound_Hardware();
// The player, made now when there is none (no device opened).
SoundHardware* Sound_Player();
// Opens the device and starts the audio engine the first time anything
// needs them; whether a device is open.
bool Sound_EnsureDevice();
