// The host's window in this process, under a virtual X display of its own:
// WindowUnderXvfb runs this program again under xvfb-run with only the
// WindowDisplay cases, once with the context made through GLX and once
// through EGL, which open the window, size it to a game, read a
// drawn frame back, take pushed SDL events into the touch slots, devices
// and life cycle, and dismiss a message box by a scripted answer.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/run_vantor.h"
#include "host/dialogs.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "host/screenshot.h"
#include "host/window.h"
#include "image_compare.h"
#include "platform/frame_driver.h"
#include "platform/gl_view_touches.h"
#include "platform/interaction_functions.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "platform/window_events.h"
#include "rendering/dialog_prompt.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/render_target.h"

// Mesa, SDL2 and the D-Bus connection SDL opens leave allocations behind at
// exit; the driver is kept loaded so these can name it.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:swrast_dri.so\nleak:libEGL_mesa.so\nleak:libglapi.so\nleak:libLLVM\nleak:libdbus-1.so\n"
         "leak:libSDL2\nleak:libX11.so\n";
}

namespace { namespace VANTOR_UNITY_ID {

constexpr const char* kInner = "VANTOR_WINDOW_DISPLAY_RUN";

bool InnerRun() { return std::getenv(kInner) != nullptr; }

// Both ways of making the window's context: GLX with a GL ES profile (what
// the virtual display offers), and EGL when asked for. The server does not
// reset when its last client leaves (-noreset): a client that connects while
// it resets is refused, the more often the busier the machine. The inner
// run is a child as vantor is (run_vantor.h), its output shown when it
// fails.
TEST(WindowUnderXvfb, TheWindowCasesPassUnderAVirtualDisplayThroughGlxAndEgl) {
  if (InnerRun()) GTEST_SKIP() << "this is the run under the virtual display";
  if (!HaveXvfb()) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  for (const char* path : {"glx", "egl"}) {
    SCOPED_TRACE(path);
    CTempFolder folder;
    // The variables that choose SDL's video driver are the display's alone.
    const SRunResult run = RunProgram(folder, UnderXvfb({self, "--gtest_filter=WindowDisplay.*"}), 0,
                                      {{"SDL_VIDEODRIVER", ""},
                                       {kInner, path},
                                       {"VANTOR_WINDOW_EGL", std::strcmp(path, "egl") == 0 ? "1" : "0"},
                                       {"MESA_GLES_VERSION_OVERRIDE", "2.0"}});
    EXPECT_EQ(run.status, 0) << "printed:\n" << run.out << run.err;
  }
}

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InnerRun()) GTEST_SKIP() << "run under a virtual display by WindowUnderXvfb";
    ASSERT_EQ(Host_Window_Unavailable(), "");
    std::string error;
    ASSERT_TRUE(Host_Window_Open(64, 48, "test", error)) << error;
    ASSERT_TRUE(Host_GLContext_UseWindow(error)) << error;
  }
  void TearDown() override {
    Host_GLContext_Destroy();
    EXPECT_FALSE(Host_Window_IsOpen());
  }
};

TEST_F(WindowDisplay, TheContextIsMadeThroughTheInterfaceAskedFor) {
  EXPECT_EQ(Host_Window_GLInterface(),
            std::strcmp(std::getenv(kInner), "egl") == 0 ? EWindowGL::kEgl : EWindowGL::kGlx);
  // The GL ES library's calls reach the context whichever made it.
  const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(std::string(version).rfind("OpenGL ES 2.0", 0), 0u) << version;
}

// A swap interval set is kept by the window made for a new size, and by a
// window opened later.
TEST_F(WindowDisplay, TheSwapIntervalSetIsKeptAcrossNewWindows) {
  if (!Host_Window_SetSwapInterval(1)) GTEST_SKIP() << "the driver has no swap control (the virtual display's GLX)";
  for (const int32_t interval : {0, 1}) {
    SCOPED_TRACE(interval);
    ASSERT_TRUE(Host_Window_SetSwapInterval(interval));
    EXPECT_EQ(Host_Window_SwapInterval(), interval);
    std::string error;
    ASSERT_TRUE(Host_GLContext_Prepare(72 + interval, 40, error)) << error;
    EXPECT_EQ(Host_GLContext_Width(), 72 + interval);
    EXPECT_EQ(Host_Window_SwapInterval(), interval);
    Host_GLContext_Destroy();
    ASSERT_TRUE(Host_Window_Open(64, 48, "test", error)) << error;
    ASSERT_TRUE(Host_GLContext_UseWindow(error)) << error;
    EXPECT_EQ(Host_Window_SwapInterval(), interval);
  }
}

TEST_F(WindowDisplay, TheWindowTakesTheGamesSizeAndItsFrameReadsBack) {
  EXPECT_EQ(Host_GLContext_Kind(), EGLContextKind::kWindow);
  EXPECT_EQ(Host_GLContext_Framebuffer(), 0u);
  EXPECT_EQ(Host_GLContext_Width(), 64);
  std::string error;
  ASSERT_TRUE(Host_GLContext_Prepare(80, 60, error)) << error;
  EXPECT_EQ(Host_GLContext_Width(), 80);
  EXPECT_EQ(Host_GLContext_Height(), 60);
  gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
  gl.Viewport(0, 0, 80, 60);
  gl.ClearColor(0.0f, 0.5f, 1.0f, 0.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  Host_Screenshot_Capture();
  Host_Window_Present();
  // A file of this process's own: runs side by side share the folder.
  const std::string path = testing::TempDir() + "window_frame_" + std::to_string(getpid()) + ".png";
  ASSERT_TRUE(Host_Screenshot_Write(path, error)) << error;
  SImage image;
  ASSERT_TRUE(Image_ReadPng(path, image, error)) << error;
  std::remove(path.c_str());
  ASSERT_EQ(image.width, 80);
  ASSERT_EQ(image.height, 60);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{79, 59}, std::pair{40, 30}}) {
    const uint8_t* p = image.At(x, y);
    EXPECT_EQ(p[0], 0);
    EXPECT_NEAR(p[1], 128, 1);
    EXPECT_EQ(p[2], 255);
    EXPECT_EQ(p[3], 255);  // the screen as shown is opaque
  }
}

// Pushed events come back through the window's queue like the system's own.
void Deliver(SDL_Event event, bool* quit = nullptr) {
  SDL_PushEvent(&event);
  SDL_Event received;
  while (Host_Window_PollEvent(&received)) {
    const bool ended = WindowEvents_Handle(received);
    if (quit != nullptr && ended) *quit = true;
  }
}

TEST_F(WindowDisplay, PushedEventsReachTheSlotsDevicesAndLifeCycle) {
  IO_SetInputSource(nullptr);
  IO_Init();
  GLView_ResetTouches();
  WindowEvents_Reset();
  WindowEvents_SetSizeSource(Host_Window_GetSize, Host_Window_GetDrawableSize);
  std::string error;
  ASSERT_TRUE(Host_GLContext_Prepare(100, 50, error)) << error;
  WindowEvents_UpdateSize();
  SDL_Event drained;
  while (Host_Window_PollEvent(&drained)) {
  }
  GLView_FrameDriver = CFrameDriver();
  GLView_FrameDriver.Start();

  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.touchId = 3;
  finger.tfinger.fingerId = 1;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.5f;
  Deliver(finger);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 10;
  click.button.y = 20;
  Deliver(click);
  // The finger holds device 0 (the mouse's), so the click has a slot but no device.
  EXPECT_EQ(GLView_Devices[0], &GLView_TouchSlots[0]);
  EXPECT_EQ(GLView_RawX[0], 50 * int32_t(GLView_ContentScale));
  EXPECT_NE(GLView_TouchSlots[1].touch, nullptr);
  EXPECT_EQ(GLView_Devices[1], nullptr);
  IOS_ScanTouches();
  WindowEvents_DeliverDevices();
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));

  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Deliver(focus);
  EXPECT_FALSE(GLView_FrameDriver.IsAnimating());
  focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
  Deliver(focus);
  Deliver(focus);  // a second activation is harmless
  EXPECT_TRUE(GLView_FrameDriver.IsAnimating());
  EXPECT_EQ(GLView_FrameDriver.Starts(), 2);
  bool quit = false;
  SDL_Event ending{};
  ending.type = SDL_QUIT;
  Deliver(ending, &quit);
  EXPECT_TRUE(quit);
  EXPECT_FALSE(GLView_FrameDriver.IsAnimating());

  GLView_FrameDriver = CFrameDriver();
  WindowEvents_SetSizeSource(nullptr, nullptr);
  GLView_ResetTouches();
  GLView_SetWindowSize(0, 0, 0, 0);
  WindowEvents_Reset();
  IO_End();
}

// Typed text (SDL's text input) reaches the keyboard string and the last
// character at the next update; backspace takes a character off.
TEST_F(WindowDisplay, TypedTextReachesTheKeyboardString) {
  IO_SetInputSource(nullptr);
  IO_Init();
  SDL_Event drained;
  while (Host_Window_PollEvent(&drained)) {
  }
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "h\xC3\xA9");
  Deliver(text);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_BACKSPACE;
  Deliver(key);
  key.key.repeat = 1;  // a held backspace goes on taking characters off
  Deliver(key);
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "ey!");
  Deliver(text);
  IO_Update();
  EXPECT_EQ(IO_GetKeyboardString(), "ey!");
  EXPECT_EQ(IO_GetLastChar(), '!');
  EXPECT_TRUE(IO_KeyPressed(8));
  IO_End();
}

int64_t ClickClock = 0;

// Keys and clicks pushed into the window as the checks of the built-ins see
// them in the next step; a second click soon after the first is the right
// button, and a click later the left again.
TEST_F(WindowDisplay, PushedKeysAndClicksReachTheChecksOfTheNextStep) {
  IO_SetInputSource(nullptr);
  IO_Init();
  GLView_ResetTouches();
  WindowEvents_Reset();
  IO_SetDoubleTapClock([] { return ClickClock; });
  SDL_Event drained;
  while (Host_Window_PollEvent(&drained)) {
  }
  auto frame = [] {
    IOS_ScanTouches();
    WindowEvents_DeliverDevices();
    IO_Update();
  };
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_LEFT;
  Deliver(key);
  EXPECT_FALSE(IO_CheckKey(37, IO_KeyDown));
  frame();
  EXPECT_TRUE(IO_CheckKey(37, IO_KeyPressed));
  EXPECT_TRUE(IO_CheckKey(1, IO_KeyDown));
  key.type = SDL_KEYUP;
  Deliver(key);
  frame();
  EXPECT_TRUE(IO_CheckKey(37, IO_KeyReleased));
  EXPECT_TRUE(IO_CheckKey(0, IO_KeyDown));

  const std::vector<std::pair<int64_t, int32_t>> clicks = {{1000000, 1}, {1100000, 2}, {2000000, 1}};
  for (const auto& [at, button] : clicks) {
    SCOPED_TRACE(at);
    ClickClock = at;
    SDL_Event click{};
    click.type = SDL_MOUSEBUTTONDOWN;
    click.button.button = SDL_BUTTON_LEFT;
    click.button.x = 10;
    click.button.y = 20;
    Deliver(click);
    frame();
    EXPECT_TRUE(IO_CheckMouseButton(button, IO_MouseButtonPressed));
    EXPECT_TRUE(IO_CheckMouseButton(-1, IO_MouseButtonDown));
    click.type = SDL_MOUSEBUTTONUP;
    Deliver(click);
    frame();
    EXPECT_TRUE(IO_CheckMouseButton(button, IO_MouseButtonReleased));
    EXPECT_TRUE(IO_CheckMouseButton(0, IO_MouseButtonDown));
  }
  IO_SetDoubleTapClock(nullptr);
  GLView_ResetTouches();
  WindowEvents_Reset();
  IO_End();
}

TEST_F(WindowDisplay, AScriptedAnswerDismissesTheMessageBox) {
  Host_ClearAnswers();
  Host_QueueAnswer(true);
  Host_QueueAnswer(false);
  Host_ShowMessage("a fatal error");  // would wait for a click without the answer
  // The first answer was taken: the next question gets the second.
  EXPECT_FALSE(Host_AskQuestion("", "again?"));
  Host_QueueAnswer(true);
  EXPECT_TRUE(Host_AskQuestion("", "still there?"));
}

// The prompt in the window takes SDL's text-input events: typed text,
// backspace, Return to confirm; in a login Tab moves to the password and
// Escape cancels.
TEST_F(WindowDisplay, TheTextPromptTakesTypedTextFromSdlEvents) {
  Host_ClearAnswers();
  auto type = [](const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", text);
    SDL_PushEvent(&event);
  };
  auto press = [](SDL_Keycode key) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
  };
  type("4");
  type("x");
  press(SDLK_BACKSPACE);
  type("2");
  press(SDLK_RETURN);
  std::string text;
  EXPECT_TRUE(Host_GetString("caption", "how many?", "", text));
  EXPECT_EQ(text, "42");

  type("bob");
  press(SDLK_TAB);
  type("pa#ss");
  press(SDLK_RETURN);
  std::string user, password;
  EXPECT_TRUE(Host_GetLogin("", "", user, password));
  EXPECT_EQ(user, "bob");
  EXPECT_EQ(password, "pa#ss");

  type("ignored");
  press(SDLK_ESCAPE);
  EXPECT_FALSE(Host_GetString("caption", "name?", "d", text));
}

// The prompt as the window shows it: each time it is drawn, the pixels of the
// window read back before the swap.
struct SPromptFrame {
  std::string field;                 // the field typed into, as shown
  std::vector<uint8_t> box;          // the box's pixels, RGBA
  int32_t changedInside = 0;         // box pixels that are not the background
  int32_t changedOutside = 0;        // pixels outside the box that are
};
constexpr int32_t kPromptWidth = 320, kPromptHeight = 200;
constexpr uint8_t kBackground[4] = {0, 0, 255, 255};
std::vector<SPromptFrame>* g_PromptFrames = nullptr;
HostPromptDrawer g_DeviceDrawer = nullptr;

bool ReadingPromptDrawer(const SHostPromptView& view) {
  if (!g_DeviceDrawer(view)) return false;
  std::vector<uint8_t> pixels(size_t(kPromptWidth) * kPromptHeight * 4);
  gl.ReadPixels(0, 0, kPromptWidth, kPromptHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  int32_t bx = 0, by = 0, bw = 0, bh = 0;
  DialogPrompt_Box(view, kPromptWidth, kPromptHeight, &bx, &by, &bw, &bh);
  SPromptFrame frame;
  frame.field = view.fields.empty() ? "" : view.fields[size_t(view.active)];
  for (int32_t row = 0; row < kPromptHeight; ++row) {
    const int32_t y = kPromptHeight - 1 - row;  // rows are read bottom first
    for (int32_t x = 0; x < kPromptWidth; ++x) {
      const uint8_t* p = &pixels[(size_t(row) * kPromptWidth + size_t(x)) * 4];
      const bool background = std::memcmp(p, kBackground, 3) == 0;
      // The border is one pixel round the box.
      const bool inside = x >= bx - 1 && x <= bx + bw && y >= by - 1 && y <= by + bh;
      if (inside) {
        frame.box.insert(frame.box.end(), p, p + 4);
        if (!background) ++frame.changedInside;
      } else if (!background) {
        ++frame.changedOutside;
      }
    }
  }
  g_PromptFrames->push_back(std::move(frame));
  return true;
}

// With the graphics device up, the prompt is a box drawn in the window: it
// shows what was typed (the same text gives the same pixels, other text other
// pixels), nothing is drawn outside it, and the viewport, scissor and
// matrices the game had set are as they were once it is answered.
TEST_F(WindowDisplay, TheTextPromptIsDrawnInTheWindowAndTakesTypedText) {
  Host_ClearAnswers();
  std::string error;
  ASSERT_TRUE(Host_GLContext_Prepare(kPromptWidth, kPromptHeight, error)) << error;
  testing::internal::CaptureStdout();  // the capability probe's lines
  GR_D3D_Init(nullptr, kPromptWidth, kPromptHeight, 0);
  testing::internal::GetCapturedStdout();
  RenderTarget_BindFramebuffer(Host_GLContext_Framebuffer(), kPromptWidth, kPromptHeight);
  gl.Viewport(0, 0, kPromptWidth, kPromptHeight);
  gl.Scissor(0, 0, kPromptWidth, kPromptHeight);
  gl.ClearColor(0.0f, 0.0f, 1.0f, 1.0f);
  gl.Clear(GL_COLOR_BUFFER_BIT);
  // The game's own state while its script asks.
  GR_SetViewportAndScissor(10, 20, 30, 40);
  float projection[16];
  GR_GetMatrix(MATRIX_PROJECTION, projection);
  GLint viewport[4] = {}, scissor[4] = {};
  gl.GetIntegerv(GL_VIEWPORT, viewport);
  gl.GetIntegerv(GL_SCISSOR_BOX, scissor);

  std::vector<SPromptFrame> frames;
  g_PromptFrames = &frames;
  g_DeviceDrawer = Host_SetPromptDrawer(ReadingPromptDrawer);
  ASSERT_NE(g_DeviceDrawer, nullptr) << "the graphics device registers the prompt's drawer";
  const std::string titleBefore = Host_Window_Title();
  SDL_Event drained;
  while (Host_Window_PollEvent(&drained)) {
  }
  for (const char* typed : {"4", "x"}) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::snprintf(event.text.text, sizeof event.text.text, "%s", typed);
    SDL_PushEvent(&event);
  }
  for (SDL_Keycode key : {SDLK_BACKSPACE, SDLK_RETURN}) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.keysym.sym = key;
    SDL_PushEvent(&event);
  }
  std::string text;
  const bool answered = Host_GetString("caption", "how many?", "", text);
  Host_SetPromptDrawer(g_DeviceDrawer);
  g_PromptFrames = nullptr;
  EXPECT_TRUE(answered);
  EXPECT_EQ(text, "4");
  EXPECT_EQ(Host_Window_Title(), titleBefore);

  // The window may ask for a redraw between keys: those frames repeat one.
  std::vector<const SPromptFrame*> changes;
  std::vector<std::string> shown;
  for (const SPromptFrame& frame : frames) {
    SCOPED_TRACE(frame.field);
    EXPECT_GT(frame.changedInside, int32_t(frame.box.size() / 4 / 2)) << "the box covers what was there";
    EXPECT_EQ(frame.changedOutside, 0);
    if (!changes.empty() && changes.back()->field == frame.field) continue;
    changes.push_back(&frame);
    shown.push_back(frame.field);
  }
  ASSERT_EQ(shown, (std::vector<std::string>{"", "4", "4x", "4"}));
  EXPECT_NE(changes[0]->box, changes[1]->box);
  EXPECT_NE(changes[1]->box, changes[2]->box);
  EXPECT_EQ(changes[1]->box, changes[3]->box) << "backspace shows the text as it was";

  EXPECT_EQ(std::vector<int32_t>(GraphicsDevice.appliedViewport, GraphicsDevice.appliedViewport + 4),
            (std::vector<int32_t>{10, 20, 30, 40}));
  GLint viewportAfter[4] = {}, scissorAfter[4] = {};
  gl.GetIntegerv(GL_VIEWPORT, viewportAfter);
  gl.GetIntegerv(GL_SCISSOR_BOX, scissorAfter);
  EXPECT_EQ(std::vector<GLint>(viewportAfter, viewportAfter + 4), std::vector<GLint>(viewport, viewport + 4));
  EXPECT_EQ(std::vector<GLint>(scissorAfter, scissorAfter + 4), std::vector<GLint>(scissor, scissor + 4));
  float projectionAfter[16];
  GR_GetMatrix(MATRIX_PROJECTION, projectionAfter);
  EXPECT_EQ(std::vector<float>(projectionAfter, projectionAfter + 16), std::vector<float>(projection, projection + 16));

  GR_D3D_ReleaseGL();
  GR_D3D_Finish();
  GraphicsDevice.glReady = false;  // the context goes with the window
}

}  }  // namespace
