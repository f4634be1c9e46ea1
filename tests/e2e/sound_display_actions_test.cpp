// The sound, CD and display actions through the vantor program: the sound
// actions heard in the WAV output with either sound system, the CD and
// display actions with their answers and reports, and the snapshot file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"
#include "sound_game.h"
#include "table_rows.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Show(const std::string& expression) { return Drop(Call("show_debug_message", {expression})); }
std::string Do(const std::string& name, const std::vector<std::string>& args = {}) { return Drop(Call(name, args)); }
std::string N(double v) { return Num(v); }

// A looping 440 Hz tone started by action_sound at the first frame and
// stopped by action_end_sound at frame 30; action_if_sound asked at frames 10
// and 40.
std::string SoundActionGame(const CTempFolder& folder, bool legacy) {
  return std::string(legacy ? "option new_audio 0\n" : "") +
         "speed 60\n"
         "global_init\n    push.i 0\n    pop.v.i global.n\nend\n"
         "sound tone image " + folder.File("tone.wav") + "\n"
         "object ctl\n  event create\n" + Do("action_sound", {N(0), N(1)}) + "  end\n"
         "  event step\n" +
         SoundGame_AtFrame(10, Show(Call("action_if_sound", {N(0)}))) +
         SoundGame_AtFrame(30, Do("action_end_sound", {N(0)})) +
         SoundGame_AtFrame(40, Show(Call("action_if_sound", {N(0)}))) +
         "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n  end\nend\n"
         "room r speed 60\n  instance ctl 0 0\nend\n";
}

TEST(ActionMedia, SoundActionsAreHeardUntilStoppedWithEitherSoundSystem) {
  if (!ToolExists("sox")) GTEST_SKIP() << "sox is missing: run scripts/install-deps";
  for (const bool legacy : {true, false}) {
    SCOPED_TRACE(legacy ? "legacy sounds" : "audio engine");
    CTempFolder folder;
    ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 1, 1));
    WriteBytes(folder.File("game.ios"), Game(SoundActionGame(folder, legacy)));
    const std::string wav = folder.File("out.wav");
    const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "60",
                                              "--no-frame-limit", "--sound-wav", wav, folder.File("game.ios")});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, {"1", "0"}, missing)) << missing << "\n" << run.out;
    const std::vector<int16_t> left = SoundChannel(ReadWavSamples(wav), 0);
    ASSERT_EQ(left.size(), size_t(60 * 735));
    const std::vector<int16_t> playing(left.begin() + 735, left.begin() + 29 * 735);
    const std::vector<int16_t> stopped(left.begin() + 34 * 735, left.end());
    EXPECT_NEAR(SoundFrequency(playing, 44100), 440.0, 1.0);
    EXPECT_GT(SoundRms(playing), 3000);
    EXPECT_LT(SoundRms(stopped), 2.0);
  }
}

// A report ends a headless run, so each reporting case is a run of its own
// with the reporting call last; the cases that report nothing share one run.
std::string MediaGame(const CTempFolder& folder, const std::string& code) {
  return "option new_audio 0\nsprite square size 8 8\nbackground back size 8 8\n"
         "sound tone image " + folder.File("tone.wav") + "\n"
         "room r0 width 64 height 64\n  creation_code\n" + code + "  end\nend\n";
}

TEST(ActionMedia, CdDisplayAndResourceActionsAnswerAndReport) {
  struct SCase {
    const char* what;
    std::string code;
    std::vector<std::string> lines;
    const char* report;  // expected on standard error, or null for none
  };
  const SCase cases[] = {
      {"cd", Do("action_cd_play", {N(1), N(2)}) + Do("action_cd_pause") + Do("action_cd_resume") +
                 Do("action_cd_stop") + Show(Call("action_cd_present")) + Show(Call("action_cd_playing")),
       {"1", "0"}, nullptr},
      {"video and full screen", Do("action_show_video", {Str("intro.mp4"), N(1), N(0)}) +
                                    Do("action_fullscreen", {N(0)}) + Do("action_fullscreen", {N(1)}) + Show(N(7)),
       {"7"}, nullptr},
      {"cursor", Do("action_set_cursor", {N(0), N(0)}) + Show(Var("self.cursor_sprite")), {"0"}, nullptr},
      {"webpage", Do("action_webpage", {Str("https://example.org")}), {}, "Failed to open the webpage."},
      {"sprite missing", Do("action_replace_sprite", {N(5), Str("a.png"), N(1)}), {},
       "Trying to replace non-existing resource."},
      {"sprite file missing", Do("action_replace_sprite", {N(0), Str("a.png"), N(1)}), {}, "File does not exist."},
      {"background missing", Do("action_replace_background", {N(3), Str("b.png")}), {},
       "Trying to replace non-existing resource."},
      {"background file missing", Do("action_replace_background", {N(0), Str("b.png")}), {}, "File does not exist."},
      {"sound file missing", Do("action_replace_sound", {N(0), Str("c.wav")}), {}, "File does not exist."},
  };
  CTempFolder quiet;
  ASSERT_TRUE(MakeTone(quiet.File("tone.wav"), 440, 0.1));
  std::vector<const SCase*> quietCases;
  std::vector<STableRow> rows;
  for (const SCase& c : cases) {
    if (c.report) continue;
    std::string lines;
    for (const std::string& line : c.lines) lines += line + "\n";
    quietCases.push_back(&c);
    rows.push_back({c.what, lines});
  }
  ExpectRowsInOneRun(rows, [&](const std::vector<size_t>& which) {
    std::string code;
    for (size_t i : which) code += Show(Str(rows[i].name)) + quietCases[i]->code;
    SRunResult run = RunGame(quiet, Game(MediaGame(quiet, code)));
    // The runner's own lines (its banner, the sound set-up) come before the game's.
    const size_t first = run.out.find("\n" + rows[which.front()].name + "\n");
    if (first != std::string::npos) run.out.erase(0, first + 1);
    return run;
  });
  for (const SCase& c : cases) {
    if (!c.report) continue;
    SCOPED_TRACE(c.what);
    CTempFolder folder;
    ASSERT_TRUE(MakeTone(folder.File("tone.wav"), 440, 0.1));
    const SRunResult run = RunGame(folder, Game(MediaGame(folder, c.code)));
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out, c.lines, missing)) << missing << "\n" << run.out << run.err;
    EXPECT_NE(run.err.find(c.report), std::string::npos) << run.err;
  }
}

// action_snapshot writes the screen as a PNG file in the save area.
TEST(ActionMedia, SnapshotWritesTheScreen) {
  CTempFolder folder;
  const std::string text = "room r0 width 64 height 64\n  creation_code\n" + Do("action_snapshot", {Str("shot.png")}) +
                           "  end\nend\n";
  const SRunResult run = RunOffscreenGame(folder, text);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(FindFileUnder(folder.File("save"), "shot.png").empty()) << run.out << run.err;
}

}  }  // namespace
