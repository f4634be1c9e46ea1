// Measures of rendered sound: the frequency of a tone by its zero crossings,
// the RMS level, WAV files, and the tones the tests play, made with sox.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// One channel of interleaved stereo samples.
inline std::vector<int16_t> SoundChannel(const std::vector<int16_t>& stereo, int channel) {
  std::vector<int16_t> out;
  for (size_t i = size_t(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

// Cycles a second, from the rising zero crossings of a mono signal at rate,
// leaving out the first 2,048 samples (where a sound starts the device's
// filters ring, crossing zero several times in a cycle).
inline double SoundFrequency(const std::vector<int16_t>& samples, int rate) {
  int first = -1, last = -1, rising = 0;
  const size_t start = samples.size() > 8192 ? 2048 : 1;
  for (size_t i = start; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) {
      if (first < 0) first = int(i);
      last = int(i);
      ++rising;
    }
  }
  if (rising < 2) return 0;
  return double(rising - 1) * rate / double(last - first);
}

inline double SoundRms(const std::vector<int16_t>& samples) {
  if (samples.empty()) return 0;
  double sum = 0;
  for (int16_t s : samples) sum += double(s) * s;
  return std::sqrt(sum / double(samples.size()));
}

// The samples of a 16-bit PCM WAV file, interleaved; empty when it is not one.
inline std::vector<int16_t> ReadWavSamples(const std::string& path, int* channels = nullptr, int* rate = nullptr) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return {};
  if (channels) *channels = bytes[22] | bytes[23] << 8;
  if (rate) *rate = int(bytes[24] | bytes[25] << 8 | bytes[26] << 16 | uint32_t(bytes[27]) << 24);
  uint32_t size;
  std::memcpy(&size, bytes.data() + 40, 4);
  size = std::min<uint32_t>(size, uint32_t(bytes.size() - 44));
  std::vector<int16_t> samples(size / 2);
  std::memcpy(samples.data(), bytes.data() + 44, samples.size() * 2);
  return samples;
}

inline bool ToolExists(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// A sine tone file made by sox (the format from the extension); false when sox fails.
inline bool MakeTone(const std::string& path, double hz, double seconds, int channels = 1, double volume = 0.5,
                     int rate = 44100) {
  const std::string command = "sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                              (path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0 ? " -b 16 " : " ") +
                              "'" + path + "' synth " + std::to_string(seconds) + " sine " + std::to_string(hz) +
                              " vol " + std::to_string(volume) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
