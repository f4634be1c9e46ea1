// The vantor program drawing into an offscreen GL ES context (--offscreen),
// and going on without drawing when no context can be made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "code_builders.h"

#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kGame =
    "global_init\n  push.s \"hi\"\n  conv.s.v\n  call.i show_debug_message 1\n  popz.v\nend\n";

SRunResult RunOffscreen(const CTempFolder& folder, const std::vector<std::string>& host = {"--offscreen"}) {
  WriteBytes(folder.File("game.ios"), Game(kGame));
  std::vector<std::string> arguments = host;
  for (const char* argument : {"--max-frames", "3", "--no-frame-limit"}) arguments.push_back(argument);
  arguments.push_back(folder.File("game.ios"));
  return RunVantor(folder, arguments);
}

TEST(Offscreen, GameRunsWithDrawing) {
  CTempFolder folder;
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  const SRunResult run = RunOffscreen(folder);
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("OpenGL: version string OpenGL ES 2.0"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nhi\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("offscreen"), std::string::npos) << run.err;
}

TEST(Offscreen, WithoutAContextSaysSoInOneLineAndRunsWithoutDrawing) {
  CTempFolder folder;
  const SRunResult plain = RunOffscreen(folder, {});
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json", 1);  // EGL finds no driver
  const SRunResult run = RunOffscreen(folder);
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("hi\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("OpenGL"), std::string::npos) << run.out;
  // Standard error is the plain run's and one line more.
  const size_t line = run.err.find("vantor: no offscreen GL ES context (");
  ASSERT_NE(line, std::string::npos) << run.err;
  std::string rest = run.err;
  rest.erase(line, run.err.find('\n', line) + 1 - line);
  EXPECT_EQ(rest, plain.err);
}

// A game's texture pages through the program: the PNG page is decoded and
// uploaded when background_prefetch first binds it; a RAW page whose header
// asks for more bytes than the file holds is refused with one line, and the
// game runs on.
TEST(Offscreen, TexturePagesAreDecodedAtTheirFirstBind) {
  CTempFolder folder;
  const std::string prefetch = "  conv.i.v\n  call.i background_prefetch 1\n  call.i show_debug_message 1\n  popz.v\n";
  WriteBytes(folder.File("game.ios"), Game("texture png 8 8 fill 0xFF0000FF\n"
                                           "texture raw 8 8 bytes 10\n"
                                           "background good size 8 8 texture 0\n"
                                           "background cut size 8 8 texture 1\n"
                                           "global_init\n  push.i 0\n" + prefetch + "  push.i 1\n" + prefetch + "end\n"));
  const SRunResult run = RunOffscreenFrames(folder, 2);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Texture page: a RAW image of 8 x 8 needs more data than the file holds\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Texture #3 8,8\n0\n0\n"), std::string::npos) << run.out;
}

// Without a display and without --offscreen the device opens at the first
// real GL work. What a game reads back is what it reads with the device made
// at start. With VANTOR_DEVICE_LOG set the device says when it opens.
const char* const kProbe = "OpenGL: device opened on demand\n";

// The value is read first: the device's own lines when it opens come before "px".
std::string Px(const std::string& expression) {
  return Store("global.px", expression) + Drop(Call("show_debug_message", {Str("px")})) +
         Drop(Call("show_debug_message", {Var("global.px")}));
}

// The lines the game printed after each "px" line.
std::vector<std::string> GameValues(const std::string& out) {
  std::vector<std::string> values;
  std::istringstream lines(out);
  std::string line;
  bool next = false;
  while (std::getline(lines, line)) {
    if (next) values.push_back(line);
    next = line == "px";
  }
  return values;
}

SRunResult RunDrawing(const CTempFolder& folder, const std::string& text, bool offscreen, int frames = 3) {
  WriteBytes(folder.File("game.ios"), Game(text));
  std::vector<std::string> arguments;
  if (offscreen) arguments.push_back("--offscreen");
  arguments.insert(arguments.end(), {"--max-frames", std::to_string(frames), "--no-frame-limit", folder.File("game.ios")});
  setenv("VANTOR_DEVICE_LOG", "1", 1);
  SRunResult run = RunVantor(folder, arguments);
  unsetenv("VANTOR_DEVICE_LOG");
  return run;
}

// Three games: one that draws in its draw event and reads back in its draw
// and step events; one whose room draws nothing until a hidden instance's
// alarm reads the window and the application surface (the device opens
// there, starting from the room's colour); one that sets a surface target
// in its room's creation code.
const std::string kDrawsAndReads =
    "object drawer\n  event step\n" + Px(Call("draw_getpixel", {Num(5), Num(5)})) +
    "  end\n  event draw\n" + Drop(Call("draw_set_colour", {Num(255)})) +
    Drop(Call("draw_rectangle", {Num(2), Num(2), Num(9), Num(9), Num(0)})) +
    Px(Call("draw_getpixel", {Num(5), Num(5)})) + Px(Call("draw_getpixel", {Num(20), Num(20)})) +
    "  end\nend\nroom r0 width 64 height 48 colour 0x00FF00\n  instance drawer 0 0\nend\n";
const std::string kReadsLater =
    "object ctl visible 0\n  event create\n" + Drop(Call("alarm_set", {Num(0), Num(2)})) +
    "  end\n  event alarm 0\n" + Px(Call("draw_getpixel", {Num(1), Num(1)})) +
    Px(Call("surface_getpixel_ext", {Var("application_surface"), Num(1), Num(1)})) +
    Px(Call("surface_get_width", {Var("application_surface")})) +
    "  end\nend\nroom r0 width 40 height 30 colour 0xFF8000\n  instance ctl 0 0\nend\n";
// A red sprite's instance hidden until its alarm shows it: the room draws
// nothing (the device stays closed) until then.
const std::string kShownLater =
    "texture png 16 16 fill 0xFF0000FF\n"
    "page_entry source 0 0 8 8 target 0 0 8 8 full 8 8 texture 0\n"
    "sprite red size 8 8 entries 0\n"
    "object shown sprite 0 visible 0\n  event create\n" +
    Drop(Call("alarm_set", {Num(0), Num(2)})) + "  end\n  event alarm 0\n" + Store("self.visible", Num(1)) +
    Drop(Call("show_debug_message", {Str("shown")})) + "  end\nend\nroom r0 width 40 height 30\n  instance shown 10 10\nend\n";
const std::string kSurfaceAtStart =
    "room r0 width 32 height 32\n  creation_code\n" + Store("global.s", Call("surface_create", {Num(8), Num(8)})) +
    Drop(Call("surface_set_target", {Var("global.s")})) + Drop(Call("draw_clear", {Num(0x123456)})) +
    Drop(Call("surface_reset_target")) + Px(Call("surface_getpixel", {Var("global.s"), Num(3), Num(3)})) +
    "  end\nend\n";

TEST(OffscreenOnDemand, GamesReadTheSameAsWithTheDeviceMadeAtStart) {
  for (const std::string* game : {&kDrawsAndReads, &kReadsLater, &kSurfaceAtStart}) {
    CTempFolder folder;
    const SRunResult atStart = RunDrawing(folder, *game, true, 4);
    const SRunResult onDemand = RunDrawing(folder, *game, false, 4);
    ASSERT_EQ(atStart.status, 0) << atStart.err;
    ASSERT_EQ(onDemand.status, 0) << onDemand.err;
    const std::vector<std::string> values = GameValues(atStart.out);
    EXPECT_FALSE(values.empty()) << atStart.out;
    EXPECT_EQ(GameValues(onDemand.out), values) << onDemand.out;
    EXPECT_NE(onDemand.out.find(kProbe), std::string::npos) << onDemand.out;
    EXPECT_EQ(onDemand.err, atStart.err);
  }
}

TEST(OffscreenOnDemand, TheRoomColourAndTheDrawnRectangleAreReadBack) {
  CTempFolder folder;
  const std::vector<std::string> later = GameValues(RunDrawing(folder, kReadsLater, false).out);
  // The room's colour (blue, green, red 0x00, 0x80, 0xFF as a colour value) on the window and the surface.
  EXPECT_EQ(later, (std::vector<std::string>{"16744448", "4294934528", "640"}));
  const std::vector<std::string> drawn = GameValues(RunDrawing(folder, kDrawsAndReads, false, 2).out);
  // The window read in each step and draw event: nothing before the first
  // frame, the room's green outside the rectangle, its red in the next step.
  ASSERT_EQ(drawn.size(), 6u);
  EXPECT_EQ(drawn[0], "0");
  EXPECT_EQ(drawn[2], "65280");
  EXPECT_EQ(drawn[3], "255");
}

// The device opens when the hidden instance is first drawn, after it is
// shown, and not before.
TEST(OffscreenOnDemand, AnInstanceShownLaterOpensTheDeviceThen) {
  CTempFolder folder;
  const SRunResult run = RunDrawing(folder, kShownLater, false, 4);
  ASSERT_EQ(run.status, 0) << run.err;
  const size_t shown = run.out.find("shown\n");
  ASSERT_NE(shown, std::string::npos) << run.out;
  const size_t opened = run.out.find(kProbe);
  ASSERT_NE(opened, std::string::npos) << run.out;
  EXPECT_GT(opened, shown) << run.out;
}

TEST(OffscreenOnDemand, AGameThatDrawsNothingNeverOpensTheDevice) {
  CTempFolder folder;
  const std::string game = std::string(kGame) + "room r0 width 64 height 48 colour 0x00FF00\nend\n";
  const SRunResult onDemand = RunDrawing(folder, game, false, 5);
  EXPECT_EQ(onDemand.status, 0) << onDemand.err;
  EXPECT_EQ(onDemand.out.rfind("hi\n", 0), 0u) << onDemand.out;
  EXPECT_EQ(onDemand.out.find(kProbe), std::string::npos) << onDemand.out;
  const SRunResult atStart = RunDrawing(folder, game, true, 5);
  EXPECT_NE(atStart.out.find("OpenGL: version string"), std::string::npos) << atStart.out;
}

// What --help and the README say of a run without a display is what it does:
// a game that draws opens the offscreen device at its first drawing and draws
// every frame from then on (nothing is "run without drawing").
TEST(OffscreenOnDemand, TheHelpAndTheReadmeSayThatAGameThatDrawsDrawsEveryFrame) {
  CTempFolder folder;
  const SRunResult help = RunVantor(folder, {"--help"});
  EXPECT_EQ(help.status, 0);
  const std::string readme = ReadText(std::string(VANTOR_SOURCE_DIR) + "/README.md");
  for (const std::string& text : {help.out, readme}) {
    std::string flat;  // lines joined by blanks, as the sentence reads
    for (char c : text) flat += c == '\n' ? ' ' : c;
    EXPECT_EQ(flat.find("without drawing"), std::string::npos) << text;
    EXPECT_NE(flat.find("a game that draws still draws every frame"), std::string::npos) << text;
    EXPECT_NE(flat.find("at its first drawing"), std::string::npos) << text;
    EXPECT_NE(flat.find("a game that never draws opens"), std::string::npos) << text;
  }
  const SRunResult drawing = RunDrawing(folder, kDrawsAndReads, false, 3);
  EXPECT_NE(drawing.out.find(kProbe), std::string::npos) << drawing.out;
}

// When no GL can be opened at all the draw events still run, drawing does
// nothing, and standard error has one plain line.
TEST(OffscreenOnDemand, WithoutAnyGLTheDrawEventsRunAndDrawNothing) {
  CTempFolder folder;
  setenv("__EGL_VENDOR_LIBRARY_FILENAMES", "/nonexistent.json", 1);
  const SRunResult run = RunDrawing(folder, kDrawsAndReads, false, 3);
  unsetenv("__EGL_VENDOR_LIBRARY_FILENAMES");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(GameValues(run.out).size(), 9u) << run.out;  // a step and a draw event's readings a frame
  const size_t line = run.err.find("vantor: no offscreen GL ES context (");
  ASSERT_NE(line, std::string::npos) << run.err;
  EXPECT_NE(run.err.find("; drawing does nothing\n", line), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("vantor: no offscreen", line + 1), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find(kProbe), std::string::npos) << run.out;
}

}  }  // namespace
