// Dialogs, high scores and notifications through the vantor binary: the
// asynchronous dialogs answered from an answers file reach the game as
// events 63, one at a time and in order; a blocking question holds the
// frame until its answer; the high-score table; local notifications kept
// across runs and delivered once due (event 71, newest first), listed and
// cancelled; a damaged notifications file set aside.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {


// Takes every byte of the string by its own length, so the carriage returns of the options file
// and the 0x89 byte of a damaged schedule are handed on as they stand.
void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// The line that starts with the label, less the label; "" when none.
std::string LineAfter(const std::string& out, const std::string& label) {
  // Only the start of a line counts and the first match wins. Callers pass the label with its
  // trailing space, so what comes back begins at the first value.
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with(label)) return line.substr(label.size());
  return "";
}

TEST(DialogsEndToEnd, AsynchronousDialogsAnswerInOrderWithTheirMaps) {
  CTempFolder folder;
  // One line for each of the eight dialogs that create opens below, in the same order: adding or
  // moving a dialog means changing this list too. The last login gives an empty user name with a
  // password, and the one before is cancelled.
  WriteText(folder.File("answers.txt"),
            "ok\nok\nyes\ntext 12abc\ntext letters\nlogin bob pa#ss\ncancel\nlogin \"\" secret\n");
  std::string create;
  for (const char* name : {"m1", "m2"}) create += Store(std::string("global.") + name, Call("show_message_async", {Str(name)}));
  create += Store("global.q", Call("show_question_async", {Str("sure?")}));
  // The default here is a number and the next dialog's is an empty string. Both are answered with
  // text, so neither default shows up in the expected lines.
  create += Store("global.t1", Call("get_string_async", {Str("count?"), Num(3)}));
  create += Store("global.t2", Call("get_integer_async", {Str("again?"), Str("")}));
  create += Store("global.l1", Call("get_login_async", {Str("u"), Str("p")}));
  create += Store("global.l2", Call("get_login_async", {Str("u"), Str("p")}));
  create += Store("global.l3", Call("get_login_async", {Str("u"), Str("p")}));
  // The ids are printed by the game and read back by the test, which therefore assumes nothing
  // about which numbers the dialogs get.
  create += Print({Str("ids"), Var("global.m1"), Var("global.m2"), Var("global.q"), Var("global.t1"), Var("global.t2"),
                   Var("global.l1"), Var("global.l2"), Var("global.l3")});
  // All six keys are asked for whatever the dialog was. A key that its answer does not set prints
  // as undefined, so the expected lines also check that no kind of dialog sets another kind's
  // keys.
  const std::string event = Print({Str("dialog"), Loaded("id"), Loaded("status"), Loaded("result"), Loaded("value"),
                                   Loaded("username"), Loaded("password")});
  const std::string game = "object asker\n  event create\n" + create + "  end\n  event other 63\n" + event +
                           "  end\nend\nroom r0\n  instance asker 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  // Eight answers have to arrive within four frames, so some frame must deliver more than one of
  // them.
  const SRunResult run = RunVantor(folder, {"--answers", folder.File("answers.txt"), "--save-dir", folder.File("save"),
                                            "--max-frames", "4", "--no-frame-limit", folder.File("game.ios")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The ids are filled from the front. A missing or short line leaves at least the last one empty,
  // so checking id[7] covers all eight before the expected lines are built from them.
  std::istringstream ids(LineAfter(run.out, "ids "));
  std::vector<std::string> id(8);
  for (std::string& one : id) ids >> one;
  ASSERT_FALSE(id[7].empty()) << run.out;
  // A text answer gives the whole text as result and its leading number as value: 12abc gives 12,
  // letters gives 0. An accepted login has status 4. A cancelled one has status 0 and two empty
  // strings, hence the two spaces that end its line, and a login with an empty name also has
  // status 0 but keeps its password.
  const std::vector<std::string> expected = {
      "dialog " + id[0] + " 0 undefined undefined undefined undefined",
      "dialog " + id[1] + " 0 undefined undefined undefined undefined",
      "dialog " + id[2] + " 1 1 1 undefined undefined",
      "dialog " + id[3] + " 1 12abc 12 undefined undefined",
      "dialog " + id[4] + " 1 letters 0 undefined undefined",
      "dialog " + id[5] + " 4 undefined undefined bob pa#ss",
      "dialog " + id[6] + " 0 undefined undefined  ",
      "dialog " + id[7] + " 0 undefined undefined  secret",
  };
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, expected, missing)) << "missing " << missing << " in\n" << run.out;
  // Each dialog's text was shown with the game's caption; nothing waits unanswered.
  EXPECT_NE(run.err.find("m2"), std::string::npos) << run.err;
}

TEST(DialogsEndToEnd, ABlockingQuestionHoldsTheFrameUntilItsAnswer) {
  CTempFolder folder;
  WriteText(folder.File("answers.txt"), "yes\ntext 41\n");
  // The counter goes up before it is printed, so the first step prints 1. It has to be set in
  // global_init, since this line reads it before anything else in the step writes it.
  std::string step = Store("global.n", Var("global.n") + "    push.i 1\n    add.i.v\n");
  step += Print({Str("step"), Var("global.n")});
  // Every step but the second jumps to the label out, so the three questions are asked once. The
  // label has to stay at the end of the step's code.
  step += Var("global.n") + "    push.i 2\n    cmp.i.v eq\n    bf out\n";
  step += Print({Str("answer"), Call("show_question", {Str("go on?")})});
  step += Print({Str("number"), Call("get_integer", {Str("how many?"), Num(1)})});
  // The two answers in the file are used up by now, so this question meets an empty list.
  step += Print({Str("unanswered"), Call("show_question", {Str("anyone?")})});
  step += "out:\n";
  const std::string game = "global_init\n" + Store("global.n", Num(0)) + "end\nobject asker\n  event step\n" + step +
                           "  end\nend\nroom r0\n  instance asker 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  const SRunResult run = RunVantor(folder, {"--answers", folder.File("answers.txt"), "--save-dir", folder.File("save"),
                                            "--max-frames", "3", "--no-frame-limit", folder.File("game.ios")});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  // The order is the point: all three answers belong between step 2 and step 3, which would fail
  // if a step ran on while a question was open. The number is 41 from the file, not the default 1.
  EXPECT_TRUE(HasLinesInOrder(run.out, {"step 1", "step 2", "answer 1", "number 41", "unanswered 0", "step 3"}, missing))
      << "missing " << missing << " in\n" << run.out;
  // With no answer left and no window the question is written out and answered no.
  EXPECT_NE(run.err.find("anyone? (no answer given: no)"), std::string::npos) << run.err;
}

TEST(DialogsEndToEnd, HighScoreTableFromScripts) {
  CTempFolder folder;
  std::string create = Drop(Call("highscore_clear"));
  // The score is set first because highscore_add_current is given no arguments. Its entry appears
  // under the name DEFAULT with these 70 points.
  create += Store("self.score", Num(70));
  create += Drop(Call("highscore_add_current"));
  create += Drop(Call("highscore_add", {Str("ann"), Num(90)}));
  create += Drop(Call("highscore_add", {Str("bob"), Num(50)}));
  // Places count from 1. The last two values look at different places: the name of the empty
  // fourth, and the value of the eleventh.
  create += Print({Str("table"), Call("highscore_name", {Num(1)}), Call("highscore_value", {Num(1)}),
                   Call("highscore_name", {Num(2)}), Call("highscore_value", {Num(2)}), Call("highscore_name", {Num(3)}),
                   Call("highscore_value", {Num(3)}), Call("highscore_name", {Num(4)}), Call("highscore_value", {Num(11)})});
  const std::string game = "object scorer\n  event create\n" + create + "  end\nend\nroom r0\n  instance scorer 0 0\nend\n";
  const SRunResult run = RunGame(folder, Game(game), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  // The scores went in as 70, 90, 50 and must read back as 90, 70, 50. An empty place has the name
  // <nobody>, and a place without a score gives 0.
  EXPECT_NE(run.out.find("table ann 90 DEFAULT 70 bob 50 <nobody> 0\n"), std::string::npos) << run.out;
}

TEST(DialogsEndToEnd, DrawHighscoreMatchesItsReference) {
  CTempFolder folder;
  std::string create = Drop(Call("highscore_clear"));
  create += Drop(Call("highscore_add", {Str("ann"), Num(9000)}));
  create += Drop(Call("highscore_add", {Str("bob"), Num(70)}));
  // The second table passes its corners with y going from 120 up to 20 and is only 40 wide, so the
  // reference image also records how a narrow box with reversed corners is drawn.
  const std::string draw = Drop(Call("draw_set_colour", {Num(0xFFFFFF)})) +
                           Drop(Call("draw_highscore", {Num(4), Num(0), Num(200), Num(105)})) +
                           Drop(Call("draw_highscore", {Num(210), Num(120), Num(250), Num(20)}));
  const std::string game = "window 256 128\nobject board\n  event create\n" + create + "  end\n  event draw\n" + draw +
                           "  end\nend\nroom r0 width 256 height 128 colour 0x000000\n  instance board 0 0\nend\n";
  WriteBytes(folder.File("game.ios"), Game(game));
  // The game's process inherits this variable. It is removed again before the first assertion, as
  // an assertion that fails leaves the test at once and would keep it set for the tests that
  // follow.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--max-frames", "2",
                                            "--no-frame-limit", "--screenshot", folder.File("shot.png"),
                                            folder.File("game.ios")});
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string reference = std::string(VANTOR_SOURCE_DIR) + "/tests/e2e/references/highscore_table.png";
  const char* update = std::getenv("VANTOR_UPDATE_REFERENCES");
  // Only the exact value 1 replaces the reference. The comparison below then sets the picture
  // against its own copy, so such a run says nothing about whether the drawing is right.
  if (update && std::string(update) == "1")
    std::filesystem::copy_file(folder.File("shot.png"), reference, std::filesystem::copy_options::overwrite_existing);
  std::string message;
  EXPECT_TRUE(Image_CompareFiles(folder.File("shot.png"), reference, 2, 4, message)) << message;
}

// Local notifications: scheduled in one run, listed, cancelled, delivered
// in a later run once due; the register answer; newest first.
const std::string kPushOptions = "[iOS]\r\nEnablePushNotification=1\r\n";

// One handler prints both kinds of event 71: the answer to registering, which carries an error and
// no data, and a local notification, which carries data and no error.
std::string PushGame(const std::string& create) {
  const std::string event = Print({Str("push"), Loaded("type"), Loaded("status"), Loaded("data"), Loaded("error")});
  return "object pusher\n  event create\n" + create + "  end\n  event other 71\n" + event +
         "  end\nend\nroom r0\n  instance pusher 0 0\nend\n";
}

// The options are written anew each time, while the save area stays with the folder. Two calls
// with the same folder are therefore two runs of one player, and the second finds what the first
// scheduled.
SRunResult RunPush(const CTempFolder& folder, const std::string& create, int frames = 3) {
  WriteText(folder.File("options.ini"), kPushOptions);
  return RunGame(folder, Game(PushGame(create)), {}, frames);
}

// The argument is in seconds and the result is a date, which counts in days: 2 adds 2/86400 of a
// day, 86400 adds one whole day, and a negative number gives a moment already past.
std::string InDays(double seconds) {
  return Call("date_current_datetime") + Num(seconds / 86400.0) + "    add.v.v\n";
}

TEST(DialogsEndToEnd, LocalNotificationsSurviveTheRunAndArriveWhenDue) {
  CTempFolder folder;
  std::string first;
  // Two seconds leave the three-frame run time to end before this falls due, which the check for
  // no delivery relies on, and are short enough for the pause before the second run to outlast.
  first += Print({Str("scheduled"), Call("push_local_notification", {InDays(2), Str("t"), Str("soon"), Str("d-soon")})});
  first += Drop(Call("push_local_notification", {InDays(86400), Str("t"), Str("later"), Str("d-later")}));
  first += Drop(Call("push_local_notification", {InDays(172800), Str("t"), Str("latest"), Str("d-latest")}));
  first += Store("global.m", Call("ds_map_create"));
  // Passing -1 instead of a map asks for the index alone. Asked before any call for the first, the
  // next one is index 0.
  first += Print({Str("next before first"), Call("push_get_next_local_notification", {Num(-1)})});
  // The lookups have to follow the call within the same print, because it is the call that fills
  // the map.
  first += Print({Str("first"), Call("push_get_first_local_notification", {Var("global.m")}),
                  Call("ds_map_find_value", {Var("global.m"), Str("message")}),
                  Call("ds_map_find_value", {Var("global.m"), Str("data")})});
  first += Print({Str("next"), Call("push_get_next_local_notification", {Var("global.m")}),
                  Call("ds_map_find_value", {Var("global.m"), Str("message")})});
  // Index 1 is "later", the entry the walk stands on, and 7 is past the end, so the results are 1
  // and 0. "latest" then moves from index 2 to 1, and the next call must return it there instead
  // of skipping it.
  first += Print({Str("cancel"), Call("push_cancel_local_notification", {Num(1)}),
                  Call("push_cancel_local_notification", {Num(7)})});
  first += Print({Str("after cancel"), Call("push_get_next_local_notification", {Var("global.m")}),
                  Call("ds_map_find_value", {Var("global.m"), Str("message")})});
  first += Print({Str("past end"), Call("push_get_next_local_notification", {Num(-1)})});
  SRunResult run = RunPush(folder, first);
  ASSERT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"Enabled push notifications", "scheduled 1", "Scheduled local notification in 86400 seconds",
                               "next before first 0", "first 0 soon d-soon", "next 1 later", "cancel 1 0",
                               "after cancel 1 latest", "past end -1",
                               "push register 0 undefined remote notifications are not supported on this platform"},
                              missing))
      << "missing " << missing << " in\n" << run.out;
  EXPECT_EQ(run.out.find("push local"), std::string::npos) << "nothing was due yet\n" << run.out;

  // A later run, once the first has fallen due: it arrives there; the other
  // stays scheduled; a second event in the same frame comes first.
  sleep(3);
  // The first notification is already overdue when create runs, yet both remaining ones are still
  // listed, as 0 and 1: delivery comes after the create event.
  std::string second = Print({Str("listed"), Call("push_get_first_local_notification", {Num(-1)}),
                              Call("push_get_next_local_notification", {Num(-1)})});
  // A date five seconds back is accepted and reported as due in 0 seconds. It arrives in this same
  // run.
  second += Drop(Call("push_local_notification", {InDays(-5), Str("t"), Str("now"), Str("d-now")}));
  run = RunPush(folder, second);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"listed 0 1", "Scheduled local notification in 0 seconds", "push local 1 d-now undefined",
                                        "push local 1 d-soon undefined"},
                              missing))
      << "missing " << missing << " in\n" << run.out;
  EXPECT_EQ(run.out.find("d-latest"), std::string::npos) << run.out;
  // A delivered notification has to leave the file, or the next run would deliver it again; the
  // one still waiting has to stay.
  const std::string file = ReadText(folder.File("save/local_notifications.txt"));
  EXPECT_NE(file.find("latest\td-latest"), std::string::npos) << file;
  EXPECT_EQ(file.find("d-soon"), std::string::npos) << file;
}

TEST(DialogsEndToEnd, PushNeedsTheSettingAndADamagedScheduleIsSetAside) {
  CTempFolder folder;
  // Without the setting nothing is scheduled.
  const std::string create = Print({Str("scheduled"), Call("push_local_notification", {InDays(5), Str("t"), Str("m"), Str("d")}),
                                    Call("push_get_first_local_notification", {Num(-1)})});
  // This run goes through RunGame directly, since RunPush would write the options file that turns
  // notifications on.
  SRunResult run = RunGame(folder, Game(PushGame(create)), {}, 2);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Push notifications have not been enabled\nscheduled 0 -1\n"), std::string::npos) << run.out;

  // The first case lacks the closing end line that the third has. The third is complete but holds
  // an escape, \q, that the reader must refuse. The second is not a schedule at all.
  const struct {
    const char* name;
    std::string bytes;
  } kDamaged[] = {
      {"cut short", "VNTF 1\nbadge 1\n1\tm\td\n"},
      {"foreign", "\x89PNG\r\n\x1a\n"},
      {"bad escape", "VNTF 1\nbadge 0\n1\tm\\q\td\nend\n"},
  };
  for (const auto& damaged : kDamaged) {
    // A folder of its own for each case keeps a file set aside by one from being taken for the
    // result of another.
    CTempFolder other;
    WriteText(other.File("save/local_notifications.txt"), damaged.bytes);
    run = RunPush(other, create);
    ASSERT_EQ(run.status, 0) << damaged.name << run.err;
    EXPECT_NE(run.err.find("is damaged: set aside"), std::string::npos) << damaged.name << run.err;
    // The same script that gave 0 and -1 without the setting now gives 1 and 0: the damaged file
    // does not stop new notifications from being scheduled.
    EXPECT_NE(run.out.find("scheduled 1 0\n"), std::string::npos) << damaged.name << run.out;
    // The old bytes are kept whole under the new name, not dropped or rewritten.
    EXPECT_EQ(ReadText(other.File("save/local_notifications.txt.damaged")), damaged.bytes) << damaged.name;
  }
}

// A local notification falls due its whole delay after it was scheduled,
// on the time the game runs on: under the stepped clock, 75.5 steps of
// 1/30 s after step 1, so in step 77 (not after 2 s, nor never).
TEST(DialogsEndToEnd, ALocalNotificationArrivesAfterItsWholeDelayOnTheGamesClock) {
  CTempFolder folder;
  WriteText(folder.File("options.ini"), kPushOptions);
  // The counter starts at 1 and the delay is 75.5 steps: at 76 only 75 steps have passed, at 77
  // there are 76. The half step keeps rounding from deciding the outcome. In days the delay is
  // 75.5 / (30 * 86400), which needs the room speed of 30 set below.
  const std::string create =
      Store("global.n", Num(1)) +
      Drop(Call("push_local_notification", {Call("date_current_datetime") + Num(75.5) + Num(30 * 86400) +
                                                     "    div.v.v\n    add.v.v\n",
                                                 Str("t"), Str("m"), Str("d-due")}));
  const std::string step = Store("global.n", Var("global.n") + Num(1) + "    add.v.v\n");
  const std::string event = Print({Str("push"), Loaded("type"), Loaded("data"), Str("in step"), Var("global.n")});
  WriteBytes(folder.File("game.ios"),
             Game("major 1\nobject pusher\n  event create\n" + create + "  end\n  event step\n" + step +
                  "  end\n  event other 71\n" + event + "  end\nend\nroom r0 speed 30\n  instance pusher 0 0\nend\n"));
  // Ninety frames run well past step 77, so a late arrival would still be printed, with its wrong
  // step number.
  const SRunResult run = RunVantor(
      folder, {"--save-dir", folder.File("save"), "--fake-clock", "--max-frames", "90", folder.File("game.ios")});
  ASSERT_EQ(run.status, 0) << run.err;
  // The delay is about 2.52 seconds and the message shows whole seconds only. Delivery must not
  // use that shortened number: 2 seconds are 60 steps, which would bring it at step 61.
  EXPECT_NE(run.out.find("Scheduled local notification in 2 seconds\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("push local d-due in step 77\n"), std::string::npos) << run.out << run.err;
}

}  }  // namespace
