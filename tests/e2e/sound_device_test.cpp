// The sound device as a user without a sound card meets it: standard error
// holds none of the sound libraries' own lines while OpenAL looks for a
// device, nor at the end, however the run ends (every device and context
// closed); the program's one line says that the game plays without sound
// output. ALSOFT_LOGLEVEL, set by the user, brings OpenAL's log back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// The squeak plays from the start; at the fifth step the game goes to a room
// whose creation code ends a -headless run.
std::string SqueakGame() {
  return "global_init\n    push.i 0\n    pop.v.i global.t\nend\n"
         "sound squeak image " + std::string(VANTOR_SOURCE_DIR) + "/examples/demo/sounds/squeak.wav\n"
         "object ctl\n  event create\n" + Drop(Call("audio_play_sound", {Num(0), Num(1), Num(0)})) + "  end\n"
         "  event step\n    push.v global.t\n    push.i 1\n    add.i.v\n    pop.v.v global.t\n"
         "    push.v global.t\n    push.i 5\n    cmp.i.v eq\n    bf done\n" + Drop(Call("room_goto", {Num(1)})) +
         "  done:\n  end\nend\n"
         "room r0\n  instance ctl 0 0\nend\n"
         "room r1\n  creation_code\n" + Drop(Call("show_debug_message", {Str("the end")})) + "  end\nend\n";
}

TEST(SoundDevice, StandardErrorHoldsNoneOfTheSoundLibrariesLines) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(SqueakGame()));
  struct SCase {
    const char* what;
    std::vector<std::string> runner;
    int frames;
  } const cases[] = {{"ended by --max-frames", {}, 3}, {"ended from inside by -headless", {"-headless"}, 100}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--max-frames", std::to_string(c.frames),
                                          "--no-frame-limit", folder.File("game.ios")};
    arguments.insert(arguments.end(), c.runner.begin(), c.runner.end());
    const SRunResult run = RunVantor(folder, arguments, 0, {{"ALSOFT_LOGLEVEL", ""}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("AL lib"), std::string::npos) << run.err;
    // Without a sound card OpenAL's log, asked for, shows where it looked.
    if (run.out.find("No sound device: the game plays without sound output\n") == std::string::npos) continue;
    const SRunResult logged = RunVantor(folder, arguments, 0, {{"ALSOFT_LOGLEVEL", "1"}});
    EXPECT_EQ(logged.status, 0) << logged.err;
    EXPECT_NE(logged.err.find("AL lib: (EE)"), std::string::npos) << logged.err;
    EXPECT_EQ(logged.err.find("device not closed"), std::string::npos) << logged.err;
  }
}

}  }  // namespace
