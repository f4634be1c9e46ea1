/*
 * Plays a music file as a stream. A decoder chosen by the file's first bytes turns Ogg Vorbis or
 * MP3 into 16-bit samples, and CMusicStream feeds them to an OpenAL source through four buffers.
 * Play rewinds and fills all four; after that Update must be called regularly, since it refills
 * played buffers and notices the end. m_Ended says the decoder has no more to give, while
 * m_Playing stays set until the queue has drained.
 */
#include "audio/music_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "audio/ogg_channel.h"
#include "foundation/file_layer.h"
#include "host/audio_libraries.h"

namespace {

// At 44100 Hz one buffer lasts about 0.19 seconds and four about 0.74, which is how late Update
// may come before the source runs dry.
constexpr int32_t kBufferFrames = 8192;

class CMp3Decoder : public IMusicDecoder {
 public:
  ~CMp3Decoder() override {
    // Open can fail at any step, so handle and descriptor are tested separately. The handle goes
    // first because it reads through the descriptor.
    if (m_Handle) {
      m_Calls->mpg123_close(m_Handle);
      m_Calls->mpg123_delete(m_Handle);
    }
    if (m_File >= 0) close(m_File);  // a descriptor handed over is not the decoder's to close
  }
  bool Open(const std::string& path, std::string& error) {
    m_Calls = Host_Mpg123();
    if (!m_Calls) {
      error = "no MP3 decoder";
      return false;
    }
    int code = 0;
    m_Handle = m_Calls->mpg123_new(nullptr, &code);
    if (!m_Handle) {
      error = m_Calls->mpg123_plain_strerror(code);
      return false;
    }
    // The decoder reads a descriptor the file layer opened: never a fifo or device.
    m_File = LoadSave_OpenRegularDescriptor(path.c_str(), O_RDONLY);
    if (m_File < 0) {
      error = "cannot open the file";
      return false;
    }
    if (m_Calls->mpg123_open_fd(m_Handle, m_File) != MPG123_OK) {
      error = "not an MP3 file";
      return false;
    }
    long rate = 0;
    int channels = 0, encoding = 0;
    if (m_Calls->mpg123_getformat(m_Handle, &rate, &channels, &encoding) != MPG123_OK) {
      error = "not an MP3 file";
      return false;
    }
    // Always 16-bit signed samples at the file's rate and channels.
    m_Calls->mpg123_format_none(m_Handle);
    m_Calls->mpg123_format(m_Handle, rate, channels, MPG123_ENC_SIGNED_16);
    m_Rate = int32_t(rate);
    m_Channels = channels == 1 ? 1 : 2;
    return m_Rate > 0;
  }
  int32_t Read(int16_t* samples, int32_t frames) override {
    size_t done = 0;
    const size_t wanted = size_t(frames) * size_t(m_Channels) * 2;
    while (done < wanted) {
      size_t got = 0;
      const int code = m_Calls->mpg123_read(m_Handle, reinterpret_cast<unsigned char*>(samples) + done,
                                            wanted - done, &got);
      // Counted before the code is looked at, because mpg123 can deliver bytes together with a
      // code other than MPG123_OK.
      done += got;
      // A format notice is not the end of the data, so reading goes on.
      if (code == MPG123_NEW_FORMAT) continue;
      if (code != MPG123_OK || got == 0) break;
    }
    // Whole frames only. The end and an error look alike to the caller: fewer frames than asked
    // for.
    return int32_t(done / (size_t(m_Channels) * 2));
  }
  bool Rewind() override { return m_Calls->mpg123_seek(m_Handle, 0, SEEK_SET) >= 0; }
  int32_t Channels() const override { return m_Channels; }
  int32_t Rate() const override { return m_Rate; }

 private:
  const SMpg123Calls* m_Calls = nullptr;
  mpg123_handle* m_Handle = nullptr;
  int m_File = -1;
  int32_t m_Rate = 0;
  int32_t m_Channels = 2;
};

class COggDecoder : public IMusicDecoder {
 public:
  ~COggDecoder() override {
    if (m_Open) m_Calls->ov_clear(&m_File);  // closes the file too
  }
  bool Open(const std::string& path, std::string& error) {
    m_Calls = Host_Tremor();
    if (!m_Calls) {
      error = "no Ogg Vorbis decoder";
      return false;
    }
    FILE* file = LoadSave_OpenRegular(path.c_str(), "rb");
    if (!file) {
      error = "cannot open the file";
      return false;
    }
    if (m_Calls->ov_open_callbacks(file, &m_File, nullptr, 0, Ogg_FileCallbacks()) < 0) {
      // After a failed open the file still belongs to the caller and must be closed here; after a
      // successful one ov_clear closes it.
      std::fclose(file);
      error = "not an Ogg Vorbis file";
      return false;
    }
    // Set before the remaining checks, so that the destructor also clears a file they turn down.
    m_Open = true;
    const vorbis_info* info = m_Calls->ov_info(&m_File, -1);
    m_Channels = info && info->channels == 1 ? 1 : 2;
    m_Rate = info ? int32_t(info->rate) : 0;
    // Read and the buffer formats handle one or two channels only.
    if (info && info->channels > 2) {
      error = "more than two channels";
      return false;
    }
    return m_Rate > 0;
  }
  int32_t Read(int16_t* samples, int32_t frames) override {
    const int32_t bytesPerFrame = m_Channels * 2;
    int32_t done = 0;
    const int32_t wanted = frames * bytesPerFrame;
    int bitstream = 0;
    while (done < wanted) {
      // ov_read may return far less than asked for, so it is called until the request is filled.
      // Zero (the end) and negative values (errors) both stop the loop.
      const long got = m_Calls->ov_read(&m_File, reinterpret_cast<char*>(samples) + done, wanted - done, &bitstream);
      if (got <= 0) break;
      done += int32_t(got);
    }
    return done / bytesPerFrame;
  }
  bool Rewind() override { return m_Calls->ov_pcm_seek(&m_File, 0) == 0; }
  int32_t Channels() const override { return m_Channels; }
  int32_t Rate() const override { return m_Rate; }

 private:
  const STremorCalls* m_Calls = nullptr;
  OggVorbis_File m_File{};
  bool m_Open = false;
  int32_t m_Rate = 0;
  int32_t m_Channels = 2;
};

}  // namespace

std::unique_ptr<IMusicDecoder> Music_OpenDecoder(const std::string& path, std::string& error) {
  char magic[4] = {};
  FILE* file = LoadSave_OpenRegular(path.c_str(), "rb");
  if (!file) {
    error = "cannot open " + path;
    return nullptr;
  }
  const size_t got = std::fread(magic, 1, 4, file);
  std::fclose(file);
  // Ogg files start with this signature. MP3 files have no single one, so everything else, files
  // under four bytes included, goes to the MP3 decoder, whose Open decides.
  if (got == 4 && std::memcmp(magic, "OggS", 4) == 0) {
    auto decoder = std::make_unique<COggDecoder>();
    if (decoder->Open(path, error)) return decoder;
    return nullptr;
  }
  auto decoder = std::make_unique<CMp3Decoder>();
  if (decoder->Open(path, error)) return decoder;
  return nullptr;
}

std::unique_ptr<CMusicStream> CMusicStream::Open(const std::string& path, std::string& error) {
  const SOpenALCalls* al = Host_OpenAL();
  if (!al || !al->alcGetCurrentContext()) {
    error = "no sound device";
    return nullptr;
  }
  // The decoder comes before the OpenAL objects, so a file that cannot be played creates none.
  std::unique_ptr<IMusicDecoder> decoder = Music_OpenDecoder(path, error);
  if (!decoder) return nullptr;
  std::unique_ptr<CMusicStream> stream(new CMusicStream());
  stream->m_Decoder = std::move(decoder);
  al->alGenSources(1, &stream->m_Source);
  al->alGenBuffers(4, stream->m_Buffers);
  // Positions are then relative to the listener, so the music stays with it wherever it moves.
  al->alSourcei(stream->m_Source, AL_SOURCE_RELATIVE, AL_TRUE);
  return stream;
}

CMusicStream::~CMusicStream() {
  const SOpenALCalls* al = Host_OpenAL();
  al->alSourceStop(m_Source);
  // OpenAL refuses to delete a buffer still attached to a source, so the queue is detached first.
  al->alSourcei(m_Source, AL_BUFFER, 0);
  al->alDeleteSources(1, &m_Source);
  al->alDeleteBuffers(4, m_Buffers);
}

bool CMusicStream::Fill(uint32_t buffer) {
  // False means nothing was queued, and the buffer stays off the source.
  if (m_Ended) return false;
  const int32_t channels = m_Decoder->Channels();
  std::vector<int16_t> samples(size_t(kBufferFrames) * size_t(channels));
  int32_t frames = 0;
  // When looping, the end and the new start share a buffer without a gap: with 3000 frames left,
  // those are read, the decoder rewinds, and 5192 more follow from the beginning.
  while (frames < kBufferFrames) {
    const int32_t got = m_Decoder->Read(samples.data() + size_t(frames) * size_t(channels), kBufferFrames - frames);
    if (got > 0) {
      frames += got;
      continue;
    }
    // The end: again from the start when looping (a file with nothing in it ends).
    if (!m_Loop || frames == 0 || !m_Decoder->Rewind()) break;
  }
  if (frames == 0) {
    m_Ended = true;
    return false;
  }
  const SOpenALCalls* al = Host_OpenAL();
  // OpenAL copies the samples, so the vector may go when Fill returns.
  al->alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.data(),
                   ALsizei(frames * channels * 2), m_Decoder->Rate());
  al->alSourceQueueBuffers(m_Source, 1, &buffer);
  // A short buffer is the last one; later calls return at once.
  if (frames < kBufferFrames) m_Ended = true;
  return true;
}

void CMusicStream::SetVolume(float volume) { Host_OpenAL()->alSourcef(m_Source, AL_GAIN, volume); }

void CMusicStream::Play() {
  const SOpenALCalls* al = Host_OpenAL();
  // After a pause, playing carries on from the same place; in any other state it starts again from
  // the beginning.
  if (m_Paused) {
    m_Paused = false;
    al->alSourcePlay(m_Source);
    return;
  }
  // Frees all four buffers from the source, so that they can be filled and queued again.
  Stop();
  m_Ended = false;
  m_Decoder->Rewind();
  for (uint32_t buffer : m_Buffers) Fill(buffer);
  m_Playing = true;
  al->alSourcePlay(m_Source);
}

void CMusicStream::Pause() {
  if (!m_Playing || m_Paused) return;
  m_Paused = true;
  Host_OpenAL()->alSourcePause(m_Source);
}

void CMusicStream::Stop() {
  const SOpenALCalls* al = Host_OpenAL();
  al->alSourceStop(m_Source);
  // Setting the buffer to 0 empties the whole queue, but OpenAL allows it only on a stopped
  // source, hence the stop first.
  al->alSourcei(m_Source, AL_BUFFER, 0);
  m_Playing = false;
  m_Paused = false;
}

bool CMusicStream::IsPlaying() const { return m_Playing && !m_Paused; }

void CMusicStream::Update() {
  if (!m_Playing || m_Paused) return;
  const SOpenALCalls* al = Host_OpenAL();
  ALint processed = 0;
  al->alGetSourcei(m_Source, AL_BUFFERS_PROCESSED, &processed);
  while (processed-- > 0) {
    ALuint buffer = 0;
    al->alSourceUnqueueBuffers(m_Source, 1, &buffer);
    // Once the decoder has ended, the buffer is not queued again, so the queue shrinks with each
    // one played.
    Fill(buffer);
  }
  ALint queued = 0, state = AL_STOPPED;
  al->alGetSourcei(m_Source, AL_BUFFERS_QUEUED, &queued);
  al->alGetSourcei(m_Source, AL_SOURCE_STATE, &state);
  // An empty queue, not the decoder's end, marks the end of the music, so the last buffers are
  // heard in full.
  if (queued == 0) {
    m_Playing = false;
  } else if (state != AL_PLAYING) {
    // Starved between two frames: carry on with what is queued.
    al->alSourcePlay(m_Source);
  }
}
