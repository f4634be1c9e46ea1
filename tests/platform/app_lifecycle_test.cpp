// The application's life cycle: the orientation mask of the settings, SDL's
// window and application events as resign, activate and terminate, each
// reaching the pause request, the frame driver and the extension instances
// once; launch options; the audio interruption glue.
#include "platform/app_delegate.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/app_settings.h"
#include "platform/frame_driver.h"
#include "platform/platform_frame.h"
#include "runner/engine_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

// One line for each extension message, in the order of arrival. The hooks that fill these vectors
// capture nothing, so the records live at namespace scope; SetUp empties this one and g_pushes.
std::vector<std::string> g_messages;
std::vector<std::string> g_pushes;
// SetUp leaves this one alone; the interruption test clears it itself.
std::vector<std::string> g_audio;

// The mask is a sum of bits: portrait gives 4, upside down 8, and the two landscapes together 3,
// so all four names give 3 + 4 + 8 = 15. An unknown name such as "Sideways" adds nothing. Names
// are matched with their case, so the lower-case "portrait" counts as unknown, and a list without
// one known name falls back to 15.
TEST(AppOrientation, MaskFromTheSettingsNames) {
  struct SCase {
    std::vector<std::string> names;
    int32_t mask;
  } const cases[] = {
      {{"UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"}, 3},
      {{"UIInterfaceOrientationPortrait", "UIInterfaceOrientationPortraitUpsideDown",
        "UIInterfaceOrientationLandscapeLeft", "UIInterfaceOrientationLandscapeRight"},
       15},
      {{"UIInterfaceOrientationPortrait"}, 4},
      {{"UIInterfaceOrientationPortraitUpsideDown", "Sideways"}, 8},
      // None named: every orientation rather than none.
      {{}, 15},
      {{"UIInterfaceOrientationportrait"}, 15},
  };
  for (const SCase& c : cases) EXPECT_EQ(App_OrientationMask(c.names), c.mask) << c.names.size();
}

// The life cycle works on process-wide state: the frame driver, the pause flag, the settings and
// the hooks. SetUp therefore puts each test on a known footing with recording hooks, and TearDown
// puts the state back for tests that run later in the same process.
class AppLifecycleTest : public ::testing::Test {
 protected:
  // Started once for the whole suite, and with the event subsystem alone, so the tests need no
  // window of their own.
  static void SetUpTestSuite() { ASSERT_EQ(SDL_Init(SDL_INIT_EVENTS), 0) << SDL_GetError(); }
  static void TearDownTestSuite() { SDL_Quit(); }
  void SetUp() override {
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // what earlier users of SDL left queued
    g_messages.clear();
    g_pushes.clear();
    // A new driver starts its counters again, which lets the tests compare Starts() and Stops()
    // with exact numbers.
    GLView_FrameDriver = CFrameDriver();
    Zanthe_PauseRequested = false;
    App_SetExtensionMessageHook([](const SExtensionMessage& m) {
      std::string line = m.selector;
      // Null parts are left out, while an empty but non-null part still adds its space. The
      // recorded line thus tells a missing argument from an empty one.
      for (const char* part : {m.url, m.source, m.annotation, m.text})
        if (part != nullptr) line += std::string(" ") + part;
      g_messages.push_back(line);
    });
    App_SetPushEventHook([](int32_t status, int32_t kind, const char* text) {
      g_pushes.push_back(std::to_string(status) + " " + std::to_string(kind) + " " + text);
    });
    // Both landscape names are set, which is where the mask of 3 expected after launch comes from.
    // The text must be in place before App_DidFinishLaunching reads it.
    AppSettings_SetText("[Settings]\nUISupportedInterfaceOrientations = UIInterfaceOrientationLandscapeLeft "
                        "UIInterfaceOrientationLandscapeRight\n");
  }
  void TearDown() override {
    AppSettings_Reload();
    GLView_FrameDriver = CFrameDriver();
    IOS_AllowedOrientations = kOrientationAll;
    Zanthe_PauseRequested = false;
    // Registers the engine's hooks again after the tests have installed their recording ones.
    Engine_RegisterHooks();
  }
  // Pushes the event through SDL's queue and delivers what comes out.
  static std::vector<EAppEvent> PushAndPump(SDL_Event event) {
    // SDL_PushEvent answers 1 for a queued event, 0 for one dropped by a filter and a negative
    // number on error, so anything but 1 means there is nothing to deliver.
    EXPECT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    // Holds an answer for each event that came out, not just the pushed one. Comparing it with a
    // one-element list also fails if SDL queued a further event of its own.
    std::vector<EAppEvent> seen;
    SDL_Event out;
    while (SDL_PollEvent(&out)) seen.push_back(App_HandleSdlEvent(out));
    return seen;
  }
  // SDL gives all window events one type and puts the actual kind in a second field, so both have
  // to be set.
  static SDL_Event WindowEvent(Uint8 what) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = what;
    return event;
  }
  // For events told apart by their type alone: quitting and the moves to and from the background.
  static SDL_Event Plain(Uint32 type) {
    SDL_Event event{};
    event.type = type;
    return event;
  }
};

TEST_F(AppLifecycleTest, LaunchTakesTheMaskStartsTheDriverAndQueuesTheNotification) {
  SLaunchOptions options;
  options.localNotification = true;
  options.notificationData = "reward=5";
  options.url = "vantor://open";
  App_DidFinishLaunching(&options);
  EXPECT_EQ(IOS_AllowedOrientations, 3);
  EXPECT_TRUE(GLView_FrameDriver.IsAnimating());
  // The text follows the push hook's format: status 1, kind 2, then the notification's data.
  EXPECT_EQ(g_pushes, (std::vector<std::string>{"1 2 reward=5"}));
  ASSERT_NE(App_LaunchOptions(), nullptr);
  EXPECT_EQ(App_LaunchOptions()->url, "vantor://open");

  // A launch without options clears the options kept from the previous launch. It also posts no
  // notification, so the count of pushes stays at the 1 from above.
  App_DidFinishLaunching(nullptr);
  EXPECT_EQ(App_LaunchOptions(), nullptr);
  EXPECT_EQ(g_pushes.size(), 1u);
}

// The steps build on each other. Launch makes the first start, losing focus the first stop, and
// regaining it the second start; a repeated gain leaves the driver's count at 2 but still sends
// another onResume.
TEST_F(AppLifecycleTest, SdlEventsResignActivateAndTerminateOnceEach) {
  App_DidFinishLaunching(nullptr);
  ASSERT_EQ(GLView_FrameDriver.Starts(), 1);

  EXPECT_EQ(PushAndPump(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)), std::vector<EAppEvent>{EAppEvent::kResignActive});
  EXPECT_TRUE(Zanthe_PauseRequested);
  EXPECT_FALSE(GLView_FrameDriver.IsAnimating());
  EXPECT_EQ(GLView_FrameDriver.Stops(), 1);
  EXPECT_EQ(g_messages, std::vector<std::string>{"onPause"});

  // Focus comes back twice: the driver starts once, each activation is heard.
  EXPECT_EQ(PushAndPump(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)), std::vector<EAppEvent>{EAppEvent::kBecomeActive});
  EXPECT_EQ(PushAndPump(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)), std::vector<EAppEvent>{EAppEvent::kBecomeActive});
  EXPECT_TRUE(GLView_FrameDriver.IsAnimating());
  EXPECT_EQ(GLView_FrameDriver.Starts(), 2);
  EXPECT_EQ(g_messages, (std::vector<std::string>{"onPause", "onResume", "onResume"}));

  // Entering the background resigns like a lost focus; other window events are not life-cycle messages.
  EXPECT_EQ(PushAndPump(Plain(SDL_APP_WILLENTERBACKGROUND)), std::vector<EAppEvent>{EAppEvent::kResignActive});
  EXPECT_EQ(PushAndPump(WindowEvent(SDL_WINDOWEVENT_MOVED)), std::vector<EAppEvent>{EAppEvent::kNone});
  EXPECT_EQ(PushAndPump(Plain(SDL_APP_DIDENTERFOREGROUND)), std::vector<EAppEvent>{EAppEvent::kBecomeActive});

  // Drops the messages of the background and foreground events, so that the list below holds what
  // quitting sends and nothing else. That list is a lone onStop: terminating stops the driver
  // without also sending an onPause.
  g_messages.clear();
  EXPECT_EQ(PushAndPump(Plain(SDL_QUIT)), std::vector<EAppEvent>{EAppEvent::kTerminate});
  EXPECT_FALSE(GLView_FrameDriver.IsAnimating());
  EXPECT_EQ(g_messages, std::vector<std::string>{"onStop"});
}

// The expected line shows the order of the arguments: URL, source application, annotation. In the
// second line "event:" is the selector and the event's name follows as a part.
TEST_F(AppLifecycleTest, OpenUrlAnswersYesAndForwardsItsThreeArguments) {
  EXPECT_TRUE(App_OpenURL("vantor://a", "com.example", "note"));
  App_SendEvent("ad_closed");
  EXPECT_EQ(g_messages, (std::vector<std::string>{"onOpenURL:sourceApplication:annotation: vantor://a com.example note",
                                                  "event: ad_closed"}));
  // No extension list: still yes.
  App_SetExtensionMessageHook(nullptr);
  EXPECT_TRUE(App_OpenURL("vantor://b", "", ""));
}

TEST_F(AppLifecycleTest, InterruptionsPauseAndResumeTheAudio) {
  g_audio.clear();
  // The hooks go in as a pair, pause first and resume second. Code 1 calls the first, code 0 the
  // second, and another value such as 7 calls neither, which leaves two entries for three calls.
  App_SetAudioInterruptionHooks({[] { g_audio.push_back("pause"); }, [] { g_audio.push_back("resume"); }});
  App_HandleInterruption(1);
  App_HandleInterruption(0);
  App_HandleInterruption(7);
  EXPECT_EQ(g_audio, (std::vector<std::string>{"pause", "resume"}));
  // An empty pair takes the recording lambdas out again, as TearDown has no line of its own for
  // them.
  App_SetAudioInterruptionHooks({});
}

}  }  // namespace
