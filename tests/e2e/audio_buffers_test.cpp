/*
 * Checks sounds made from buffers, play queues and audio groups by running written games and
 * examining their console lines and recorded samples. Each test puts its input files in a
 * temporary folder, builds game.ios from AudioGame_Text with calls tied to frame numbers, and runs
 * it unpaced. Results that arrive later are printed by an asynchronous event that WithEvent adds
 * to the controller object. Ids in the expected lines follow creation order, so reordering the
 * calls in a start script changes them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "audio_game.h"
#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

using A = std::vector<std::string>;

// Kept a macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave only the helper and the test would go on.
#define NEED_SOX() \
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps"


// The game of AudioGame_Text with an asynchronous event of the controller.
std::string WithEvent(std::string game, int subtype, const std::string& body) {
  // The game text must contain this line, as AudioGame_Text writes it; the event goes directly
  // after it, ahead of the step event.
  const std::string at = "object ctl\n";
  return game.insert(game.find(at) + at.size(), "  event other " + std::to_string(subtype) + "\n" + body + "  end\n");
}

// Signed 16-bit little-endian samples of a sine.
std::vector<uint8_t> SineBytes(double hz, int samples) {
  std::vector<uint8_t> bytes(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    // The peak of 12000 stays within 16 bits and gives an RMS near 8485, well above the 3000 the
    // test asks for.
    const int16_t s = int16_t(12000 * std::sin(2 * M_PI * hz * i / 44100));
    std::memcpy(&bytes[size_t(i) * 2], &s, 2);
  }
  return bytes;
}

// A group file: the container and AUDO headers, then the entries' list and
// the entries (length, bytes), offsets counted from the file's start.
std::vector<uint8_t> GroupFile(const std::vector<std::vector<uint8_t>>& images, const char* magic = "AUDO") {
  std::vector<uint8_t> body;
  auto u32 = [](std::vector<uint8_t>& to, uint32_t v) {
    for (int i = 0; i < 4; ++i) to.push_back(uint8_t(v >> (8 * i)));
  };
  // First entry's offset: 16 bytes of headers, 4 for the count and 4 for each listed offset, so
  // two images start at 28.
  uint32_t at = 16 + 4 + 4 * uint32_t(images.size());
  u32(body, uint32_t(images.size()));
  for (const auto& image : images) {
    u32(body, at);
    // Must advance exactly as the padded writing below does: a 5-byte image takes 4 + 8 = 12
    // bytes.
    at += 4 + uint32_t((image.size() + 3) / 4 * 4);
  }
  for (const auto& image : images) {
    // The stored length leaves out the padding.
    u32(body, uint32_t(image.size()));
    body.insert(body.end(), image.begin(), image.end());
    while (body.size() % 4) body.push_back(0);
  }
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
  // The outer size also covers the inner chunk's 8-byte header.
  u32(file, uint32_t(body.size() + 8));
  file.insert(file.end(), magic, magic + 4);
  u32(file, uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Lines of the console that begin with prefix, in order.
std::vector<std::string> LinesStarting(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    // A last line without a newline still counts; at then passes the end and the loop stops.
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// Samples from a buffer play as a sound at their frequency; the rate clamps
// show in the sounds' lengths.
TEST(AudioBuffers, BufferOfSineSamplesPlaysAndRatesClamp) {
  NEED_SOX();
  CTempFolder folder;
  // One and a half seconds of tone, enough to sound through frame 35. The same bytes lie beside
  // the game and in the save folder, so buffer_load gets the same content from either.
  WriteBytes(folder.File("sine.raw"), SineBytes(660, 66150));
  WriteBytes(folder.File("save/sine.raw"), SineBytes(660, 66150));
  const std::string start =
      AudioGame_Set("global.b", "buffer_load", {"\"sine.raw\""}) +
      AudioGame_Set("global.s", "audio_create_buffer_sound", {"global.b", "4", "44100", "0", "0", "0"}) +
      AudioGame_Show("sound", "audio_play_sound", {"global.s", "0", "0"}) +
      AudioGame_Set("global.low", "audio_create_buffer_sound", {"global.b", "4", "500", "0", "2000", "0"}) +
      AudioGame_Set("global.high", "audio_create_buffer_sound", {"global.b", "4", "96000", "0", "96000", "0"}) +
      AudioGame_Show("low", "audio_sound_length", {"global.low"}) +
      AudioGame_Show("high", "audio_sound_length", {"global.high"}) +
      AudioGame_Show("negative", "audio_create_buffer_sound", {"global.b", "4", "44100", "0", "-2", "0"});
  WriteBytes(folder.File("game.ios"), Game(AudioGame_Text("sound tone\n", {{0, start}})));
  const SAudioRun run = AudioGame_Run(folder, 40);
  // 2000 bytes are 1000 samples, which would last 2 seconds at 500 Hz; a length of 1 means the
  // rate was raised to 1000. Likewise 96000 bytes are 48000 samples, and a length of 1 instead of
  // 0.5 means 96000 was lowered to 48000.
  EXPECT_NE(run.out.find("low 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("high 1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("negative -1\n"), std::string::npos) << run.out;
  const std::vector<int16_t> left = AudioGame_Frames(run.samples, 0, 3, 35);
  EXPECT_NEAR(SoundFrequency(left, 44100), 660.0, 1.5);
  EXPECT_GT(SoundRms(left), 3000);
}

// Three regions queued and played give three playback events in order; a
// queue freed with two regions pending gives two shutdown events.
TEST(AudioBuffers, QueueReportsEachRegionAndItsShutdown) {
  NEED_SOX();
  CTempFolder folder;
  std::string start = AudioGame_Set("global.q", "audio_create_play_queue", {"4", "44100", "0"}) +
                      AudioGame_Set("global.p", "audio_create_play_queue", {"4", "44100", "0"});
  // Each buffer of 8820 bytes holds 4410 samples, a tenth of a second or 6 frames, so the three
  // regions of global.q end well within the 40 frames run. Buffers 3 and 4 go to global.p, which
  // is never played.
  for (int i = 0; i < 5; ++i) {
    const std::string b = "global.b" + std::to_string(i);
    start += AudioGame_Set(b, "buffer_create", {"8820", "0", "1"}) +
             AudioGame_Call("audio_queue_sound", {i < 3 ? "global.q" : "global.p", b, "0", "0"});
  }
  // Playing a queue that already plays is expected to return -1.
  start += AudioGame_Show("play", "audio_play_sound", {"global.q", "0", "0"}) +
           AudioGame_Show("again", "audio_play_sound", {"global.q", "0", "0"});
  // Freed in frame 2, before the first region of global.q can end, which is why the shutdown
  // events are expected first.
  const std::string free = AudioGame_Show("freed", "audio_free_play_queue", {"global.p"});
  const std::string event = Print({Str("ev"), Loaded("queue_id"), Loaded("buffer_id"), Loaded("queue_shutdown")});
  WriteBytes(folder.File("game.ios"),
             Game(WithEvent(AudioGame_Text("sound tone\n", {{0, start}, {2, free}}), 74, event)));
  const SAudioRun run = AudioGame_Run(folder, 40);
  EXPECT_NE(run.out.find("again -1\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("freed 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(LinesStarting(run.out, "ev "),
            (A{"ev 200001 3 1", "ev 200001 4 1", "ev 200000 0 0", "ev 200000 1 0", "ev 200000 2 0"}))
      << run.out;
}

// A group's sounds are refused until its file has loaded; the loaded event
// carries its map; a damaged group file is refused; unloading while a sync
// group decodes one of the group's sounds leaves the run whole.
TEST(AudioBuffers, GroupLoadsFromItsFileAndUnloads) {
  NEED_SOX();
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1.0));
  ASSERT_TRUE(MakeTone(folder.File("tune.ogg"), 660, 2.0));
  // The order of the images must match the audio numbers in the sound lines below: 0 is the tone,
  // 1 the tune.
  WriteBytes(folder.File("audiogroup1.dat"), GroupFile({ReadBytes(folder.File("tone.wav")), ReadBytes(folder.File("tune.ogg"))}));
  // The wrong chunk name is what makes loading group 2 return 0 and print the format error.
  WriteBytes(folder.File("audiogroup2.dat"), GroupFile({ReadBytes(folder.File("tone.wav"))}, "AUDX"));
  const std::string sounds =
      "audio_group audiogroup_default\naudio_group music\naudio_group broken\n"
      "sound tone group 1 audio 0\nsound tune kind 102 group 1 audio 1\nsound other group 2 audio 0\n";
  // All of this runs in one step: the second load of group 1 is refused while the first is
  // pending, and group 0 cannot be loaded by call.
  const std::string start = AudioGame_Show("before", "audio_group_is_loaded", {"1"}) +
                            AudioGame_Show("refused", "audio_play_sound", {"0", "0", "1"}) +
                            AudioGame_Show("load", "audio_group_load", {"1"}) +
                            AudioGame_Show("again", "audio_group_load", {"1"}) +
                            AudioGame_Show("broken", "audio_group_load", {"2"}) +
                            AudioGame_Show("zero", "audio_group_load", {"0"}) +
                            AudioGame_Show("name", "audio_group_name", {"1"});
  // Sound 0 loops so that there is something to hear until the unload. Sound 1 lasts 2 seconds, or
  // 120 frames, so its sync group is still busy with it when frame 40 unloads the group.
  const std::string event =
      Print({Str("loaded"), Loaded("type"), Loaded("group_id"), Call("audio_group_is_loaded", {Num(1)})}) +
      AudioGame_Call("audio_play_sound", {"0", "0", "1"}) +
      AudioGame_Set("global.sg", "audio_create_sync_group", {"0"}) +
      AudioGame_Call("audio_play_in_sync_group", {"global.sg", "1"}) +
      AudioGame_Call("audio_start_sync_group", {"global.sg"});
  const std::string unload = AudioGame_Show("unload", "audio_group_unload", {"1"}) +
                             AudioGame_Show("after", "audio_group_is_loaded", {"1"});
  WriteBytes(folder.File("game.ios"),
             Game(WithEvent(AudioGame_Text(sounds, {{0, start}, {40, unload},
                                                     {60, AudioGame_Show("progress", "audio_group_load_progress", {"1"})}}),
                            72, event)));
  // The 40 frames after the unload give a late failure time to show; AudioGame_Run itself checks
  // the exit status.
  const SAudioRun run = AudioGame_Run(folder, 80);
  for (const char* line : {"before 0\n", "refused -1\n", "load 1\n", "again 0\n", "broken 0\n", "zero 0\n",
                           "name music\n", "loaded audiogroup_load 1 1\n", "unload 1\n", "after 0\n", "progress 0\n",
                           "Format error loading audiogroup2.dat\n"})
    EXPECT_NE(run.out.find(line), std::string::npos) << line << run.out;
  // Sound between the load and the unload.
  EXPECT_GT(SoundRms(AudioGame_Frames(run.samples, 0, 10, 38)), 2000);
}

}  }  // namespace
