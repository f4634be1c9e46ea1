/*
 * Carries the program from its first frame to a running game, one state a frame, so the host keeps
 * control between steps. A game in the bundle goes from the splash straight to the runner;
 * otherwise an archive is fetched over HTTP into the save area, unpacked and checked, and a
 * failure leads back to choosing the source. Drawing, running and status output go through hooks
 * kept in file-wide variables, and a hook left null is skipped or replaced by a default. The
 * splash image and the download handle belong to the machine and are released through their own
 * helpers.
 */
#include "platform/startup_machine.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "foundation/area_walk.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/memory.h"
#include "foundation/timing.h"
#include "host/http_client.h"
#include "platform/app_settings.h"
#include "platform/gl_view.h"
#include "platform/platform_frame.h"
#include "platform/platform_services.h"

namespace {

SStartupRunnerHooks g_runner;
SStartupDisplayHooks g_display;
TStartupStatusHook g_status = nullptr;
bool (*g_gameInBundle)() = nullptr;
int64_t (*g_now)() = nullptr;
void (*g_sleep)(int64_t) = nullptr;

constexpr const char* kArchiveName = "GameAssetsIOS.zip";
constexpr int64_t kDefaultSplashTime = 500000;

int64_t MachineNow() { return g_now != nullptr ? g_now() : Timing_Time(); }

void Sleep(int64_t microseconds) {
  if (g_sleep != nullptr) g_sleep(microseconds);
  else Timing_Sleep(microseconds);
}

// The splash name of a device kind ("%s" takes the suffix); null for kinds without one.
const char* SplashFormat(int32_t kind) {
  switch (kind) {
    case 0: return "games/splash%s";
    case 1: return "games/splash_retina%s";
    case 2: return "games/splash_ipad%s";
    case 3: return "games/splash_ipad_retina%s";
    case 4: return "games/splash_iphone5%s";
    case 5: return "games/splash_iphone6%s";
    case 6: return "games/splash_iphone6plus%s";
    case 9: return "games/splash_iphone7%s";
    case 10: return "games/splash_iphone7plus%s";
    case 11: return "games/splash_iphone8%s";
    case 12: return "games/splash_iphone8plus%s";
    case 13: return "games/splash_iphonese%s";
    case 14: return "games/splash_iphonex%s";
    default: return nullptr;
  }
}

std::string SuffixedName(const char* format, const char* suffix) {
  char name[128];
  std::snprintf(name, sizeof name, format, suffix);
  return name;
}

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

void Startup_SetRunnerHooks(const SStartupRunnerHooks& hooks) { g_runner = hooks; }
void Startup_SetDisplayHooks(const SStartupDisplayHooks& hooks) { g_display = hooks; }
void Startup_SetStatusHook(TStartupStatusHook hook) { g_status = hook; }
void Startup_SetGameFileHook(bool (*gameInBundle)()) { g_gameInBundle = gameInBundle; }
void Startup_SetClockHooks(int64_t (*now)(), void (*sleep)(int64_t)) {
  g_now = now;
  g_sleep = sleep;
}

// The length is checked before the conversion, so std::stol sees at most 99999 and cannot
// overflow; "0" and "70000" then fail the range check. A bracketed host needs at least four
// characters, as in "[::]", and may hold hex digits, colons and dots. It is a check of characters,
// not a full parse of the address.
bool Startup_ValidIdeAddress(const std::string& host, const std::string& port) {
  if (!AllDigits(port) || port.size() > 5) return false;
  const long number = std::stol(port);
  if (number < 1 || number > 65535) return false;
  if (host.empty() || host.size() > 253) return false;
  if (host.front() == '[') {
    if (host.size() < 4 || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i) {
      const char c = host[i];
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    }
    return true;
  }
  for (char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-')) return false;
  return host.front() != '-' && host.front() != '.';
}

// The download and the splash are released first, because the assignment that follows overwrites
// the handle and the pointer with their defaults and nothing could release them afterwards.
void CStartupMachine::Reset(bool displayLink) {
  CancelDownload();
  FreeSplashImage();
  *this = CStartupMachine();
  m_State = displayLink ? 1 : 2;
}

int32_t CStartupMachine::RenderTheScene() {
  int64_t presentTime = 0;
  // Nothing is presented unless a frame is ready, and the time then stays 0. The duration goes
  // into a local and is stored after the step, so during the step m_PresentTime still holds the
  // previous frame's value.
  auto present = [&] {
    if (!m_FrameReady) return;
    const int64_t start = MachineNow();
    if (g_display.present != nullptr) g_display.present();
    presentTime = MachineNow() - start;
  };
  // With the display link the frame drawn in one tick is shown at the start of the next.
  if (Platform_DisplayLinkInUse) present();
  const double t = double(MachineNow()) * 1e-6;
  // The first frame takes its own time as the previous one. Its difference is 0, which the
  // measuring state rejects as a sample.
  if (m_Previous < 0) m_Previous = t;
  if (g_display.bindFramebuffer != nullptr) g_display.bindFramebuffer();
  m_FrameReady = true;
  Step(t);
  if (!Platform_DisplayLinkInUse) present();
  m_PresentTime = presentTime;
  m_Previous = t;
  return m_Fps;
}

void CStartupMachine::Step(double t) {
  switch (m_State) {
    case 1: {
      const double dt = t - m_Previous;
      // The frame counter starts at 1, so the eleventh frame is the first that can be sampled. A
      // frame of 0.05 s or more adds no sample, so the state lasts until ten frames qualify.
      if (m_FrameCounter >= 11 && dt > 0 && dt < 0.05) {
        // A running mean with a count that starts at 1: a first sample of 0.016 replaces the
        // initial 0, and a second of 0.018 gives 0.016 + 0.002 / 2 = 0.017.
        m_Mean += (dt - m_Mean) / m_SampleCount;
        ++m_SampleCount;
      }
      ++m_FrameCounter;
      if (m_SampleCount >= 11) {
        // The rate is the inverse of the mean frame time: 0.02 s gives 50 frames per second.
        if (m_Mean > 0) Platform_DisplayRefreshRate = float(1.0 / m_Mean);
        m_State = 2;
      }
      break;
    }
    case 2:
      m_State = 3;
      if (g_display.clear != nullptr) g_display.clear();
      break;
    case 3: ChooseSourceAndShowSplash(); break;
    case 4: FindIde(); break;
    case 5: WaitForDownload(); break;
    case 6:
      // The label gets a frame of its own because the unpacking in the next state runs to its end
      // within one step.
      SetLabel("status", m_Status, "Downloaded: Expanding...");
      m_State = 7;
      break;
    case 7: Unpack(); break;
    case 8:
      SetLabel("status", m_Status, "Error, will retry...");
      m_State = 3;
      RedrawSplash();
      break;
    case 9: StartRunner(); break;
    case 11: Running(); break;
    default: break;
  }
}

void CStartupMachine::ChooseSourceAndShowSplash() {
  const bool inBundle =
      g_gameInBundle != nullptr ? g_gameInBundle() : LoadSave_BundleFileExists("games/game.ios");
  // The mere presence of the setting forces the download, whatever its value and even if the
  // bundle holds a game.
  if (AppSettings_Has("ZTTargetRunner") || !inBundle) {
    m_GameInBundle = false;
    m_State = 4;
  } else {
    m_State = 9;
  }
  if (g_runner.setGameInBundle != nullptr) g_runner.setGameInBundle(m_GameInBundle);
  FreeSplashImage();
  m_SplashShown = MachineNow();
  // Nothing shows a splash (a run without a window): none is read, and its time has passed.
  if (g_display.drawSplash == nullptr) {
    // Moving the start back by the splash time leaves StartRunner nothing to wait for: shown at
    // 1000000 with a splash time of 500000 becomes 500000, and the sum of the two is no later than
    // the present.
    m_SplashShown -= g_runner.splashTime != nullptr ? g_runner.splashTime() : kDefaultSplashTime;
    return;
  }
  const bool portrait = GLView_StatusBarOrientation == kStatusBarPortrait ||
                        GLView_StatusBarOrientation == kStatusBarPortraitUpsideDown;
  const char* suffix = portrait ? "_portrait.png" : ".png";
  if (const char* format = SplashFormat(IOS_GetDeviceKind())) {
    const std::string name = SuffixedName(format, suffix);
    DebugConsole->Output("ES2 rendering %s\n", name.c_str());
    m_Splash = LoadSave_ReadBundleFile(name.c_str(), &m_SplashSize);
  }
  // Reached with no image when the device kind has no name of its own, such as 7, or when its file
  // could not be read.
  if (m_Splash == nullptr) {
    DebugConsole->Output("ES2 fallback to splash.png\n");
    m_Splash = LoadSave_ReadBundleFile(SuffixedName("games/splash%s", suffix).c_str(), &m_SplashSize);
  }
  RedrawSplash();
  // Taken again after the drawing, so that reading and decoding the image do not eat into the time
  // it is visible.
  m_SplashShown = MachineNow();
}

void CStartupMachine::FindIde() {
  std::string host, port;
  // Both preferences must exist. If either is missing, both are written from the settings or the
  // built-in defaults and the state stays 4, so the next frame tries the read again.
  if (UserDefaults_Get("host_ip_address_preference", host) && UserDefaults_Get("host_port_preference", port)) {
    m_DownloadView = true;
    CancelDownload();
    if (!Startup_ValidIdeAddress(host, port)) {
      // The URL is made of these two texts only: anything that could lead elsewhere is refused.
      DebugConsole->Output("Download Error : the IDE address %s port %s is not a host and port\n", host.c_str(),
                           port.c_str());
      m_State = 8;
    } else {
      const std::string archive = LoadSave_GetSavePath(kArchiveName);
      File_CreateParentDirectory(archive);
      const std::string url = "http://" + host + ":" + port + "/" + kArchiveName;
      std::string version;
      AppSettings_Get("CFBundleVersion", version);
      SetLabel("host", m_Host, host + " port " + port);
      SetLabel("status", m_Status, "Connecting...");
      SetLabel("version", m_Version, "v" + version);
      if (archive.empty()) {
        DebugConsole->Output("Download Error : no save area for %s\n", kArchiveName);
        m_State = 8;
      } else {
        m_Download = Host_HttpDownloadStart(url, archive);
        m_State = 5;
      }
    }
  } else {
    std::string value;
    UserDefaults_Set("host_ip_address_preference", AppSettings_Get("ZTHostIP", value) ? value.c_str() : "127.0.0.1");
    UserDefaults_Set("host_port_preference", AppSettings_Get("ZTHostPort", value) ? value.c_str() : "51268");
    UserDefaults_Synchronize();
  }
  RedrawSplash();
}

void CStartupMachine::WaitForDownload() {
  if (IOS_GetDeviceKind() >= 0 && IOS_GetDeviceKind() <= 6) RedrawSplash();
  const SHttpDownloadState state = Host_HttpDownloadPoll(m_Download);
  switch (state.stage) {
    case SHttpDownloadState::kRunning:
      // The label waits for the first bytes and a nonzero length. Setting it each frame costs
      // little, since SetLabel drops a text that has not changed.
      if (state.received > 0 && state.length != 0) SetLabel("status", m_Status, "Downloading...");
      break;
    case SHttpDownloadState::kFinished:
      CancelDownload();
      m_State = 6;
      break;
    case SHttpDownloadState::kFailed:
    // A handle the client does not know counts as a failure; otherwise the machine would wait in
    // this state for good.
    case SHttpDownloadState::kUnknown:
      DebugConsole->Output("Download Error : %s\n", state.error.c_str());
      CancelDownload();
      m_State = 8;
      break;
  }
}

void CStartupMachine::Unpack() {
  const std::string directory = LoadSave_GetSavePath("game");
  const std::string archive = LoadSave_GetSavePath(kArchiveName);
  int32_t entries = 0;
  if (!directory.empty() && !archive.empty()) {
    // What an earlier package left behind never counts for this one.
    LoadSave_RemoveTree(directory);
    File_CreateDirectory(directory + "/assets");
    entries = LoadSave_UnzipFile(directory.c_str(), archive.c_str(), nullptr, 0, 0);
  }
  // A missing save area ends here too, as the count then stays 0. The way back is directly to
  // state 3, so the general error label of state 8 does not replace this one.
  if (entries < 1) {
    SetLabel("status", m_Status, "Error on Expand, will retry...");
    m_State = 3;
    return;
  }
  const std::string game = directory + "/assets/game.ios";
  struct stat info;
  // Entries alone do not make a package: the game must be a regular file at this path, and a
  // directory of that name is refused.
  if (Area_Stat(game.c_str(), &info, false) == 0 && S_ISREG(info.st_mode)) {
    if (g_runner.setGameFileName != nullptr) g_runner.setGameFileName(game.c_str());
    m_DownloadView = false;
    m_State = 9;
  } else {
    SetLabel("status", m_Status, "Not an iOS package, will retry...");
    m_State = 3;
  }
}

void CStartupMachine::StartRunner() {
  DebugConsole->Output("InitRunner\n");
  FreeSplashImage();
  if (g_runner.initRunner != nullptr) g_runner.initRunner();
  const int64_t splashTime = g_runner.splashTime != nullptr ? g_runner.splashTime() : kDefaultSplashTime;
  // Measured after the runner's initialisation, so that work counts towards the splash time: with
  // 500000 wanted and 300000 gone since the splash appeared, 200000 are slept. A following game
  // uses the same m_SplashShown, so its wait has normally run out.
  const int64_t wait = splashTime + m_SplashShown - MachineNow();
  if (wait > 0) Sleep(wait);
  m_State = 11;
  // The view lays itself out again and draws at once: the first running frame runs now.
  m_FrameReady = true;
  Running();
}

void CStartupMachine::Running() {
  if (m_Finished) return;
  // Cleared before the frame and set again by the display hook's answer, so a frame that drew
  // nothing is not presented. Without that hook no running frame is presented.
  m_FrameReady = false;
  if (g_runner.processFrame != nullptr) m_Fps = g_runner.processFrame();
  if (g_display.framePresented != nullptr) m_FrameReady = g_display.framePresented();
  // Asked after the frame, so the frame that ends the run is still completed. Without this hook
  // the run never counts as ended. The end hook runs once for each ended run, because the next
  // step either starts a runner or returns at the top.
  if (g_runner.running != nullptr && !g_runner.running()) {
    const bool another = g_runner.endRun != nullptr && g_runner.endRun();
    // After an ordinary end the process ends; another game starts from state 9.
    if (another) m_State = 9;
    else m_Finished = true;
  }
}

void CStartupMachine::RedrawSplash() {
  if (m_Splash != nullptr && g_display.drawSplash != nullptr) g_display.drawSplash(m_Splash, int32_t(m_SplashSize));
}

void CStartupMachine::FreeSplashImage() {
  if (m_Splash == nullptr) return;
  // The texture goes before the memory. A drawer that knows its image by address, as
  // SplashView_Draw does, could otherwise take a new image at a reused address for the old one.
  if (g_display.freeSplash != nullptr) g_display.freeSplash();
  MemoryManager::Free(m_Splash);
  m_Splash = nullptr;
  m_SplashSize = 0;
}

// The kept text is the member belonging to the label, passed by reference. Comparing with it
// limits the log line and the hook call to real changes, so callers may repeat a label every
// frame.
void CStartupMachine::SetLabel(const char* label, std::string& kept, const std::string& text) {
  if (kept == text) return;
  kept = text;
  DebugConsole->Output("%s\n", text.c_str());
  if (g_status != nullptr) g_status(label, text.c_str());
}

// Handle 0 means no download, so calling this twice does no harm. It is also used after a finished
// or failed download, to let go of the handle.
void CStartupMachine::CancelDownload() {
  if (m_Download != 0) Host_HttpDownloadCancel(m_Download);
  m_Download = 0;
}
