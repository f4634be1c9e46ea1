// Scripted input through the vantor binary: key, button and wheel events in
// the step's order, touch gestures with their event maps, the gesture
// settings, and the profiler's report under the stepped clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Say(const std::string& text) { return Str(text) + "    call.i show_debug_message 1\n    popz.v\n"; }
// Prints the label and the values of the keys of event_data, separated by blanks.
std::string SayData(const std::string& label, const std::vector<std::string>& keys) {
  std::string code = Str(label);
  for (const std::string& key : keys)
    code += Str(" ") + "    add.v.v\n" + Str(key) + "    push.v self.event_data\n" +
            "    call.i ds_map_find_value 2\n    call.i string 1\n    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}
std::string Ev(const std::string& name, const std::string& body) { return "  event " + name + "\n" + body + "  end\n"; }

// An object whose begin step prints "--", so the output splits into steps.
const std::string kTick = "object tick\n" + Ev("begin_step", Say("--")) + "end\n";

// Runs the game for frames steps with the input script and the stepped clock
// (the frames keep their pace, so each lasts 1/speed of a second).
SRunResult RunInput(const CTempFolder& folder, const std::string& game, const std::string& input, int frames,
                    const std::vector<std::string>& runnerOptions = {}) {
  WriteBytes(folder.File("game.ios"), Game(game));
  std::ofstream(folder.File("input.txt")) << input;
  std::vector<std::string> arguments = {"--save-dir", folder.File("save"), "--fake-clock", "--input",
                                        folder.File("input.txt"), "--max-frames", std::to_string(frames),
                                        folder.File("game.ios")};
  arguments.insert(arguments.end(), runnerOptions.begin(), runnerOptions.end());
  return RunVantor(folder, arguments);
}

// The lines printed in each step, joined by commas (step 1 first).
std::vector<std::string> Steps(const std::string& out) {
  std::vector<std::string> steps;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "--") {
      steps.emplace_back();
    } else if (!steps.empty()) {
      steps.back() += (steps.back().empty() ? "" : ",") + line;
    }
  }
  return steps;
}

// Code that leaves one value on the stack, and a line of such values.
std::string Global(const std::string& name) { return "    push.v global." + name + "\n"; }
std::string SayValues(const std::string& label, const std::vector<std::string>& values) {
  std::string code = Str(label);
  for (const std::string& v : values) code += Str(" ") + "    add.v.v\n" + Call("string", {v}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}

TEST(InputEvents, KeysFireHeldPressedReleasedAndTheNoKeyAndAnyKeyEvents) {
  const std::string object =
      "object k\n" + Ev("keyboard 65", Say("A held")) + Ev("keypress 65", Say("A pressed")) +
      Ev("keyrelease 65", Say("A released")) + Ev("keyboard 66", Say("B held")) + Ev("keypress 66", Say("B pressed")) +
      Ev("keyrelease 66", Say("B released")) + Ev("keyboard 200", Say("key 200")) + Ev("keyboard 0", Say("no key")) +
      Ev("keyboard 1", Say("any key")) + Ev("keypress 0", Say("no press")) + Ev("keypress 1", Say("any press")) +
      Ev("keyrelease 0", Say("no release")) + Ev("keyrelease 1", Say("any release")) + "end\n";
  const std::string input =
      "frame 2\nkey down 65\nframe 4\nkey up 65\nframe 5\nkey tap 66   # down and up in one step\n"
      "frame 6\nkey down 200\nframe 7\nkey up 200\n";
  const std::vector<std::string> expected = {
      "no key,no press,no release",
      "A held,A pressed,any key,any press,no release",
      "A held,any key,no press,no release",
      "A released,no key,no press,any release",
      "B held,B pressed,B released,any key,any press,any release",
      "any key,any press,no release",
      "no key,no press,any release",
  };
  for (const char* header : {"major 1\n", "major 2\n", "format 14\nmajor 1\n"}) {
    SCOPED_TRACE(header);
    CTempFolder folder;
    SRunResult run = RunInput(folder, header + kTick + object + "room r0\n  instance tick 0 0\n  instance k 0 0\nend\n",
                              input, 7);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Steps(run.out), expected);
  }
}

TEST(InputEvents, MouseButtonsWheelsEnterAndLeaveInEachContentOrder) {
  const std::string object =
      "object m sprite 0\n" + Ev("mouse 0", Say("left held")) + Ev("mouse 1", Say("right held")) +
      Ev("mouse 3", Say("no button")) + Ev("mouse 4", Say("left pressed")) + Ev("mouse 7", Say("left released")) +
      Ev("mouse 10", Say("enter")) + Ev("mouse 11", Say("leave")) + Ev("mouse 12", Say("global press")) +
      Ev("mouse 13", Say("global release")) + Ev("mouse 50", Say("global left held")) +
      Ev("mouse 53", Say("global left pressed")) + Ev("mouse 54", Say("global right pressed")) +
      Ev("mouse 56", Say("global left released")) + Ev("mouse 57", Say("global right released")) +
      Ev("mouse 60", Say("wheel up")) + Ev("mouse 61", Say("wheel down")) + "end\n";
  const std::string game = kTick + "sprite box size 64 64\n" + object +
                           "room r0\n  instance tick 0 0\n  instance m 100 100\nend\n";
  const std::string input =
      "frame 2\nmove 0 120 120\nframe 3\nbutton down 1\nframe 5\nbutton up 1\n"
      "frame 6\nbutton click 1\nbutton click 2\nframe 7\nmove 0 10 10\nwheel up\nframe 8\nwheel down 0\n"
      "button down 1 3   # another device: not the mouse\n";
  const std::string held3 = "left held,global left held", pressed3 = "left pressed,global press,global left pressed";
  const std::string held6 = "left held,global left held,right held";
  const std::string pressed6 = "left pressed,global press,global left pressed,global press,global right pressed";
  const std::string released6 =
      "left released,global release,global left released,global release,global right released";
  for (int major : {1, 2}) {
    SCOPED_TRACE(major);
    const bool v2 = major == 2;
    CTempFolder folder;
    SRunResult run = RunInput(folder, "major " + std::to_string(major) + "\n" + game, input, 8);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> expected = {
        "",
        "no button,enter",
        v2 ? pressed3 + "," + held3 : held3 + "," + pressed3,
        held3,
        "no button,left released,global release,global left released",
        (v2 ? pressed6 + "," + held6 : held6 + "," + pressed6) + "," + released6,
        "leave,wheel up",
        "wheel down",
    };
    EXPECT_EQ(Steps(run.out), expected);
  }
}

TEST(InputEvents, TheMouseIsMappedIntoTheRoomThroughTheViews) {
  auto set = [](const std::string& variable, int value, bool array) {
    return "    push.i " + std::to_string(value) + "\n" + (array ? "    push.i 0\n" : "") + "    pop.v.i self." +
           variable + (array ? "[]\n" : "\n");
  };
  // View 0 shows (1000, 500)-(1320, 740) of the room in the whole 640 x 480 window.
  const std::string views = set("view_enabled", 1, false) + set("view_visible", 1, true) +
                            set("view_xview", 1000, true) + set("view_yview", 500, true) +
                            set("view_wview", 320, true) + set("view_hview", 240, true) +
                            set("view_wport", 640, true) + set("view_hport", 480, true);
  const std::string game = "major 1\n" + kTick + "sprite box size 64 64\n" + "object m sprite 0\n" +
                           Ev("create", views) + Ev("mouse 4", Say("pressed m")) +
                           Ev("step", SayValues("mouse", {"    push.v self.mouse_x\n", "    push.v self.mouse_y\n"})) +
                           "end\nroom r0 width 2000 height 2000\n  instance tick 0 0\n  instance m 1040 520\nend\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, game, "frame 2\nmove 0 100 60\nbutton down 1\n", 2);
  EXPECT_EQ(run.status, 0) << run.err;
  // The first step runs before the room's first view update: no port maps
  // yet, so (0, 0) scales with the room to the window.
  const std::vector<std::string> expected = {"mouse 0 0", "pressed m,mouse 1050 530"};
  EXPECT_EQ(Steps(run.out), expected);
}

TEST(InputEvents, TheMouseIsMappedThroughScaledPortsAndCamerasOffscreen) {
  // One view shows (100, 100, 160, 120) of the room in the port (0, 0, 320,
  // 240): the only port, so it is scaled by 2 to fill the 640 x 480
  // application surface; with version-2 content through a camera of that
  // rectangle. The window's centre is the view's centre, (180, 160).
  auto set = [](const std::string& variable, int value) {
    return "    push.i " + std::to_string(value) + "\n    push.i 0\n    pop.v.i self." + variable + "[]\n";
  };
  for (int major : {1, 2}) {
    SCOPED_TRACE(major);
    std::string views = "    push.i 1\n    pop.v.i self.view_enabled\n" + set("view_visible", 1) +
                        set("view_xview", 100) + set("view_yview", 100) + set("view_wview", 160) +
                        set("view_hview", 120) + set("view_wport", 320) + set("view_hport", 240);
    if (major == 2)
      views += Call("camera_create_view", {Num(100), Num(100), Num(160), Num(120)}) +
               "    push.i 0\n    pop.v.v self.view_camera[]\n";
    const std::string game =
        "major " + std::to_string(major) + "\nwindow 640 480\n" + kTick + "object m\n" + Ev("create", views) +
        Ev("step", SayValues("mouse", {"    push.v self.mouse_x\n", "    push.v self.mouse_y\n"})) +
        "end\nroom r0 width 640 height 480\n  instance tick 0 0\n  instance m 0 0\nend\n";
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(game));
    std::ofstream(folder.File("input.txt")) << "frame 2\nmove 0 320 240\n";
    setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
    const SRunResult run = RunVantor(folder, {"--offscreen", "--save-dir", folder.File("save"), "--fake-clock", "--input",
                                              folder.File("input.txt"), "--max-frames", "2", folder.File("game.ios")});
    unsetenv("MESA_GLES_VERSION_OVERRIDE");
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> mice;
    for (const std::string& step : Steps(run.out)) {
      const size_t at = step.find("mouse ");
      mice.push_back(at == std::string::npos ? step : step.substr(at, step.find(',', at) - at));
    }
    ASSERT_EQ(mice.size(), 2u) << run.out;
    EXPECT_EQ(mice[0], "mouse 0 0");
    // Through the camera the centre is truncated from a single-precision
    // product, which may fall just short of the whole pixel.
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(mice[1].c_str(), "mouse %d %d", &x, &y), 2) << mice[1];
    EXPECT_NEAR(x, 180, major == 2 ? 1 : 0);
    EXPECT_NEAR(y, 160, major == 2 ? 1 : 0);
  }
}

TEST(InputEvents, AnInstanceMadeJustBeforeTheHoverUpdateEntersAStepLater) {
  // The global left release (the pass before enter and leave) makes an
  // instance under the mouse; a type with only a leave event never leaves.
  const std::string game =
      "major 1\n" + kTick + "sprite box size 64 64\n" + "object m sprite 0\n" + Ev("mouse 10", Say("enter")) +
      "end\n" + "object lonely sprite 0\n" + Ev("mouse 11", Say("leave")) + "end\n" + "object spawner\n" +
      Ev("mouse 56", Say("spawn") + "    push.i 1\n    conv.i.v\n    push.i 100\n    conv.i.v\n"
                                    "    push.i 100\n    conv.i.v\n    call.i instance_create 3\n    popz.v\n") +
      "end\nroom r0\n  instance tick 0 0\n  instance spawner 0 0\n  instance lonely 400 400\nend\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, game, "frame 2\nmove 0 120 120\nframe 3\nbutton click 1\n", 5);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {"", "", "spawn", "enter", ""};
  EXPECT_EQ(Steps(run.out), expected);
}

// A tap target at (80, 80)-(143, 143) with the tap and double-tap events and
// their global forms on a second object. The device's own double tap (a
// second touch soon after the first is the right button) is switched off:
// the gestures follow the left button.
// The tapped instance is hidden: gestures reach it all the same, and nothing
// is drawn (the device never opens).
const std::string kTapGame =
    kTick + "sprite box size 64 64\n" + "object t sprite 0 visible 0\n" +
    Ev("gesture 0", SayData("tap", {"tapcount", "posX", "posY", "touch"})) +
    Ev("gesture 1", SayData("double tap", {"posX", "posY"})) + "end\n" + "object g\n" +
    Ev("create", Call("device_mouse_dbclick_enable", {"    push.i 0\n    conv.i.v\n"}) + "    popz.v\n") +
    Ev("gesture 64", SayData("global tap", {"tapcount", "posX", "posY"})) + Ev("gesture 65", Say("global double tap")) + "end\n" +
    "room r0\n  instance tick 0 0\n  instance t 80 80\n  instance g 0 0\nend\n";

TEST(Gestures, TapsDoubleTapsAndTripleTapsInCountingMode) {
  // Steps last 1/60 s: the second and third touches come within the double-tap time.
  const std::string input =
      "frame 2\ntouch 0 100 110\nframe 3\nlift 0\nframe 5\ntouch 0 102 111\nframe 6\nlift 0\n"
      "frame 8\ntouch 0 101 110\nframe 9\nlift 0\n"
      "frame 30\ntouch 0 300 300\nframe 31\nlift 0   # later and elsewhere: a new single tap\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, "major 2\n" + kTapGame, input, 32);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> steps = Steps(run.out);
  ASSERT_EQ(steps.size(), 32u);
  EXPECT_EQ(steps[2], "tap 1 100 110 0,global tap 1 100 110");
  EXPECT_EQ(steps[5], "tap 2 102 111 0,global tap 2 102 111,double tap 102 111,global double tap");
  EXPECT_EQ(steps[8], "tap 3 101 110 0,global tap 3 101 110");
  EXPECT_EQ(steps[30], "global tap 1 300 300");
  for (size_t k : {0, 1, 3, 4, 6, 7, 9, 29, 31}) EXPECT_EQ(steps[k], "") << "step " << k + 1;
}

TEST(Gestures, NonCountingModeWaitsForTheDoubleTapTime) {
  const std::string setup = "global_init\n    push.d 0.4\n    conv.d.v\n    call.i gesture_tap_count 1\n"
                            "    popz.v\nend\n";
  const std::string input =
      "frame 2\ntouch 0 100 110\nframe 3\nlift 0\n"
      "frame 20\ntouch 0 100 110\nframe 21\nlift 0\nframe 23\ntouch 0 101 110\nframe 24\nlift 0\n"
      "frame 40\ntouch 0 100 100\nframe 41\nlift 0\nframe 42\ntouch 0 200 200\nframe 43\nlift 0\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, "major 2\n" + setup + kTapGame, input, 60);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> steps = Steps(run.out);
  std::vector<std::string> events;
  for (size_t k = 0; k < steps.size(); ++k)
    if (!steps[k].empty()) events.push_back(std::to_string(k + 1) + ": " + steps[k]);
  // A lone tap once the double-tap time (0.1 s, 6 steps) has run out; a
  // double tap in place of two taps; a second touch too far away posts the
  // waiting tap at once, at the new touch, with the new touch's targets.
  const std::vector<std::string> expected = {
      "9: tap 1 100 110 0,global tap 1 100 110",
      "24: double tap 101 110,global double tap",
      "42: global tap 1 200 200",
      "49: global tap 1 200 200",
  };
  EXPECT_EQ(events, expected);
}

TEST(Gestures, VersionOneContentHasNoGestures) {
  const std::string input = "frame 2\ntouch 0 100 110\nframe 3\nlift 0\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, "major 1\n" + kTapGame, input, 5);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Steps(run.out), std::vector<std::string>(5, ""));
}


TEST(Gestures, DragStartsAfterTheDragTimeAndFlicksReachTheInstancesUnderTheEnd) {
  // a and b hidden, as the tapped instance is.
  const std::string game =
      "major 2\n" + kTick + "sprite box size 64 64\n" + "object a sprite 0 visible 0\n" +
      Ev("gesture 2", SayData("drag start", {"posX", "posY", "diffX", "diffY", "rawstartposX"})) +
      Ev("gesture 3", SayData("dragging", {"posX", "diffX", "rawdiffX", "guidiffX"})) +
      Ev("gesture 4", SayData("drag end", {"posX", "isflick"})) + Ev("gesture 5", Say("flick a")) + "end\n" +
      "object b sprite 0 visible 0\n" + Ev("gesture 5", SayData("flick b", {"posX", "touch"})) +
      Ev("gesture 4", Say("drag end b")) + "end\n" +
      "room r0\n  instance tick 0 0\n  instance a 80 80\n  instance b 160 80\nend\n";
  // Held still past the drag time (0.16 s), then moved slowly; later a fast
  // stroke from a to b.
  const std::string input =
      "frame 2\ntouch 0 100 100\nframe 15\nmove 0 104 100\nframe 16\nmove 0 108 100\nframe 17\nmove 0 112 100\n"
      "frame 18\nlift 0\n"
      "frame 30\ntouch 0 100 100\nframe 31\nmove 0 140 100\nframe 32\nmove 0 180 100\nframe 33\nlift 0\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, game, input, 34);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> steps = Steps(run.out);
  std::vector<std::string> events;
  for (size_t k = 0; k < steps.size(); ++k)
    if (!steps[k].empty()) events.push_back(std::to_string(k + 1) + ": " + steps[k]);
  const std::vector<std::string> expected = {
      "12: drag start 100 100 0 0 100",
      "15: dragging 104 4 4 4",
      "16: dragging 108 4 4 4",
      "17: dragging 112 4 4 4",
      "18: drag end 112 0",
      "31: drag start 100 100 0 0 100",
      "32: dragging 180 40 40 40",
      // The drag end goes to the drag's targets; the flick also to b under the end point.
      "33: drag end 180 1,flick a,flick b 180 0",
  };
  EXPECT_EQ(events, expected);
}

// The pinched instance p is hidden: gestures reach it all the same, and
// nothing is drawn (the device never opens).
const std::string kTwoFingerGame =
    "major 2\n" + kTick + "sprite box size 64 64\n" + "object p sprite 0 visible 0\n" +
    Ev("gesture 6", SayData("pinch start", {"relativescale", "absolutescale", "midpointX", "midpointY"})) +
    Ev("gesture 7", SayData("pinch in", {"relativescale", "absolutescale", "posX1", "posX2"})) +
    Ev("gesture 8", SayData("pinch out", {"relativescale", "absolutescale", "posX1", "posX2"})) +
    Ev("gesture 9", SayData("pinch end", {"relativescale", "absolutescale", "touch1", "touch2"})) + "end\n" +
    "object r\n" + Ev("gesture 74", SayData("rotate start", {"relativeangle", "absoluteangle", "pivotX"})) +
    Ev("gesture 75", SayData("rotating", {"relativeangle", "absoluteangle"})) +
    Ev("gesture 76", SayData("rotate end", {"relativeangle", "absoluteangle"})) + "end\n" +
    "room r0\n  instance tick 0 0\n  instance p 270 210\n  instance r 0 0\nend\n";

TEST(Gestures, TwoFingersMovingApartAndTogetherPinch) {
  const std::string input =
      "frame 2\ntouch 0 200 240\ntouch 1 400 240\nframe 3\nmove 0 190 240\nmove 1 410 240\n"
      "frame 4\nmove 0 180 240\nmove 1 420 240\nframe 5\nmove 0 170 240\nmove 1 430 240\n"
      "frame 6\nmove 0 160 240\nmove 1 440 240\nframe 7\nmove 0 170 240\nmove 1 430 240\n"
      "frame 8\nmove 0 170 240\nmove 1 430 240   # no finger moved: nothing\nframe 9\nlift 0\nlift 1\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, kTwoFingerGame, input, 10);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> expected = {
      "", "", "", "", "pinch start 1 1 300 240", "pinch out 1.08 1.08 160 440", "pinch in 0.93 1 170 430", "",
      "pinch end 1 1 0 1", "",
  };
  EXPECT_EQ(Steps(run.out), expected);
}

TEST(Gestures, APinchStartsOnlyWhenTheFingersMeetOrPart) {
  // Finger 0 starts at (200, 240), finger 1 at (400, 240); each step moves them by these amounts.
  struct SCase {
    const char* name;
    int dx0, dy0, dx1, dy1;
    bool pinch;
  };
  const SCase cases[] = {
      {"both the same way", 10, 0, 10, 0, false},
      {"less than 135 degrees apart", 10, 0, -2, 10, false},
      {"one resting, the other towards it", 0, 0, -10, 0, true},
      {"one resting, the other across", 0, 0, 0, 10, false},
      {"towards each other", 10, 0, -10, 0, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = "frame 2\ntouch 0 200 240\ntouch 1 400 240\n";
    for (int k = 1; k <= 4; ++k) {
      input += "frame " + std::to_string(k + 2) + "\n";
      input += "move 0 " + std::to_string(200 + k * c.dx0) + " " + std::to_string(240 + k * c.dy0) + "\n";
      input += "move 1 " + std::to_string(400 + k * c.dx1) + " " + std::to_string(240 + k * c.dy1) + "\n";
    }
    input += "frame 8\nlift 0\nlift 1\n";
    CTempFolder folder;
    SRunResult run = RunInput(folder, kTwoFingerGame, input, 9);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find("pinch start") != std::string::npos, c.pinch) << run.out;
    EXPECT_EQ(run.out.find("pinch end") != std::string::npos, c.pinch) << run.out;
  }
}

TEST(Gestures, TwoFingersTurningOneWayRotate) {
  // Two fingers opposite each other on a circle of radius 100 around
  // (320, 240), turning 3 degrees a step for 20 steps, then one lifts. From
  // 60 degrees (either way from 120) the line between them passes straight
  // down, where its angle wraps between 2pi and 0.
  for (const auto& [from, turn] : std::vector<std::pair<double, double>>{{0, 3}, {60, 3}, {120, -3}}) {
    SCOPED_TRACE(from);
    std::string input;
    for (int k = 0; k <= 20; ++k) {
      const double a = (from + turn * k) * M_PI / 180.0;
      const int x = int(std::lround(100 * std::cos(a))), y = int(std::lround(100 * std::sin(a)));
      const std::string verb = k == 0 ? "touch" : "move";
      input += "frame " + std::to_string(k + 2) + "\n";
      input += verb + " 0 " + std::to_string(320 - x) + " " + std::to_string(240 - y) + "\n";
      input += verb + " 1 " + std::to_string(320 + x) + " " + std::to_string(240 + y) + "\n";
    }
    input += "frame 24\nlift 1\n";
    CTempFolder folder;
    SRunResult run = RunInput(folder, kTwoFingerGame, input, 26);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    for (const std::string& step : Steps(run.out))
      if (!step.empty()) lines.push_back(step);
    ASSERT_GE(lines.size(), 8u) << run.out;
    EXPECT_EQ(lines.front(), "rotate start 0 0 320");
    EXPECT_EQ(lines.back().rfind("rotate end 0 ", 0), 0u) << lines.back();
    // Each rotating event turns about 3 degrees the same way; the end reports the sum.
    double sum = 0, sign = 0;
    for (size_t k = 1; k + 1 < lines.size(); ++k) {
      std::istringstream in(lines[k]);
      std::string word;
      double relative = 0, absolute = 0;
      in >> word >> relative >> absolute;
      EXPECT_EQ(word, "rotating");
      EXPECT_NEAR(std::fabs(relative), 3.0, 0.8) << lines[k];
      if (sign == 0) sign = relative > 0 ? 1 : -1;
      EXPECT_GT(relative * sign, 0) << lines[k];
      sum += relative;
      EXPECT_NEAR(absolute, sum, 0.05) << lines[k];
    }
    std::istringstream end(lines.back().substr(std::string("rotate end 0 ").size()));
    double total = 0;
    end >> total;
    EXPECT_NEAR(total, sum, 0.05);
    // Growing angles turn clockwise on the screen (y grows downwards): negative degrees.
    EXPECT_EQ(sign, turn > 0 ? -1 : 1);
  }
}

TEST(Gestures, GestureMapsLiveUntilTheNextPhaseAndAReusedIdIsNotCleared) {
  const std::string game =
      "major 2\n" + kTick +
      "global_init\n    push.i -1\n    pop.v.i global.kept\n    push.i -1\n    pop.v.i global.old\n"
      "    push.i -1\n    pop.v.i global.fresh\nend\n" +
      "object keeper\n" +
      Ev("gesture 64", "    push.v self.event_data\n    pop.v.v global.kept\n") +
      Ev("end_step", SayValues("kept", {Call("ds_exists", {Global("kept"), Num(1)})})) + "end\n" +
      // Destroys the event's map and makes a new one, which takes over its id.
      "object replacer\n" +
      Ev("gesture 64", "    push.v self.event_data\n    pop.v.v global.old\n" +
                           std::string("    push.v global.old\n    call.i ds_map_destroy 1\n    popz.v\n") +
                           "    call.i ds_map_create 0\n    pop.v.v global.fresh\n") +
      Ev("end_step", SayValues("fresh", {Global("old"), Global("fresh"), Call("ds_exists", {Global("fresh"), Num(1)})})) +
      "end\n" + "room r0\n  instance tick 0 0\n  instance keeper 0 0\n  instance replacer 0 0\nend\n";
  const std::string input = "frame 2\ntouch 0 10 10\nframe 3\nlift 0\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, game, input, 5);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> steps = Steps(run.out);
  ASSERT_EQ(steps.size(), 5u);
  EXPECT_EQ(steps[2], "kept 1,fresh 0 0 1");
  EXPECT_EQ(steps[3], "kept 1,fresh 0 0 1");
  EXPECT_EQ(steps[4], "kept 1,fresh 0 0 1");
}

TEST(Gestures, SettingsReadBackWhatWasSet) {
  std::string set;
  auto setter = [&](const std::string& name, const std::string& value) {
    set += Call(name, {value}) + "    popz.v\n";
  };
  setter("gesture_double_tap_time", Num(0.25));
  setter("gesture_drag_time", "    push.d 0.0000015\n    conv.d.v\n");
  setter("gesture_rotate_time", Num(-2));
  setter("gesture_flick_speed", Num(0));
  setter("gesture_pinch_distance", "    push.i 3\n    conv.i.v\n");
  setter("gesture_tap_count", Num(0.4));
  const std::string game =
      "global_init\n" +
      SayValues("defaults", {Call("gesture_get_drag_time"), Call("gesture_get_flick_speed"),
                             Call("gesture_get_double_tap_time"), Call("gesture_get_pinch_angle_towards"),
                             Call("gesture_get_rotate_angle"), Call("gesture_get_tap_count")}) +
      set +
      SayValues("set", {Call("gesture_get_double_tap_time"),
                        Call("gesture_get_drag_time") + Num(1000000) + "    mul.v.v\n",
                        Call("gesture_get_rotate_time"), Call("gesture_get_flick_speed"),
                        Call("gesture_get_pinch_distance"), Call("gesture_get_tap_count")}) +
      "end\n";
  CTempFolder folder;
  SRunResult run = RunGame(folder, Game("major 2\n" + game), {}, 1);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "defaults 0.16 2 0.10 45 5 1\nset 0.25 1 -2 0 3 0\n");
}

TEST(Gestures, ExtremeTimeSettingsSaturate) {
  // Times far past the microsecond range are held at its ends; the
  // recognisers go on with them (no tap ever waits out, no rotation fits).
  std::string set;
  for (const char* name : {"gesture_drag_time", "gesture_double_tap_time"})
    set += Call(name, {"    push.d 1e300\n    conv.d.v\n"}) + "    popz.v\n";
  set += Call("gesture_rotate_time", {"    push.d -1e300\n    conv.d.v\n"}) + "    popz.v\n";
  const std::string game = "global_init\n" + set +
                           SayValues("times", {Call("gesture_get_drag_time"), Call("gesture_get_rotate_time")}) +
                           "end\n" + kTwoFingerGame;
  const std::string input =
      "frame 2\ntouch 0 200 240\ntouch 1 400 240\nframe 3\nmove 0 150 200\nmove 1 450 280\nframe 4\nlift 0\nlift 1\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, game, input, 6);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("rotat"), std::string::npos) << run.out;
}

TEST(InputFiles, AFaultyInputFileStopsVantorWithItsLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"frame 2\nkey down 65\njump 3\n", "input.txt:3: unknown statement jump"},
      {"frame 5\nframe 4\n", "input.txt:2: steps must not go back"},
      {"key down 300\n", "input.txt:1: bad key code 300"},
      {"touch 12 1 1\n", "input.txt:1: bad device 12"},
      {"button down 4\n", "input.txt:1: bad button 4"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    CTempFolder folder;
    SRunResult run = RunInput(folder, kTick + "room r0\nend\n", text, 1);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  CTempFolder folder;
  SRunResult run = RunVantor(folder, {"--input", folder.File("missing.txt"), folder.File("game.ios")});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot read the input file"), std::string::npos) << run.err;
}

// The fingers of an input file are the touch screen's: a second touch soon
// after the first is the right button until it lifts, and a finger on a
// virtual key presses, holds and releases its key.
TEST(InputFiles, TouchesDoubleTapAndPressVirtualKeys) {
  const std::string object =
      "object f\n" +
      Ev("create", Drop(Call("virtual_key_add", {"    push.i 200\n    conv.i.v\n", "    push.i 200\n    conv.i.v\n",
                                                  "    push.i 50\n    conv.i.v\n", "    push.i 50\n    conv.i.v\n",
                                                  "    push.i 65\n    conv.i.v\n"}))) +
      Ev("keypress 65", Say("A pressed")) + Ev("keyboard 65", Say("A held")) + Ev("keyrelease 65", Say("A released")) +
      Ev("mouse 53", Say("left pressed")) + Ev("mouse 56", Say("left released")) +
      Ev("mouse 54", Say("right pressed")) + Ev("mouse 57", Say("right released")) + "end\n";
  // Steps last 1/30 s: the touch of step 5 comes 0.1 s after the first, the
  // one of step 30 long after.
  const std::string input =
      "frame 2\ntouch 0 100 110\nframe 3\nlift 0\nframe 5\ntouch 0 101 110\nframe 6\nlift 0\n"
      "frame 10\ntouch 1 210 220\nframe 12\nlift 1\nframe 30\ntouch 0 100 110\nframe 31\nlift 0\n";
  CTempFolder folder;
  SRunResult run = RunInput(folder, "major 1\n" + kTick + object + "room r0 speed 30\n  instance tick 0 0\n  instance f 0 0\nend\n",
                            input, 31);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> steps = Steps(run.out);
  ASSERT_EQ(steps.size(), 31u) << run.out;
  EXPECT_EQ(steps[1], "left pressed");
  EXPECT_EQ(steps[2], "left released");
  EXPECT_EQ(steps[4], "right pressed");
  EXPECT_EQ(steps[5], "right released");
  EXPECT_EQ(steps[9], "A held,A pressed");  // the keyboard event runs for a pressed key too
  EXPECT_EQ(steps[10], "A held");
  EXPECT_EQ(steps[11], "A released");
  EXPECT_EQ(steps[29], "left pressed");
  EXPECT_EQ(steps[30], "left released");
  for (size_t k : {0, 3, 6, 8, 12, 28}) EXPECT_EQ(steps[k], "") << "step " << k + 1;
}


// The frame profiler's report under the stepped clock: the frames last
// exactly 1/speed, so the counts and the order of the lines are fixed.
const std::string kProfiledGame =
    "debugger on\nmajor 1\nobject a\n" + Ev("step", Say("s")) + Ev("end_step", Say("e")) + "end\n" +
    "room r0 speed 50\n  instance a 0 0\nend\n";

std::vector<std::string> ReportLines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadText(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Profiler, TheReportListsFramesRegionsAndCallsPerFrame) {
  CTempFolder folder;
  SRunResult run = RunInput(folder, kProfiledGame, "", 5, {"-profiledump", "profile.txt", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A name without a folder lands in the save area; interval 0: only the final dump.
  const std::string path = folder.File("save/profile.txt");
  EXPECT_EQ(Occurrences(run.out, "Dumping profile data to " + path), 1u) << run.out;
  const std::vector<std::string> lines = ReportLines(path);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[0], folder.File("game.ios") + " (iOS)");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], "Frame Count:                   5");
  EXPECT_EQ(lines[3], "Frame total ms:                100");
  EXPECT_EQ(lines[4].rfind("Average frame time(ms):        20.0", 0), 0u) << lines[4];
  EXPECT_EQ(lines[5].rfind("Average step time(ms):         0.", 0), 0u) << lines[5];
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7], "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME");
  // The wait of each frame is the longest region.
  EXPECT_EQ(lines[8].rfind("[RoomSpeedSync]        ", 0), 0u) << lines[8];
  auto callsPerFrame = [&](const std::string& name) {
    for (const std::string& line : lines)
      if (line.size() > 50 && line.compare(0, name.size() + 1, name + " ") == 0) return line.substr(line.rfind(' ') + 1);
    return std::string("missing");
  };
  EXPECT_EQ(callsPerFrame("[DoAStep]"), "1.000");
  EXPECT_EQ(callsPerFrame("[HandleMouse]"), "1.000");
  EXPECT_EQ(callsPerFrame("[HandleStep]"), "3.000");
  EXPECT_EQ(callsPerFrame("vnl_Object_a_3_0"), "1.000");
  EXPECT_EQ(callsPerFrame("vnl_Object_a_3_2"), "1.000");
  // Called under two code units: two nodes of the tree, one line of the report.
  EXPECT_EQ(callsPerFrame("show_debug_message"), "2.000");
  EXPECT_EQ(Occurrences(ReadText(path), "show_debug_message"), 1u);
}

TEST(Profiler, DumpsEveryIntervalAndAtTheEnd) {
  CTempFolder folder;
  // 130 frames of 20 ms: dumps after each full second and the final one.
  SRunResult run = RunInput(folder, kProfiledGame, "", 130, {"-profiledump", folder.File("out/p.txt"), "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Occurrences(run.out, "Dumping profile data to " + folder.File("out/p.txt")), 3u);
  const std::vector<std::string> lines = ReportLines(folder.File("out/p.txt"));
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "Frame Count:                   130");
}

TEST(Profiler, ARunWithoutFramesReportsZeroAverages) {
  CTempFolder folder;
  SRunResult run = RunInput(folder, kProfiledGame, "", 0, {"-profiledump", "profile.txt", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = ReportLines(folder.File("save/profile.txt"));
  ASSERT_GE(lines.size(), 8u);
  EXPECT_EQ(lines[2], "Frame Count:                   0");
  EXPECT_EQ(lines[4], "Average frame time(ms):        0.00");
  EXPECT_EQ(lines[5], "Average step time(ms):         0.00");
}

TEST(Profiler, GamesWithTheDebuggerOffAreNotProfiled) {
  CTempFolder folder;
  std::string game = kProfiledGame;
  game.replace(0, std::string("debugger on").size(), "debugger off");
  SRunResult run = RunInput(folder, game, "", 3, {"-profiledump", "profile.txt", "0"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Dumping"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder.File("save/profile.txt")));
}

}  }  // namespace
