#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "run_vantor.h"
#include "sound_game.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Call(const std::string& name, const std::vector<std::string>& args) {
  std::string code;
  for (auto a = args.rbegin(); a != args.rend(); ++a) code += "    push.d " + *a + "\n    conv.d.v\n";
  return code + "    call.i " + name + " " + std::to_string(args.size()) + "\n    popz.v\n";
}

// A game of the legacy sounds at 60 frames a second: a 440 Hz effect from
// the first frame, stopped at frame 30; from frame 30 the 660 Hz MP3 music
// beside the game file, looping at half volume.
std::string LegacyGame(const CTempFolder& folder) {
  return "option new_audio 0\n"
         "speed 60\n"
         "global_init\n    push.i 0\n    pop.v.i global.n\nend\n"
         "sound tone image " + folder.File("tone.wav") + "\n"
         "sound music kind 1 extension .mp3 file Music.mp3\n"
         "object ctl\n  event create\n" + Call("sound_play", {"0"}) + "  end\n"
         "  event step\n" +
         SoundGame_AtFrame(30, Call("sound_stop", {"0"}) + Call("sound_loop", {"1"}) + Call("sound_volume", {"1", "0.5"})) +
         "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n  end\nend\n"
         "room r speed 60\n  instance ctl 0 0\nend\n";
}

TEST(LegacySoundOutput, EffectAndMusicReachTheWavOutputAndRunsRepeatExactly) {
  if (!ToolExists("sox") || !ToolExists("lame")) GTEST_SKIP() << "sox or lame is missing: run scripts/install-deps";
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1, 1));
  ASSERT_TRUE(MakeTone(folder.File("music.wav"), 660, 1, 1));
  ASSERT_EQ(std::system(("lame --quiet '" + folder.File("music.wav") + "' '" + folder.File("music.mp3") + "'").c_str()),
            0);
  WriteBytes(folder.File("game.ios"), Game(LegacyGame(folder)));
  std::vector<std::string> consoles;
  const std::vector<std::vector<int16_t>> outputs = SoundGame_RunTwice(folder, &consoles);
  for (const std::string& console : consoles)
    EXPECT_EQ(console.find("Sound does not exist"), std::string::npos) << console;
  EXPECT_EQ(outputs[0], outputs[1]);
  SoundGame_ExpectToneThenTune(outputs[0], 0.06);
}

TEST(LegacySoundOutput, TheAudioEngineGameIgnoresTheLegacyFunctions) {
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
  CTempFolder folder;
  ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1, 1));
  // The same calls in a game that chose the audio engine: its sound table is
  // the engine's, so the legacy functions play nothing and raise nothing.
  std::string text = LegacyGame(folder);
  text.replace(0, std::string("option new_audio 0\n").size(), "option new_audio 1\n");
  WriteBytes(folder.File("game.ios"), Game(text));
  const std::string wav = folder.File("out.wav");
  SRunResult result = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "40", "--no-frame-limit",
                                         "--sound-wav", wav, folder.File("game.ios")});
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find("Sound does not exist"), std::string::npos) << result.err;
  EXPECT_LT(SoundRms(SoundChannel(ReadWavSamples(wav), 0)), 2.0);
}

}  }  // namespace
