/*
 * Plays effects and streamed music through OpenAL for one shared player object, g_Player, which
 * Sound_Player makes and Sound_EnsureDevice opens. Load turns a WAV image into a record that the
 * player owns, and Play, Stop and Playing then work on that pointer. Music takes a file name
 * instead and runs through one stream at a time. SetVolume only notes a change of volume; Tick
 * carries it out frame by frame and also updates the music stream, so it must be called regularly.
 * Loading, playing and the music calls do nothing while Off answers true.
 */
#include "audio/sound_hardware.h"

#include <algorithm>
#include <cctype>

#include "audio/audio_assets.h"
#include "audio/audio_engine.h"
#include "audio/music_stream.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "host/audio_device.h"
#include "host/audio_libraries.h"

namespace {

std::unique_ptr<SoundHardware> g_Player;
SHardwareSound g_MusicTarget;  // stands for the music in SetVolume

// Reading an error also clears it, so one left behind by an earlier call is reported by whichever
// check comes next.
void CheckErrors() {
  const SOpenALCalls* al = Host_OpenAL();
  const SAlutCalls* alut = Host_Alut();
  if (al) {
    const ALenum code = al->alGetError();
    if (code != AL_NO_ERROR) DebugConsole->Output("AL Error : %08x(%d)\n", code, code);
  }
  if (alut) {
    const ALenum code = alut->alutGetError();
    if (code != ALUT_ERROR_NO_ERROR) DebugConsole->Output("ALUT Error : %s\n", alut->alutGetErrorString(code));
  }
}

}  // namespace

SoundHardware::SoundHardware() = default;
SoundHardware::~SoundHardware() = default;

// Only the address counts: SetVolume compares against it to pick the music's fade, while Play,
// Stop and Playing turn it away because it has no buffer or sources.
SHardwareSound* SoundHardware::Music() { return &g_MusicTarget; }

// SetVolume tests less than this: it accepts a fade before the device is open.
bool SoundHardware::Off() const { return Audio_State.noAudio || m_OtherAudioPlaying || !m_Initialised; }

int32_t SoundHardware::Init() {
  if (Audio_State.noAudio || m_Initialised) return 0;
  // Set ahead of the opening and taken back when no output is found, so a later Init tries again.
  // The result is 0 on each path; callers must ask Initialised.
  m_Initialised = true;
  m_MusicFileName.clear();
  if (m_OtherAudioPlaying) return 0;
  const EAudioOutput output = Host_Audio_Open();
  if (output == EAudioOutput::kNone) {
    DebugConsole->Output("No sound library or device: the game plays without sound\n");
    m_Initialised = false;
    return 0;
  }
  if (output == EAudioOutput::kLoopback) {
    DebugConsole->Output("No sound device: the game plays without sound output\n");
  }
  if (const SAlutCalls* alut = Host_Alut()) alut->alutInitWithoutContext(nullptr, nullptr);
  CheckErrors();
  return 0;
}

// Whatever uses the context goes first: the audio engine, the music stream, then the effects. The
// slot table keeps plain pointers to the records freed here, so it must be emptied before a slot
// is played again.
void SoundHardware::Quit() {
  if (Audio_State.noAudio || !m_Initialised) return;
  Audio_Quit();
  m_Music.reset();
  const SOpenALCalls* al = Host_OpenAL();
  for (auto& sound : m_Sounds) {
    al->alSourceStopv(4, sound->sources);
  }
  // Sources go before their buffer, because OpenAL refuses to delete a buffer that is still
  // attached to a source.
  for (auto& sound : m_Sounds) {
    al->alDeleteSources(4, sound->sources);
    al->alDeleteBuffers(1, &sound->buffer);
  }
  m_Sounds.clear();
  if (!m_OtherAudioPlaying) {
    if (const SAlutCalls* alut = Host_Alut()) alut->alutExit();
  }
  Host_Audio_Close();
  m_Initialised = false;
}

SHardwareSound* SoundHardware::Load(const uint8_t* bytes, int32_t length) {
  if (Off()) return nullptr;
  const SAlutCalls* alut = Host_Alut();
  const SOpenALCalls* al = Host_OpenAL();
  if (!alut || !bytes || length <= 0) return nullptr;
  if (!Audio_WavImageWhole(bytes, uint32_t(length))) {
    DebugConsole->Output("ALUT error on load: the WAV image is damaged\n");
    return nullptr;
  }
  // Drops a stale error, so that the check after the buffer is made speaks of this load alone.
  al->alGetError();
  const ALuint buffer = alut->alutCreateBufferFromFileImage(bytes, length);
  const ALenum alutError = alut->alutGetError();
  if (alutError != ALUT_ERROR_NO_ERROR) {
    DebugConsole->Output("ALUT error on load %08x(%d) : %s\n", alutError, alutError,
                         alut->alutGetErrorString(alutError));
    return nullptr;
  }
  const ALenum alError = al->alGetError();
  if (alError != AL_NO_ERROR) {
    DebugConsole->Output("AL error on load %08x(%d)\n", alError, alError);
    return nullptr;
  }
  auto record = std::make_unique<SHardwareSound>();
  record->buffer = buffer;
  al->alGenSources(4, record->sources);
  // The four sources share one buffer, so overlapping plays need no further copy of the samples.
  for (ALuint source : record->sources) al->alSourcei(source, AL_BUFFER, ALint(buffer));
  CheckErrors();
  // The vector holds pointers to records, not the records, so the address returned stays valid
  // when later loads grow it.
  m_Sounds.push_back(std::move(record));
  return m_Sounds.back().get();
}

void SoundHardware::Play(SHardwareSound* record, bool loop) {
  if (Off() || !record || record == Music()) return;
  const SOpenALCalls* al = Host_OpenAL();
  // The sources are used in turn, whether or not they are still playing: 0, 1, 2, 3, then 0 again.
  // A fifth play therefore restarts the source of the first.
  const ALuint source = record->sources[record->nextSource];
  record->nextSource = (record->nextSource + 1) % 4;
  al->alSourcef(source, AL_GAIN, m_MasterVolume * record->volume);
  al->alSourcei(source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
  al->alSourcePlay(source);
  CheckErrors();
}

void SoundHardware::Stop(SHardwareSound* record) {
  if (Off() || !record || record == Music()) return;
  Host_OpenAL()->alSourceStopv(4, record->sources);
  CheckErrors();
}

bool SoundHardware::Playing(SHardwareSound* record) const {
  if (Off() || !record || record == Music()) return false;
  for (ALuint source : record->sources) {
    ALint state = AL_STOPPED;
    Host_OpenAL()->alGetSourcei(source, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return true;
  }
  return false;
}

void SoundHardware::SetVolume(SHardwareSound* record, int32_t timeMs, float volume) {
  if (Audio_State.noAudio || !record || m_OtherAudioPlaying) return;
  // Going from 1.0 to 0.25 in 3 frames gives a step of -0.25, and Tick passes 0.75 and 0.5 on the
  // way. A new call replaces a fade that is still running and starts from the volume reached.
  const int32_t frames = Audio_FadeFrames(timeMs, Audio_FrameRate());
  if (record == Music()) {
    m_MusicFadeStep = (volume - m_MusicFade) / float(frames);
    m_MusicFadeFrames = frames;
  } else {
    record->volumeStep = (volume - record->volume) / float(frames);
    record->fadeFrames = frames;
  }
}

void SoundHardware::PlayMP3(const char* fileName, bool loop) {
  if (Off()) return;
  if (!m_MusicFileName.empty()) {
    m_MusicFileName.clear();
    StopMusicPlayer();
  }
  m_MusicFileName = fileName ? fileName : "";
  PlayMusicFile(m_MusicFileName.c_str(), loop);
}

void SoundHardware::PlayMIDI(const char* fileName, bool loop) {
  if (Off()) return;
  if (!m_MusicFileName.empty()) {
    m_MusicFileName.clear();
    StopMusicPlayer();
  }
  std::string name = fileName ? fileName : "";
  // A .mid or .midi file plays the MP3 of the same name.
  const size_t dot = name.rfind('.');
  // Case is ignored, so "Theme.MID" becomes "Theme.mp3"; a name with another extension, or none,
  // is passed on as it is.
  if (dot != std::string::npos) {
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    if (extension == "mid" || extension == "midi") name = name.substr(0, dot + 1) + "mp3";
  }
  m_MusicFileName = name;
  PlayMusicFile(m_MusicFileName.c_str(), loop);
}

void SoundHardware::PlayMusicFile(const char* fileName, bool loop) {
  if (Off() || !fileName) return;
  std::string lower = fileName;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  // The bundle's games folder first, then the folder of the game file.
  std::string path = LoadSave_FindRegularFile(("games/" + lower).c_str(), EFileAreas::kBundle);
  if (path.empty()) {
    std::string folder = Run_GameFilePath ? Run_GameFilePath : "";
    // The folder keeps its slash: "/data/game.bin" gives "/data/". A path without a slash gives an
    // empty folder, which leaves the name relative to the working directory.
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "" : folder.substr(0, slash + 1);
    path = folder + lower;
  }
  // The old stream is closed first, so a file that fails to open leaves silence, not the previous
  // music.
  m_Music.reset();
  std::string error;
  m_Music = CMusicStream::Open(path, error);
  if (!m_Music) {
    DebugConsole->Output("%s\n", (path + ": " + error).c_str());
    return;
  }
  m_Music->SetLoops(loop ? -1 : 0);
  // A volume set while no stream was open takes effect here.
  m_Music->SetVolume(m_MusicVolume);
  m_Music->Play();
}

void SoundHardware::StopMusic() {
  if (Off()) return;
  m_MusicFileName.clear();
  StopMusicPlayer();
}

void SoundHardware::StopMusicPlayer() {
  if (Off() || !m_Music) return;
  m_Music->Stop();
}

void SoundHardware::PauseMusic() {
  if (Off() || !m_Music) return;
  m_Music->Pause();
}

// StopMusic empties the file name, so stopped music is not resumed although its stream still
// exists; PauseMusic keeps the name.
void SoundHardware::ResumeMusic() {
  if (Off() || !m_Music || m_MusicFileName.empty()) return;
  m_Music->Play();
}

bool SoundHardware::PlayingMP3() const { return !Off() && m_Music && m_Music->IsPlaying(); }

void SoundHardware::SetMusicVolume(float volume) {
  if (Off()) return;
  m_MusicVolume = volume;
  if (m_Music) m_Music->SetVolume(volume);
}

void SoundHardware::Tick() {
  // Fades stand still while the engine is suspended; their remaining frames are not used up.
  if (Audio_State.noAudio || Audio_State.suspended || Off()) return;
  Audio_CheckALError("SoundHardware::Tick");
  const SOpenALCalls* al = Host_OpenAL();
  for (auto& record : m_Sounds) {
    if (record->fadeFrames < 1) continue;
    // Clamped at each step, so a fade towards 2.0 stays at 1.0 once there. Sources that are not
    // playing are passed over below, since Play sets the gain from the record when it starts one.
    record->volume = std::clamp(record->volume + record->volumeStep, 0.0f, 1.0f);
    --record->fadeFrames;
    for (ALuint source : record->sources) {
      ALint state = AL_STOPPED;
      al->alGetSourcei(source, AL_SOURCE_STATE, &state);
      if (state == AL_PLAYING) al->alSourcef(source, AL_GAIN, m_MasterVolume * record->volume);
    }
  }
  if (m_MusicFadeFrames >= 1) {
    m_MusicFade += m_MusicFadeStep;
    --m_MusicFadeFrames;
    SetMusicVolume(m_MusicFade);
  }
  if (m_Music) m_Music->Update();
}

SoundHardware* Sound_Hardware() { return g_Player.get(); }

SoundHardware* Sound_Player() {
  if (!g_Player) g_Player = std::make_unique<SoundHardware>();
  return g_Player.get();
}

bool Sound_EnsureDevice() {
  if (Audio_State.noAudio) return false;
  Sound_Player();
  // A failed opening leaves the player uninitialised, so the next call tries again. The audio
  // engine is started only by the call that opened the device.
  if (!g_Player->Initialised()) {
    g_Player->Init();
    if (g_Player->Initialised()) Audio_Init();
  }
  return g_Player->Initialised();
}
