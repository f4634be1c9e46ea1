// The application's entry and life cycle on the host: the allowed
// orientations from the settings, launch, and the life-cycle messages that
// SDL's window and application events stand for (focus lost or entering the
// background: resign active; focus gained or back in the foreground: become
// active; quit: terminate), each forwarded to the extension instances.
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

union SDL_Event;

// Allowed-orientation mask bits.
constexpr int32_t kOrientationLandscapeRight = 1;
constexpr int32_t kOrientationLandscapeLeft = 2;
constexpr int32_t kOrientationPortrait = 4;
constexpr int32_t kOrientationPortraitUpsideDown = 8;
constexpr int32_t kOrientationAll = 15;

// The allowed-orientation mask (15 at start).
extern int32_t IOS_AllowedOrientations;

// The mask of the settings' "UISupportedInterfaceOrientations" names
// ("UIInterfaceOrientationPortrait", "...PortraitUpsideDown", "...LandscapeLeft",
// "...LandscapeRight"; others count nothing). Settings that name none of
// them allow every orientation: 0 becomes 15.
int32_t App_OrientationMask(const std::vector<std::string>& names);

// What the application was launched with (the host's options).
struct SLaunchOptions {
  bool localNotification = false;  // launched from a local notification
  std::string notificationData;    // its "ntf_data"
  std::string url;                 // a URL to open, empty when none
};
// The options of the launch; null when it had none.
const SLaunchOptions* App_LaunchOptions();

// A message to every extension instance that answers it: selector "onPause",
// "onResume", "onStop", "onOpenURL:sourceApplication:annotation:" (url,
// source, annotation) or "event:" (text). The extension list registers the
// hook; unset, nothing is sent.
struct SExtensionMessage {
  const char* selector = "";
  const char* url = nullptr;
  const char* source = nullptr;
  const char* annotation = nullptr;
  const char* text = nullptr;
};
using TExtensionMessageHook = void (*)(const SExtensionMessage& message);
void App_SetExtensionMessageHook(TExtensionMessageHook hook);

// A push event (status, kind, text) for the push queue; unset: dropped.
using TPushEventHook = void (*)(int32_t status, int32_t kind, const char* text);
void App_SetPushEventHook(TPushEventHook hook);

// The audio engine's side of an interruption; unset: nothing.
struct SAudioInterruptionHooks {
  void (*pause)() = nullptr;
  void (*resume)() = nullptr;
};
void App_SetAudioInterruptionHooks(SAudioInterruptionHooks hooks);

// Launch: the allowed orientations from the settings, the frame driver
// started, launch notifications queued and the options kept (null: none).
void App_DidFinishLaunching(const SLaunchOptions* options);
// Raises the pause request, stops the frame driver, sends onPause.
void App_WillResignActive();
// Starts the frame driver (nothing while running), sends onResume.
void App_DidBecomeActive();
// Logs "appWillTerminate!", stops the frame driver, sends onStop.
void App_WillTerminate();
// Sends onOpenURL:sourceApplication:annotation:; answers true in every case.
bool App_OpenURL(const char* url, const char* source, const char* annotation);
// Sends event: with the text.
void App_SendEvent(const char* text);
// An audio interruption: type 1 began (the audio paused), 0 ended (resumed),
// any other nothing.
void App_HandleInterruption(int32_t type);

enum class EAppEvent { kNone, kResignActive, kBecomeActive, kTerminate };
// The life-cycle message an SDL event stands for, delivered; kNone for any
// other event.
EAppEvent App_HandleSdlEvent(const SDL_Event& event);
