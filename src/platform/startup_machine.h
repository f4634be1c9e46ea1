// The renderer's start-up state machine, one step a frame:
//  1 measure the display rate (ten unsampled frames, then ten frame times
//    below 0.05 s), 2 clear once, 3 choose the game source and show the
//    splash, 4 find the IDE (write its default host and port, or start the
//    download), 5 wait for the download, 6 downloaded, 7 unpack, 8 download
//    failed, 9 start the runner, 11 running; 10 is never reached.
// What it draws goes through the display hooks (the rendering side binds
// them), what it starts through the runner hooks; the download view's labels
// become log lines and go to the status hook (the window's title).
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct SStartupRunnerHooks {
  int32_t (*initRunner)() = nullptr;
  int32_t (*processFrame)() = nullptr;  // the frame; answers frames per second
  // Ends the run that stopped; answers whether another game follows (as
  // the run's end events left it).
  bool (*endRun)() = nullptr;
  bool (*running)() = nullptr;          // the run goes on
  void (*setGameFileName)(const char* path) = nullptr;
  void (*setGameInBundle)(bool inBundle) = nullptr;
  int64_t (*splashTime)() = nullptr;    // microseconds; unset: 500000
};
void Startup_SetRunnerHooks(const SStartupRunnerHooks& hooks);

struct SStartupDisplayHooks {
  void (*bindFramebuffer)() = nullptr;                          // the view's framebuffer as render target
  void (*clear)() = nullptr;                                    // colour buffer to (0, 0, 0, 0)
  void (*drawSplash)(const uint8_t* image, int32_t size) = nullptr;  // unset: no splash is read or shown
  void (*freeSplash)() = nullptr;                               // the splash texture
  bool (*framePresented)() = nullptr;                           // a frame was drawn this frame
  void (*present)() = nullptr;
};
void Startup_SetDisplayHooks(const SStartupDisplayHooks& hooks);

// A label of the download view changed: "status", "host" or "version".
using TStartupStatusHook = void (*)(const char* label, const char* text);
void Startup_SetStatusHook(TStartupStatusHook hook);

// Whether the bundle holds the game to run (state 3); unset: whether it
// holds games/game.ios. The host, which may be given a game file anywhere,
// answers for itself.
void Startup_SetGameFileHook(bool (*gameInBundle)());

// The clock (microseconds) and the sleep of the machine; unset: Timing_Time
// and Timing_Sleep.
void Startup_SetClockHooks(int64_t (*now)(), void (*sleep)(int64_t microseconds));

class CStartupMachine {
 public:
  // Starts again in state 1 when a display link drives the frames, else 2.
  void Reset(bool displayLink);
  // One frame; answers the frames per second of the last running frame.
  int32_t RenderTheScene();

  int32_t State() const { return m_State; }
  // The run ended and no other game was asked for: the host may stop.
  bool Finished() const { return m_Finished; }
  double MeanFrameTime() const { return m_Mean; }
  int64_t SplashShownTime() const { return m_SplashShown; }
  int64_t PresentTime() const { return m_PresentTime; }
  const std::string& Status() const { return m_Status; }
  bool DownloadViewShown() const { return m_DownloadView; }
  bool GameInBundle() const { return m_GameInBundle; }
  // The last frame waits to be shown.
  bool FrameReady() const { return m_FrameReady; }

 private:
  void Step(double t);
  void ChooseSourceAndShowSplash();
  void FindIde();
  void WaitForDownload();
  void Unpack();
  void StartRunner();
  void Running();
  void RedrawSplash();
  void FreeSplashImage();
  void SetLabel(const char* label, std::string& kept, const std::string& text);
  void CancelDownload();

  int32_t m_State = 2;
  int32_t m_FrameCounter = 1;
  int32_t m_SampleCount = 1;
  double m_Mean = 0;
  double m_Previous = -1.0;
  uint8_t* m_Splash = nullptr;
  int64_t m_SplashSize = 0;
  int64_t m_SplashShown = 0;
  int32_t m_Download = 0;
  bool m_GameInBundle = true;
  bool m_FrameReady = true;
  bool m_Finished = false;
  bool m_DownloadView = false;
  int32_t m_Fps = 60;
  int64_t m_PresentTime = 0;
  std::string m_Status, m_Host, m_Version;
};

// Whether the IDE host and port of the settings may form the download's
// URL: a host name or an IPv4 or bracketed IPv6 address, and a port 1..65535.
bool Startup_ValidIdeAddress(const std::string& host, const std::string& port);
