#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "audio/audio_assets.h"
#include "audio/ogg_channel.h"
#include "audio/ogg_sync_group.h"

namespace { namespace VANTOR_UNITY_ID {

// Each mixed sample: mix + (g0 + (g1 - g0) * i / k) * in, truncated toward
// zero and held within -32767..32767.
TEST(OggMixing, RampFollowsTheFormulaTruncatesAndClamps) {
  struct {
    float g0, g1;
    int16_t mix, in;
  } cases[] = {
      {0, 1, 0, 1000},        // fading in
      {1, 0, 100, -1000},     // fading out onto what is there
      {0.5f, 0.5f, 0, 3},     // 1.5 truncates to 1
      {0.5f, 0.5f, 0, -3},    // -1.5 truncates to -1
      {1, 1, 30000, 30000},   // saturates high
      {1, 1, -30000, -30000}, // saturates at -32767, not -32768
  };
  constexpr int k = 8;
  for (const auto& c : cases) {
    std::vector<int16_t> mix(k, c.mix), in(k, c.in);
    COggSyncGroup::MixRamp(mix.data(), in.data(), k, c.g0, c.g1);
    for (int i = 0; i < k; ++i) {
      const float gain = c.g0 + (c.g1 - c.g0) * float(i) / float(k);
      const float expected = std::fmax(-32767.0f, std::fmin(32767.0f, std::trunc(float(c.mix) + gain * float(c.in))));
      EXPECT_EQ(mix[size_t(i)], int16_t(expected)) << "g0 " << c.g0 << " g1 " << c.g1 << " i " << i;
    }
  }
}

// Reads never leave the Ogg data: a seek before its start is refused and
// leaves the position; one past its end stops at the end.
TEST(OggMixing, MemoryStreamSeeksStayInsideTheData) {
  const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  SAudioAsset sound;
  sound.oggData = bytes;
  sound.oggSize = 10;
  SOggChannel channel;
  channel.sound = &sound;
  struct {
    long offset;
    int whence;
    int result;
    long position;
  } cases[] = {
      {4, SEEK_SET, 0, 4},  {2, SEEK_CUR, 0, 6},   {-3, SEEK_END, 0, 7}, {-8, SEEK_CUR, -1, 7},
      {-1, SEEK_SET, -1, 7}, {20, SEEK_SET, -1, 10}, {0, 7, -1, 10},      {0, SEEK_SET, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OggMemory_Seek(&channel, c.offset, c.whence), c.result) << c.offset << " " << c.whence;
    EXPECT_EQ(OggMemory_Tell(&channel), c.position);
  }
  uint8_t out[16];
  channel.memoryPosition = 7;
  EXPECT_EQ(OggMemory_Read(out, 1, 16, &channel), size_t(3));
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(OggMemory_Read(out, 1, 16, &channel), size_t(0));
}

}  }  // namespace
