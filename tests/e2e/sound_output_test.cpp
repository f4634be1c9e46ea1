/*
 * Builds a small two-sound game as assembly text and runs it through the vantor program. One test
 * has the sound written to a WAV file twice and checks the samples; the other reads the console of
 * runs with the default device, with -noaudio and with a game that has no sounds. Both need sox to
 * make the tone files and are skipped without it.
 */
#include <gtest/gtest.h>

#include "run_vantor.h"
#include "sound_game.h"

namespace { namespace VANTOR_UNITY_ID {

// Text that starts with a digit or a minus is pushed as an integer and converted to a variable
// value; other text, such as global.voice, is pushed as a variable's name.
std::string PushArgument(const std::string& a) {
  if (!a.empty() && (isdigit(static_cast<unsigned char>(a[0])) || a[0] == '-'))
    return "    push.i " + a + "\n    conv.i.v\n";
  return "    push.v " + a + "\n";
}
// Pushes the arguments last to first, so the first ends on top of the stack: {"1", "2", "1"}
// pushes 1, 2, 1 and then calls with a count of 3. The result stays on the stack, and the caller
// must pop it.
std::string CallKeep(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += PushArgument(*a);
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n";
}
std::string Call(const std::string& name, const std::vector<std::string>& args) {
  return CallKeep(name, args) + "    popz.v\n";
}

// At 60 frames a second: a 440 Hz tone from the first frame, stopped at
// frame 30; from frame 30 a 660 Hz Ogg "music" loop at half gain.
std::string SoundGame(const CTempFolder& folder) {
  return "speed 60\n"
         "global_init\n    push.i 0\n    pop.v.i global.n\nend\n"
         "sound tone image " + folder.File("tone.wav") + "\n"
         "sound music kind 103 volume 0.5 image " + folder.File("music.ogg") + "\n"
         "object ctl\n  event create\n" +
         CallKeep("audio_play_sound", {"0", "1", "1"}) + "    pop.v.v global.voice\n  end\n"
         "  event step\n" +
         SoundGame_AtFrame(30, Call("audio_stop_sound", {"global.voice"}) + Call("audio_play_sound", {"1", "2", "1"})) +
         "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n  end\nend\n"
         "room r speed 60\n  instance ctl 0 0\nend\n";
}

TEST(SoundOutput, WavOutputHoldsTheGamesSoundsAndRunsRepeatExactly) {
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1, 1));
  ASSERT_TRUE(MakeTone(folder.File("music.ogg"), 660, 1, 1));
  WriteBytes(folder.File("game.ios"), Game(SoundGame(folder)));
  const std::vector<std::vector<int16_t>> outputs = SoundGame_RunTwice(folder);
  // Compares every sample, so a single differing one fails the test.
  EXPECT_EQ(outputs[0], outputs[1]);
  // The tolerance lets the tune's level lie between 0.45 and 0.55 of the tone's.
  SoundGame_ExpectToneThenTune(outputs[0], 0.05);
}

TEST(SoundOutput, NoDeviceAndNoAudio) {
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1, 1));
  ASSERT_TRUE(MakeTone(folder.File("music.ogg"), 660, 1, 1));
  const std::vector<uint8_t> game = Game(SoundGame(folder));
  // The machine's own device, or else the loopback device with one line; the game plays on.
  SRunResult played = RunGame(folder, game, {}, 40);
  EXPECT_EQ(played.status, 0) << played.err;
  const size_t line = played.out.find("No sound device: the game plays without sound output");
  if (line != std::string::npos) {
    // Searching from one past the first match finds only a repeat of the line.
    EXPECT_EQ(played.out.find("No sound device", line + 1), std::string::npos);
  }
  // -noaudio: no device, no line, the game still runs.
  SRunResult silent = RunGame(folder, game, {"-noaudio"}, 40);
  EXPECT_EQ(silent.status, 0) << silent.err;
  EXPECT_EQ(silent.out.find("No sound device"), std::string::npos);
  // A game without sounds never opens the device, nor loads the sound libraries.
  WriteBytes(folder.File("empty.ios"), Game("room r\nend\n"));
  // LD_DEBUG=libs makes the dynamic loader log its library searches to standard error, so a
  // library's name missing there shows that it was not looked for.
  SRunResult empty = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3", "--no-frame-limit",
                                        folder.File("empty.ios")},
                               0, {{"LD_DEBUG", "libs"}});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err.find("libopenal"), std::string::npos);
  EXPECT_EQ(empty.err.find("libmpg123"), std::string::npos);
  EXPECT_EQ(empty.out.find("No sound device"), std::string::npos);
}

}  }  // namespace
