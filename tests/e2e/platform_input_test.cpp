// The keyboard and mouse built-ins through the vantor binary: keys posted by
// scripts, the check rules, io_clear, the mouse checks, and a run recorded
// with -record played back with -playback giving the same steps.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs small generated games through the vantor binary and judges them by the lines they print.
// Event bodies are put together as assembler text, and each step or create event prints a labelled
// line of query results. RunKeys writes the key game and its input script to a temporary folder
// and runs it for 12 frames; Lines then picks out one label's lines, so that entry i of a result
// is step i + 1. The recording test runs the same game three times in one folder: with input, from
// the recording, and with neither. The gamepad test builds its own game and searches the whole
// output instead.
std::string Ev(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }
// Prints the label and the values, separated by blanks.
std::string SayValues(const std::string& label, const std::vector<std::string>& values) {
  std::string code = Str(label);
  // Each value brings its own leading blank, so label k with 0 and 1 prints "k 0 1", and an empty
  // text still leaves the blank after the label.
  for (const std::string& v : values) code += Str(" ") + "    add.v.v\n" + Call("string", {v}) + "    add.v.v\n";
  // The call leaves a result on the stack, which popz.v takes off so the event's code ends
  // balanced.
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}
std::string Check(const std::string& name, double code) { return Call(name, {Num(code)}); }

// Key 38 posts key 21 down, 39 clears the input, 40 posts key 21 up; each
// step prints the checks of key 37 (what 21 stands for) and of the mouse.
const std::string kGame =
    "object k\n" + Ev("keypress 38", Drop(Check("keyboard_key_press", 21))) +
    Ev("keypress 39", Drop(Call("io_clear"))) + Ev("keypress 40", Drop(Check("keyboard_key_release", 21))) +
    Ev("step", SayValues("k", {Check("keyboard_check", 37), Check("keyboard_check_pressed", 37),
                               Check("keyboard_check_released", 37), Check("keyboard_check", 1),
                               Check("keyboard_check", 0), Check("keyboard_check", 300),
                               Check("keyboard_check", -5)}) +
                   SayValues("m", {Check("mouse_check_button", 0), Check("mouse_check_button", -1),
                                   Check("mouse_check_button", 1), Check("mouse_check_button_pressed", 1)})) +
    "end\nroom r0\n  instance k 0 0\nend\n";
// A frame line sets when the lines after it apply. The expected rows in the tests depend on these
// frame numbers, so both must change together.
const std::string kInput =
    "frame 2\nkey tap 38\nframe 5\nkey tap 39\nframe 7\nkey tap 40\nframe 9\nbutton down 1\nframe 11\nbutton up 1\n";

std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  // rfind from position 0 matches only at the start of the line. The callers' prefixes end in a
  // blank, so "m " does not pick up a line starting with "map".
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

SRunResult RunKeys(const CTempFolder& folder, const std::vector<std::string>& options, bool withInput) {
  WriteBytes(folder.File("game.ios"), Game(kGame));
  // The temporary stream closes at the end of this statement, so the script is on disk before the
  // binary starts.
  std::ofstream(folder.File("input.txt")) << kInput;
  std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--fake-clock"};
  if (withInput) arguments.insert(arguments.end(), {"--input", folder.File("input.txt")});
  // The frame limit fixes the number of printed steps: the expected lists, the recording's size
  // and the line count below all rely on 12.
  arguments.insert(arguments.end(), {"--max-frames", "12", folder.File("game.ios")});
  arguments.insert(arguments.end(), options.begin(), options.end());
  return RunVantor(folder, arguments);
}

TEST(KeyboardMouseBuiltins, PostedKeysChecksAndClearsStepByStep) {
  CTempFolder folder;
  SRunResult run = RunKeys(folder, {}, true);
  ASSERT_EQ(run.status, 0) << run.err;
  // Columns: key 37 held, pressed, released, then checks of 1, 0, 300 and -5. In these rows code 1
  // answers 1 just while 37 is held, code 0 is its opposite, and 300 and -5 give 0. A key posted
  // in a keypress event shows one step later: 38 is tapped in frame 2, and 37 reads pressed in
  // step 3.
  const std::vector<std::string> keys = {
      "k 0 0 0 0 1 0 0",  // 1
      "k 0 0 0 0 1 0 0",  // 2: key 38 tapped (pressed, never held); 21 posted
      "k 1 1 0 1 0 0 0",  // 3: 37 pressed and held
      "k 1 0 0 1 0 0 0",  // 4
      "k 0 0 0 0 1 0 0",  // 5: io_clear in the keyboard phase
      "k 1 0 0 1 0 0 0",  // 6: held again
      "k 1 0 0 1 0 0 0",  // 7: the release is posted
      "k 0 0 1 0 1 0 0",  // 8: released
      "k 0 0 0 0 1 0 0", "k 0 0 0 0 1 0 0", "k 0 0 0 0 1 0 0", "k 0 0 0 0 1 0 0",
  };
  EXPECT_EQ(Lines(run.out, "k "), keys);
  // Columns: buttons 0, -1 and 1 held, then button 1 pressed. The button goes down in frame 9, so
  // row 9 is "0 1 1 1", row 10 loses only the pressed flag, and row 11 is idle again.
  const std::vector<std::string> mouse = {
      "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0", "m 1 0 0 0",
      "m 0 1 1 1", "m 0 1 1 0", "m 1 0 0 0", "m 1 0 0 0",
  };
  EXPECT_EQ(Lines(run.out, "m "), mouse);
}

TEST(InputRecording, APlayedBackRunRepeatsTheRecordedSteps) {
  CTempFolder folder;
  const std::string file = folder.File("steps.rec");
  SRunResult recorded = RunKeys(folder, {"-record", file}, true);
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // Opened at its end, the stream's position is the file's size: 12 frames of 3034 bytes, 36408 in
  // all. A file that failed to open gives -1 and fails here too.
  EXPECT_EQ(int64_t(in.tellg()), 12 * 3034);
  // No input script is passed, so the keys and buttons can come only from the recording.
  SRunResult played = RunKeys(folder, {"-playback", file}, false);
  ASSERT_EQ(played.status, 0) << played.err;
  EXPECT_EQ(Lines(played.out, "k "), Lines(recorded.out, "k "));
  EXPECT_EQ(Lines(played.out, "m "), Lines(recorded.out, "m "));
  // Two empty lists would also compare equal above; this makes sure that the steps were really
  // printed.
  EXPECT_EQ(Lines(played.out, "k ").size(), 12u);
  // Without the file the run reads nothing.
  SRunResult plain = RunKeys(folder, {}, false);
  // Shows that the input changes the output, without which the equal runs above would prove
  // nothing about playback.
  EXPECT_NE(Lines(plain.out, "k "), Lines(recorded.out, "k "));
}


std::string Gp(const std::string& name, const std::vector<std::string>& args) { return Call(name, args); }

// Index 9 lies past the device count of 5 and must still get plain answers: not connected, and an
// empty description.
TEST(GamepadBuiltins, PadZeroIsDiscoveredAndThePadsAnswerTheirQueries) {
  const std::string game =
      "object p\n" +
      Ev("other 75", SayValues("async", {Call("ds_map_find_value", {"    push.v self.async_load\n", Str("event_type")}),
                                          Call("ds_map_find_value", {"    push.v self.async_load\n", Str("pad_index")})})) +
      Ev("create",
         SayValues("pads", {Gp("gamepad_is_supported", {}), Gp("gamepad_get_device_count", {}),
                            Gp("gamepad_is_connected", {Num(0)}), Gp("gamepad_is_connected", {Num(1)}),
                            Gp("gamepad_is_connected", {Num(9)}), Gp("gamepad_button_count", {Num(0)}),
                            Gp("gamepad_axis_count", {Num(0)}), Gp("gamepad_button_count", {Num(2)}),
                            Gp("gamepad_axis_value", {Num(0), Num(0x8012)}),
                            Gp("gamepad_get_button_threshold", {Num(0)})}) +
             Drop(Gp("gamepad_set_axis_deadzone", {Num(0), Num(0.25)})) +
             SayValues("deadzone", {Gp("gamepad_get_axis_deadzone", {Num(0)})}) +
             SayValues("description", {Gp("gamepad_get_description", {Num(9)})}) +
             Drop(Gp("gamepad_add_hardware_mapping_from_string", {Str("id,pad,platform:Linux,a:b0,dpup:h0.1,leftx:a1")})) +
             Drop(Gp("gamepad_add_hardware_mapping_from_string", {Str("one comma,only")})) +
             Call("gamepad_get_hardware_mappings", {}) + "    call.i show_debug_message 1\n    popz.v\n" +
             Drop(Call("keyboard_set_map", {Num(65), Num(66)})) +
             SayValues("map", {Check("keyboard_get_map", 65), Check("keyboard_get_map", 66), Check("keyboard_get_map", 999)})) +
      Ev("end_step", Drop(Gp("gamepad_set_axis_deadzone", {Num(0), Num(2)}))) +
      "end\nroom r0\n  instance p 0 0\nend\n";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(game));
  // A mapping file in the bundle is read at start.
  std::ofstream(folder.File("gamecontrollerdb.txt")) << "# pads\nfile,pad,b:b1\n";
  SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3", folder.File("game.ios")});
  // The dead zone out of range at the end of the first step is an error (which ends a run without a window).
  EXPECT_NE(run.out.find("pads 1 5 1 0 0 8 2 0 0 0.50\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("deadzone 0.25\n"), std::string::npos) << run.out;
  EXPECT_NE((run.out + run.err).find("Axis dead zone is outside the accepted range"), std::string::npos)
      << run.out << run.err;
  EXPECT_NE(run.out.find("description \n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Unable to parse mapping string - one comma,only\n"), std::string::npos) << run.out;
  // One search text spans both lines, so it also checks their order and that the rejected string
  // is not between them. The platform name comes back in lower case, a missing platform is filled
  // in, and a closing comma is added.
  EXPECT_NE(run.out.find("id,pad,platform:linux,a:b0,dpup:h0.1,leftx:a1,\nfile,pad,platform:Windows,b:b1,\n"),
            std::string::npos)
      << run.out;
  // Only 65 was mapped, to 66; 66 and the out-of-range 999 come back as themselves.
  EXPECT_NE(run.out.find("map 66 66 999\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("async gamepad discovered 0\n"), std::string::npos) << run.out;
}

}  }  // namespace
