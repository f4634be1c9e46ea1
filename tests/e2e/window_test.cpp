// vantor with and without a display, tried as a new user would: a window
// (under xvfb-run) when there is a display, offscreen or without drawing
// otherwise, each forcing option doing what it says, and one plain line
// when it cannot do what was asked. The window's last frame, read back,
// is the offscreen one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <tuple>

#include "code_builders.h"
#include "http_server.h"
#include "ide_package.h"
#include "image_compare.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

const char* const kGame =
    "window 320 240\n"
    "global_init\n  push.s \"hi\"\n  conv.s.v\n  call.i show_debug_message 1\n  popz.v\nend\n";
const char* const kWindowLine = "Window: GL ES 2 context through SDL2";
const char* const kOffscreenLine = "OpenGL: version string OpenGL ES 2.0";
const std::pair<std::string, std::string> kGles2 = {"MESA_GLES_VERSION_OVERRIDE", "2.0"};

std::vector<std::string> Arguments(const CTempFolder& folder, std::vector<std::string> host) {
  WriteBytes(folder.File("game.ios"), Game(kGame));
  for (const char* argument : {"--max-frames", "3", "--no-frame-limit"}) host.push_back(argument);
  host.push_back(folder.File("game.ios"));
  return host;
}

// The two ways the window's context is made under X11: GLX with a GL ES
// profile (the default where the X server offers one, as the virtual display
// does) and EGL, asked for through the environment.
struct SPath {
  const char* name;
  std::pair<std::string, std::string> variable;
};
const SPath kPaths[] = {{"GLX", {"VANTOR_WINDOW_EGL", ""}}, {"EGL", {"VANTOR_WINDOW_EGL", "1"}}};

// vantor under a virtual X display of its own.
SRunResult RunUnderXvfb(const CTempFolder& folder, const std::vector<std::string>& host, const SPath& path = kPaths[0]) {
  std::vector<std::string> command = UnderXvfb({VANTOR_BINARY});
  for (const std::string& argument : Arguments(folder, host)) command.push_back(argument);
  return RunProgram(folder, command, 0, {kGles2, path.variable});
}

TEST(Window, WithoutADisplayAWindowAskedForFailsInOneLine) {
  CTempFolder folder;
  const SRunResult run = RunVantor(folder, Arguments(folder, {"--window"}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "vantor: --window: cannot open a window: no display (neither DISPLAY nor WAYLAND_DISPLAY is set)\n");
  EXPECT_EQ(run.out, "");  // the game never started
  // Not asked for: no window, and a game that draws nothing opens no device.
  const SRunResult plain = RunVantor(folder, Arguments(folder, {}));
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.rfind("hi\n", 0), 0u) << plain.out;
  EXPECT_EQ(plain.out.find("Window:"), std::string::npos) << plain.out;
  EXPECT_EQ(plain.out.find(kOffscreenLine), std::string::npos) << plain.out;
}

TEST(Window, ADisplayThatCannotBeUsedFallsBackOffscreenUnlessAWindowWasAskedFor) {
  CTempFolder folder;
  const std::pair<std::string, std::string> display = {"DISPLAY", "/nonexistent/display:7"};
  const SRunResult fallback = RunVantor(folder, Arguments(folder, {}), 0, {display, kGles2});
  EXPECT_EQ(fallback.status, 0) << fallback.err;
  const std::string start = "vantor: cannot open a window (the display of DISPLAY=/nonexistent/display:7 cannot be used (";
  EXPECT_EQ(fallback.err.rfind(start, 0), 0u) << fallback.err;
  EXPECT_NE(fallback.err.find("); drawing offscreen\n"), std::string::npos) << fallback.err;
  EXPECT_NE(fallback.out.find(kOffscreenLine), std::string::npos) << fallback.out;
  EXPECT_NE(fallback.out.find("\nhi\n"), std::string::npos) << fallback.out;

  const SRunResult asked = RunVantor(folder, Arguments(folder, {"--window"}), 0, {display, kGles2});
  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(asked.err.rfind("vantor: --window: cannot open a window: the display of DISPLAY=/nonexistent/display:7 "
                            "cannot be used (", 0),
            0u)
      << asked.err;
  EXPECT_EQ(asked.out, "");
}

TEST(Window, ADisplayOpensAWindowWhoseLastFrameIsTheOffscreenOne) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  for (const SPath& path : kPaths) {
    SCOPED_TRACE(path.name);
    const SRunResult window = RunUnderXvfb(folder, {"--screenshot", folder.File(std::string(path.name) + ".png")}, path);
    ASSERT_EQ(window.status, 0) << window.err;
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(window.out, {"InitRunner", "hi"}, missing)) << missing << "\n" << window.out;
    // GLX unless EGL was asked for; without a frame limit the swaps do not
    // wait for the display either (swap interval 0, as the driver reports it).
    const std::string line = std::string(kWindowLine) + " and " + path.name + ", 640 x 480, swap interval 0\n";
    EXPECT_NE(window.out.find(line), std::string::npos) << window.out;
    // The display rate was measured and chose the pacing.
    EXPECT_TRUE(window.out.find("Window: no steady display rate, frames paced by the timer\n") != std::string::npos ||
                window.out.find(" Hz, frames paced by the display\n") != std::string::npos)
        << window.out;
  }

  const SRunResult offscreen = RunVantor(folder, Arguments(folder, {"--offscreen", "--screenshot", folder.File("offscreen.png")}),
                                         0, {kGles2});
  ASSERT_EQ(offscreen.status, 0) << offscreen.err;
  for (const SPath& path : kPaths) {
    SCOPED_TRACE(path.name);
    const std::string shot = folder.File(std::string(path.name) + ".png");
    SImage a;
    std::string error;
    ASSERT_TRUE(Image_ReadPng(shot, a, error)) << error;
    EXPECT_EQ(a.width, 320);  // the window took the game's size
    EXPECT_EQ(a.height, 240);
    EXPECT_TRUE(Image_CompareFiles(shot, folder.File("offscreen.png"), 0, 0, error)) << error;
  }
}

// A run with its frames limited swaps with the display (swap interval 1, as
// the driver reports it). The virtual display's GLX has no swap control (it
// reports 0 whatever is asked), so EGL shows it.
TEST(Window, ALimitedRunSwapsWithTheDisplay) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(kGame));
  const SRunResult run = RunProgram(folder,
                                    UnderXvfb({VANTOR_BINARY, "--window", "--max-frames", "2", folder.File("game.ios")}),
                                    0, {kGles2, kPaths[1].variable});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("Window: GL ES 2 context through SDL2 and EGL, 640 x 480, swap interval 1\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("\nhi\n"), std::string::npos) << run.out;
}

// An X server without GLX: the window's context is made through EGL, and
// the game runs in it as anywhere. Also on an X server that resets when its
// last client leaves (the virtual display's default, without -noreset):
// vantor keeps the display while its video starts again through EGL, so the
// server never resets under it and never turns it away.
TEST(Window, AnXServerWithoutGlxGivesTheContextThroughEgl) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  for (const std::string& server : {XvfbServer("-extension GLX"), std::string("-screen 0 1024x768x24 -extension GLX")}) {
    SCOPED_TRACE(server);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"), Game(kGame));
    const SRunResult run = RunProgram(folder,
                                      UnderXvfb({VANTOR_BINARY, "--window", "--max-frames", "2", "--no-frame-limit",
                                                 folder.File("game.ios")},
                                                server),
                                      0, {kGles2, kPaths[0].variable});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Window: GL ES 2 context through SDL2 and EGL, 640 x 480, swap interval 0\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\nhi\n"), std::string::npos) << run.out;
  }
}

// The application surface reaches the window pixel for pixel however the
// device copies it: a GL ES 3 device in a window blits it (the surface kept
// in the window's byte order), a GL ES 2 device draws it, offscreen it goes
// to a framebuffer of RGBA. Each frame the Draw End event writes the surface
// from a buffer (grey, with a red line: bytes in RGBA order) and draws a red
// and a blue box over it; the Draw GUI event draws a green box with the
// depth test on, further away each frame, so that it shows only where the
// window's depth was cleared before it.
std::string CopiedGame() {
  const std::string bytes = std::to_string(320 * 240 * 4);
  return "window 320 240\n"
         "object painter\n"
         "  event create\n" +
         Store("global.d", Num(0)) + Store("global.b", Call("buffer_create", {Num(320 * 240 * 4), Num(0), Num(1)})) +
         Drop(Call("buffer_fill", {Var("global.b"), Num(0), Num(5), Num(double(0xFF404040u)), Num(320 * 240 * 4)})) +
         Drop(Call("buffer_fill", {Var("global.b"), Num((200 * 320 + 10) * 4), Num(5), Num(double(0xFF0000FFu)),
                                   Num(40 * 4)})) +
         "  end\n"
         "  event step\n" + Store("global.d", "    push.v global.d\n    push.i 10\n    add.i.v\n") + "  end\n"
         "  event 8 73\n" +
         Drop(Call("buffer_set_surface", {Var("global.b"), Var("application_surface"), Num(0), Num(0), Num(0)})) +
         Drop(Call("draw_set_colour", {Num(0x0000FF)})) +
         Drop(Call("draw_rectangle", {Num(10), Num(10), Num(49), Num(29), Num(0)})) +
         Drop(Call("draw_set_colour", {Num(0xFF0000)})) +
         Drop(Call("draw_rectangle", {Num(200), Num(150), Num(239), Num(179), Num(0)})) + "  end\n"
         "  event 8 64\n" + Drop(Call("gpu_set_ztestenable", {Num(1)})) + Drop(Call("gpu_set_zwriteenable", {Num(1)})) +
         Drop(Call("matrix_set", {Num(2), Call("matrix_build", {Num(0), Num(0), Var("global.d"), Num(0), Num(0), Num(0),
                                                                Num(1), Num(1), Num(1)})})) +
         Drop(Call("draw_set_colour", {Num(0x00FF00)})) +
         Drop(Call("draw_rectangle", {Num(100), Num(100), Num(139), Num(139), Num(0)})) +
         Drop(Call("matrix_set", {Num(2), Call("matrix_build_identity")})) +
         Drop(Call("gpu_set_ztestenable", {Num(0)})) + Drop(Call("gpu_set_zwriteenable", {Num(0)})) + "  end\n"
         "end\n"
         "room r0 width 320 height 240 colour 0x404040\n  instance painter 0 0\nend\n";
}

// Each way of copying is a case of its own (a run under a display takes
// seconds under the sanitizers), so that the cases run side by side.
struct SCopyCase {
  const char* what;
  bool window, gles2;
  const SPath* path;
};
void PrintTo(const SCopyCase& c, std::ostream* out) { *out << c.what; }

class WindowCopy : public ::testing::TestWithParam<SCopyCase> {};

TEST_P(WindowCopy, TheApplicationSurfaceReachesTheWindowPixelForPixel) {
  const SCopyCase& r = GetParam();
  if (r.window && !HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"), Game(CopiedGame()));
  std::vector<std::string> command;
  if (r.window) command = UnderXvfb({VANTOR_BINARY, "--window"});
  else command = {VANTOR_BINARY, "--offscreen"};
  for (const std::string& argument : {std::string("--max-frames"), std::string("4"), std::string("--no-frame-limit"),
                                      std::string("--screenshot"), folder.File("shot.png"), folder.File("game.ios")})
    command.push_back(argument);
  std::vector<std::pair<std::string, std::string>> environment = {r.path->variable};
  if (r.gles2) environment.push_back(kGles2);
  const SRunResult run = RunProgram(folder, command, 0, environment);
  ASSERT_EQ(run.status, 0) << run.err;
  SImage image;
  std::string error;
  ASSERT_TRUE(Image_ReadPng(folder.File("shot.png"), image, error)) << error;
  ASSERT_EQ(image.width, 320);
  const struct {
    int x, y;
    uint32_t rgb;
    const char* what;
  } pixels[] = {{5, 5, 0x404040, "the buffer's grey"},
                {20, 20, 0xFF0000, "the red box, top left"},
                {220, 160, 0x0000FF, "the blue box, bottom right"},
                {20, 200, 0xFF0000, "the buffer's red line"},
                {20, 201, 0x404040, "below the line"},
                {120, 120, 0x00FF00, "the green box, depth tested after the window's clear"}};
  for (const auto& p : pixels) EXPECT_EQ(image.Rgb(p.x, p.y), p.rgb) << p.what;
}

INSTANTIATE_TEST_SUITE_P(Copies, WindowCopy,
                         ::testing::Values(SCopyCase{"a window through GLX, GL ES 3", true, false, &kPaths[0]},
                                           SCopyCase{"a window through GLX, GL ES 2", true, true, &kPaths[0]},
                                           SCopyCase{"a window through EGL, GL ES 3", true, false, &kPaths[1]},
                                           SCopyCase{"a window through EGL, GL ES 2", true, true, &kPaths[1]},
                                           SCopyCase{"offscreen", false, false, &kPaths[0]}),
                         [](const ::testing::TestParamInfo<SCopyCase>& info) { return TestNameOf(info.param.what); });

TEST(Window, EachForcingOptionUnderADisplay) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  struct SCase {
    std::vector<std::string> host;
    bool window;
  } const cases[] = {{{"--window"}, true}, {{"--offscreen"}, false}, {{}, true}};
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.host.empty() ? "no option" : c.host[0]);
    CTempFolder folder;
    const SRunResult run = RunUnderXvfb(folder, c.host);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out.find(kWindowLine) != std::string::npos, c.window) << run.out;
    EXPECT_NE(run.out.find(kOffscreenLine), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\nhi\n"), std::string::npos) << run.out;
  }
}

// The bundle's splash is drawn over the whole window before the game starts.
TEST(Window, TheSplashFillsTheWindowBeforeTheGameStarts) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  WriteBytes(folder.File("bundle/games/game.ios"), Game(kGame));
  SImage splash;
  splash.width = 4;
  splash.height = 2;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      const bool left = x < 2;
      splash.pixels.insert(splash.pixels.end(), {uint8_t(left ? 255 : 0), 0, uint8_t(left ? 0 : 255), 255});
    }
  std::string error;
  ASSERT_TRUE(Image_WritePng(folder.File("bundle/games/splash.png"), splash, error)) << error;
  // No frame of the game: the run ends when the game would start.
  for (const SPath& path : kPaths) {
    SCOPED_TRACE(path.name);
    const SRunResult run = RunProgram(folder,
                                      UnderXvfb({VANTOR_BINARY, "--max-frames", "0", "--screenshot",
                                                 folder.File("splash.png"), folder.File("bundle")}),
                                      0, {kGles2, path.variable});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("ES2 fallback to splash.png\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("hi\n"), std::string::npos) << run.out;
    SImage shot;
    ASSERT_TRUE(Image_ReadPng(folder.File("splash.png"), shot, error)) << error;
    ASSERT_EQ(shot.width, 640);  // the window before the game sizes it
    ASSERT_EQ(shot.height, 480);
    // Stretched with linear filtering: the halves are whole away from the middle.
    for (const auto& [x, y, red] : {std::tuple{5, 5, true}, std::tuple{200, 470, true}, std::tuple{440, 10, false},
                                    std::tuple{635, 475, false}}) {
      const uint8_t* p = shot.At(x, y);
      EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;
      EXPECT_EQ(p[2], red ? 0 : 255) << x << "," << y;
    }
  }
}

// A development bundle (the settings ask for the target runner) fetches its
// game from the IDE's address in the settings, in place of the game it holds.
TEST(Window, ADevelopmentBundleRunsTheGameTheIdeServes) {
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  CTempFolder folder;
  CHttpTestServer server(folder.Path(), kIdePackageHandler);
  ASSERT_GT(server.Port(), 0);
  const std::string message = "  conv.s.v\n  call.i show_debug_message 1\n  popz.v\nend\n";
  WriteBytes(folder.File("package/assets/game.ios"), Game("global_init\n  push.s \"from the IDE\"\n" + message));
  ASSERT_EQ(std::system(("cd " + folder.File("package") +
                         " && python3 -c \"import zipfile; z = zipfile.ZipFile('../GameAssetsIOS.zip', 'w'); "
                         "z.write('assets/game.ios'); z.close()\"")
                            .c_str()),
            0);
  WriteBytes(folder.File("bundle/games/game.ios"), Game("global_init\n  push.s \"from the bundle\"\n" + message));
  std::ofstream(folder.File("bundle/app_settings.ini"))
      << "[Settings]\nZTTargetRunner = 1\nZTHostIP = 127.0.0.1\nZTHostPort = " << server.Port() << "\n";
  const SRunResult run =
      RunProgram(folder,
                 UnderXvfb({VANTOR_BINARY, "--max-frames", "2", "--no-frame-limit", "--save-dir", folder.File("save"),
                            folder.File("bundle")}),
                 0, {kGles2, {"NO_PROXY", "127.0.0.1"}});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectTheIdeGameRan(run, server.Port(), folder);
}

}  }  // namespace
