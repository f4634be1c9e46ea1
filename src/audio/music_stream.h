// A music file played through a source of its own: MP3 decoded by mpg123 or
// Ogg Vorbis by Tremor, a few buffers at a time, refilled once a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class IMusicDecoder {
 public:
  virtual ~IMusicDecoder() = default;
  // Up to frames sample frames of 16-bit host-endian samples; 0 at the end.
  virtual int32_t Read(int16_t* samples, int32_t frames) = 0;
  virtual bool Rewind() = 0;
  virtual int32_t Channels() const = 0;
  virtual int32_t Rate() const = 0;
};

// A decoder for the file, chosen by its first bytes (an Ogg page or not);
// null with the reason when it cannot be opened.
std::unique_ptr<IMusicDecoder> Music_OpenDecoder(const std::string& path, std::string& error);

class CMusicStream {
 public:
  // Null with the reason when the file cannot be decoded or OpenAL is missing.
  static std::unique_ptr<CMusicStream> Open(const std::string& path, std::string& error);
  ~CMusicStream();

  void SetLoops(int32_t loops) { m_Loop = loops < 0; }
  void SetVolume(float volume);
  void Play();
  void Pause();
  void Stop();
  bool IsPlaying() const;
  // Refills the buffers the source has played; once a frame.
  void Update();
  uint32_t Source() const { return m_Source; }

 private:
  CMusicStream() = default;
  bool Fill(uint32_t buffer);

  std::unique_ptr<IMusicDecoder> m_Decoder;
  uint32_t m_Source = 0;
  uint32_t m_Buffers[4] = {};
  bool m_Loop = false;
  bool m_Playing = false;  // asked to play and not yet at the end
  bool m_Paused = false;
  bool m_Ended = false;    // the decoder has nothing more
};
