/*
 * Turns SDL events and host calls into life-cycle steps: each starts or stops the frame driver and
 * passes a message on to the extensions. The extensions, the push queue and the audio engine are
 * reached only through hooks kept here, which start out null and are tested before each call, so
 * an unregistered one just drops its message. Hooks that should see the launch must be registered
 * before App_DidFinishLaunching, as nothing is stored for later delivery.
 */
#include "platform/app_delegate.h"

#include <SDL2/SDL_events.h>

#include <memory>

#include "foundation/console.h"
#include "platform/app_settings.h"
#include "platform/frame_driver.h"
#include "platform/platform_frame.h"

int32_t IOS_AllowedOrientations = kOrientationAll;

namespace {

TExtensionMessageHook g_extensionMessage = nullptr;
TPushEventHook g_pushEvent = nullptr;
SAudioInterruptionHooks g_audio;
std::unique_ptr<SLaunchOptions> g_launchOptions;

// The message only borrows its strings, so a hook that needs them after it returns has to copy
// them.
void SendToExtension(const SExtensionMessage& message) {
  if (g_extensionMessage != nullptr) g_extensionMessage(message);
}

void SendSelector(const char* selector) {
  SExtensionMessage message;
  message.selector = selector;
  SendToExtension(message);
}

}  // namespace

// Combines the names by OR, so order and duplicates don't matter: Portrait (4) with LandscapeLeft
// (2) gives 6.
int32_t App_OrientationMask(const std::vector<std::string>& names) {
  int32_t mask = 0;
  for (const std::string& name : names) {
    if (name == "UIInterfaceOrientationPortrait") mask |= kOrientationPortrait;
    else if (name == "UIInterfaceOrientationPortraitUpsideDown") mask |= kOrientationPortraitUpsideDown;
    else if (name == "UIInterfaceOrientationLandscapeLeft") mask |= kOrientationLandscapeLeft;
    else if (name == "UIInterfaceOrientationLandscapeRight") mask |= kOrientationLandscapeRight;
  }
  return mask != 0 ? mask : kOrientationAll;
}

const SLaunchOptions* App_LaunchOptions() { return g_launchOptions.get(); }

void App_SetExtensionMessageHook(TExtensionMessageHook hook) { g_extensionMessage = hook; }
void App_SetPushEventHook(TPushEventHook hook) { g_pushEvent = hook; }
void App_SetAudioInterruptionHooks(SAudioInterruptionHooks hooks) { g_audio = hooks; }

void App_DidFinishLaunching(const SLaunchOptions* options) {
  IOS_AllowedOrientations = App_OrientationMask(AppSettings_GetList("UISupportedInterfaceOrientations"));
  GLView_FrameDriver.Start();
  // Comes before the null test so that a launch without options doesn't leave those of an earlier
  // one. Pointers from App_LaunchOptions are invalid from here on.
  g_launchOptions.reset();
  if (options == nullptr) return;
  if (options->localNotification) {
    DebugConsole->Output("---Launched with Local Notification: body=%s\n", options->notificationData.c_str());
    // The options are stored only afterwards, so App_LaunchOptions still answers null inside this
    // hook.
    if (g_pushEvent != nullptr) g_pushEvent(1, 2, options->notificationData.c_str());
  }
  // Keeps a copy, so the caller's options need not outlive the call.
  g_launchOptions = std::make_unique<SLaunchOptions>(*options);
}

void App_WillResignActive() {
  Zanthe_RequestPauseEvent();
  GLView_FrameDriver.Stop();
  SendSelector("onPause");
}

void App_DidBecomeActive() {
  GLView_FrameDriver.Start();
  SendSelector("onResume");
}

void App_WillTerminate() {
  DebugConsole->Output("appWillTerminate!\n");
  GLView_FrameDriver.Stop();
  SendSelector("onStop");
}

bool App_OpenURL(const char* url, const char* source, const char* annotation) {
  SExtensionMessage message;
  message.selector = "onOpenURL:sourceApplication:annotation:";
  message.url = url;
  message.source = source;
  message.annotation = annotation;
  SendToExtension(message);
  return true;
}

void App_SendEvent(const char* text) {
  SExtensionMessage message;
  message.selector = "event:";
  message.text = text;
  SendToExtension(message);
}

void App_HandleInterruption(int32_t type) {
  // Any type other than 1 is logged as an end, though only 0 resumes the audio.
  DebugConsole->Output("Session interrupted > --- %s ---\n", type == 1 ? "Begin Interruption" : "End Interruption");
  if (type == 1) {
    if (g_audio.pause != nullptr) g_audio.pause();
  } else if (type == 0) {
    if (g_audio.resume != nullptr) g_audio.resume();
  }
}

// Works in two steps, first choosing the message and then delivering it, so several SDL events can
// share one handler. Repeats aren't merged: focus lost followed by entering the background calls
// App_WillResignActive twice.
EAppEvent App_HandleSdlEvent(const SDL_Event& event) {
  EAppEvent what = EAppEvent::kNone;
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) what = EAppEvent::kResignActive;
      else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) what = EAppEvent::kBecomeActive;
      break;
    case SDL_APP_WILLENTERBACKGROUND: what = EAppEvent::kResignActive; break;
    case SDL_APP_DIDENTERFOREGROUND: what = EAppEvent::kBecomeActive; break;
    case SDL_APP_TERMINATING:
    case SDL_QUIT: what = EAppEvent::kTerminate; break;
    default: break;
  }
  switch (what) {
    case EAppEvent::kResignActive: App_WillResignActive(); break;
    case EAppEvent::kBecomeActive: App_DidBecomeActive(); break;
    case EAppEvent::kTerminate: App_WillTerminate(); break;
    case EAppEvent::kNone: break;
  }
  return what;
}
