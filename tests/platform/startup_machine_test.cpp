// The start-up state machine driven frame by frame under a fake clock: the
// display-rate measurement, the splash choice, the runner started after the
// splash time, the end of a run, and the IDE download against a local HTTP
// server (valid, misplaced, refused and hostile packages).
#include "platform/startup_machine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/http_server.h"
#include "e2e/run_vantor.h"
#include "foundation/file_layer.h"
#include "platform/app_settings.h"
#include "platform/gl_view.h"
#include "platform/platform_frame.h"
#include "runner/engine_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs the start-up machine one RenderTheScene call at a time against hooks that count calls and
// keep what they are handed. Time is g_now: Frame adds g_step after each call and the sleep hook
// adds the wait it is asked for, so the splash time costs no real time. SetUp resets these
// globals, points the bundle and save folders into a temporary folder and installs the hooks; a
// test then prepares a bundle, settings or a server, calls Reset and steps to the state it checks.
// The hook lambdas capture nothing, so their results are shared through these globals.
int64_t g_now = 0;
// In microseconds: about one frame at 60 Hz.
int64_t g_step = 16667;  // the fake clock moves this much per frame
int g_inits = 0, g_frames = 0, g_exits = 0, g_clears = 0, g_frees = 0;
// -1 until the processFrame hook has run once; later frames leave it alone.
int64_t g_firstFrameAt = -1;
bool g_running = true, g_anotherGame = false, g_inBundle = true;
std::string g_gameFile, g_splash;
// One "label: text" line for each status call, the form Labelled looks for.
std::vector<std::string> g_labels;

// Serves <folder>/package.zip as the IDE package; its port and a closed port go to ports.txt.
const char* const kServerScript = R"PY(
import http.server, os, socket, sys
folder = os.path.dirname(sys.argv[1])
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        path = os.path.join(folder, "package.zip")
        if self.path != "/GameAssetsIOS.zip" or not os.path.exists(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = open(path, "rb").read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
)PY";

// Entries (name, text; a name starting with "link:" is a symbolic link to the text) as a zip file, by python3.
void WriteZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names and texts are pasted between single quotes of the Python source, so they must hold no
  // quote or backslash.
  std::string script = "import zipfile, sys\nz = zipfile.ZipFile(sys.argv[1], 'w')\n";
  for (const auto& [name, text] : entries) {
    if (name.starts_with("link:")) {
      // The upper 16 bits of external_attr carry the Unix mode, here that of a symbolic link; the
      // entry's text is the link's target.
      script += "i = zipfile.ZipInfo('" + name.substr(5) + "')\ni.external_attr = 0o120777 << 16\n";
      script += "z.writestr(i, '" + text + "')\n";
    } else {
      script += "z.writestr('" + name + "', '" + text + "')\n";
    }
  }
  script += "z.close()\n";
  const std::string scriptPath = path + ".py";
  // The temporary stream is closed at the end of this statement, so the script is complete on disk
  // before python3 reads it.
  std::ofstream(scriptPath) << script;
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(std::system(("python3 " + scriptPath + " " + path).c_str()), 0);
}

class StartupMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_now = 1000000;
    g_step = 16667;
    g_inits = g_frames = g_exits = g_clears = g_frees = 0;
    g_firstFrameAt = -1;
    g_running = true;
    g_anotherGame = false;
    g_inBundle = true;
    g_gameFile.clear();
    g_splash.clear();
    g_labels.clear();
    Platform_SetBundleDirectory(folder.File("bundle"));
    // The user defaults are a file in the save folder, so the folder is switched before they are
    // reloaded.
    Platform_SetSaveDirectory(folder.File("save") + "/");
    std::filesystem::create_directories(folder.File("bundle/games"));
    AppSettings_Reload();
    UserDefaults_Reload();
    GLView_SetDeviceKind(15);
    // Sleeping moves the fake clock by the time asked for and returns at once.
    Startup_SetClockHooks([] { return g_now; }, [](int64_t us) { g_now += us; });
    // The splash time is half a second of the fake clock. What endRun returns decides whether the
    // machine finishes or goes back to state 9 for another game.
    Startup_SetRunnerHooks({
        .initRunner = [] { return ++g_inits; },
        .processFrame =
            [] {
              if (g_firstFrameAt < 0) g_firstFrameAt = g_now;
              ++g_frames;
              return 60;
            },
        .endRun =
            [] {
              ++g_exits;
              return g_anotherGame;
            },
        .running = [] { return g_running; },
        .setGameFileName = [](const char* path) { g_gameFile = path; },
        .setGameInBundle = [](bool inBundle) { g_inBundle = inBundle; },
        .splashTime = [] { return int64_t(500000); },
    });
    // The drawer is handed the bytes of the chosen file, so a short text in place of an image
    // shows which file was picked.
    Startup_SetDisplayHooks({
        .clear = [] { ++g_clears; },
        .drawSplash = [](const uint8_t* image, int32_t size) { g_splash.assign(reinterpret_cast<const char*>(image), size); },
        .freeSplash = [] { ++g_frees; },
    });
    Startup_SetStatusHook([](const char* label, const char* text) {
      g_labels.push_back(std::string(label) + ": " + text);
    });
  }
  void TearDown() override {
    machine.Reset(false);
    // Without a server the pid is -1, and kill with -1 would signal every process this user may
    // signal.
    if (server > 0) {
      kill(server, SIGTERM);
      // Reaps the child so that it does not stay behind as a zombie.
      waitpid(server, nullptr, 0);
    }
    Platform_SetSaveDirectory("");
    AppSettings_Reload();
    UserDefaults_Reload();
    GLView_SetDeviceKind(-1);
    Startup_SetClockHooks(nullptr, nullptr);
    Startup_SetStatusHook(nullptr);
    Engine_RegisterHooks();
  }
  // An output stream creates no folders: the name must lie in one SetUp has made, such as games.
  void Bundle(const std::string& name, const std::string& text) { std::ofstream(folder.File("bundle/" + name)) << text; }
  // The clock moves after the call, so the first frame of a test still sees the starting time.
  void Frame() {
    machine.RenderTheScene();
    g_now += g_step;
  }
  // Frames until the state is reached (a download needs real time to arrive).
  bool FramesUntilState(int32_t state, int limit = 3000) {
    // The state is looked at between frames, so one that is entered and left within a single call
    // goes unnoticed. In state 5, 3000 frames of 2 ms allow at least 6 seconds of real time before
    // the answer is false.
    for (int i = 0; i < limit && machine.State() != state; ++i) {
      Frame();
      if (machine.State() == 5) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return machine.State() == state;
  }
  void StartServer() {
    // Keeps requests to the local server from going through a configured proxy; programs differ in
    // which spelling they read.
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    const std::string script = folder.File("server.py"), ports = folder.File("ports.txt");
    std::ofstream(script) << kServerScript << kHttpServeForever;
    server = fork();
    if (server == 0) {
      execlp("python3", "python3", script.c_str(), ports.c_str(), static_cast<char*>(nullptr));
      // Reached only if python3 could not be started. _exit ends the child without running the
      // exit handlers and stream flushes it inherited from the test process.
      _exit(127);
    }
    // The ports file is the sign that the server is ready; the wait gives up after about 10
    // seconds.
    for (int i = 0; i < 2000 && !std::filesystem::exists(ports); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // If the file never came, port keeps its initial 0 and the assertion fails.
    std::ifstream(ports) >> port >> closedPort;
    ASSERT_GT(port, 0);
  }
  void IdeSettings(int serverPort) {
    // Replaces the settings text. The bundle version reappears in the status label as "v1.2".
    AppSettings_SetText(("[Settings]\nZTTargetRunner = 1\nZTHostIP = 127.0.0.1\nZTHostPort = " +
                         std::to_string(serverPort) + "\nCFBundleVersion = 1.2\n")
                            .c_str());
  }
  bool Labelled(const std::string& line) const {
    return std::find(g_labels.begin(), g_labels.end(), line) != g_labels.end();
  }

  // Declared before the machine and therefore destroyed after it, so the files outlast the machine
  // that uses them.
  CTempFolder folder;
  CStartupMachine machine;
  pid_t server = -1;
  int port = 0, closedPort = 0;
};

TEST_F(StartupMachineTest, DisplayRateTakesTenSamplesAfterTenFramesSkippingHitches) {
  // The measurement overwrites this global, so its value is kept and put back for later tests.
  const float rate = Platform_DisplayRefreshRate;
  machine.Reset(true);
  int frames = 0;
  // The limit ends the loop if the machine never leaves state 1.
  while (machine.State() == 1 && frames < 100) {
    g_step = frames == 14 ? 60000 : 16000;  // one hitch among the samples
    Frame();
    ++frames;
  }
  // Ten frames before sampling, ten samples and the skipped hitch.
  EXPECT_EQ(frames, 21);
  // Ten samples of 16000 microseconds give 0.016 s, and 1 / 0.016 is 62.5. With the 60 ms hitch as
  // one of the ten, the mean would be 0.0204.
  EXPECT_DOUBLE_EQ(machine.MeanFrameTime(), 0.016);
  EXPECT_FLOAT_EQ(Platform_DisplayRefreshRate, 62.5f);
  Platform_DisplayRefreshRate = rate;
  // Without a display link nothing is measured: the first frame clears.
  machine.Reset(false);
  Frame();
  EXPECT_EQ(machine.State(), 3);
  EXPECT_EQ(g_clears, 1);
}

TEST_F(StartupMachineTest, SplashByDeviceKindWithItsFallback) {
  Bundle("games/game.ios", "FORM");
  Bundle("games/splash.png", "fallback");
  Bundle("games/splash_iphone5.png", "iphone5");
  Bundle("games/splash_portrait.png", "fallback portrait");
  struct SCase {
    int32_t kind, statusBar;
    const char* drawn;
  } const cases[] = {
      {15, kStatusBarLandscapeLeft, "fallback"},
      {7, kStatusBarLandscapeLeft, "fallback"},
      {4, kStatusBarLandscapeLeft, "iphone5"},
      {4, kStatusBarPortrait, "fallback portrait"},  // no iphone5 portrait file
      {15, kStatusBarPortraitUpsideDown, "fallback portrait"},
  };
  for (const SCase& c : cases) {
    GLView_SetDeviceKind(c.kind);
    GLView_StatusBarOrientation = c.statusBar;
    g_splash.clear();
    machine.Reset(false);
    // The first frame clears, the second chooses and draws the splash.
    Frame();
    Frame();
    EXPECT_EQ(g_splash, c.drawn) << c.kind << " " << c.statusBar;
  }
  // TearDown resets the device kind but not this global, so it is set here for the tests that
  // follow.
  GLView_StatusBarOrientation = kStatusBarLandscapeLeft;
}

TEST_F(StartupMachineTest, AGameInTheBundleStartsTheRunnerAfterTheSplashTimeAndEndsWithTheRun) {
  Bundle("games/game.ios", "FORM");
  Bundle("games/splash.png", "splash");
  machine.Reset(false);
  Frame();  // 2: clear
  Frame();  // 3: splash shown, the game is in the bundle
  EXPECT_EQ(machine.State(), 9);
  EXPECT_TRUE(g_inBundle);
  EXPECT_EQ(g_inits, 0);
  EXPECT_EQ(g_splash, "splash");
  // Read before the next frame, since the wait is measured from this moment.
  const int64_t shown = machine.SplashShownTime();
  Frame();  // 9: the runner starts, its first frame not before the splash time
  EXPECT_EQ(g_inits, 1);
  EXPECT_EQ(g_frees, 1);
  EXPECT_EQ(machine.State(), 11);
  // Starting the runner, freeing the splash and the first game frame all happen within one call.
  EXPECT_EQ(g_frames, 1);
  EXPECT_GE(g_firstFrameAt, shown + 500000);
  Frame();
  EXPECT_EQ(g_frames, 2);
  // The run ends: the runner exits once and the machine is done.
  g_running = false;
  // Of these two frames one is still processed, which makes three in all; once finished, the
  // machine calls neither processFrame nor endRun again.
  Frame();
  Frame();
  EXPECT_EQ(g_exits, 1);
  EXPECT_TRUE(machine.Finished());
  EXPECT_EQ(g_frames, 3);
  // A run that asked for another game starts again from state 9.
  machine.Reset(false);
  g_running = true;
  FramesUntilState(11);
  g_running = false;
  g_anotherGame = true;
  // The run ends here, but endRun now answers true, so the machine returns to state 9 instead of
  // finishing.
  Frame();
  EXPECT_EQ(machine.State(), 9);
  EXPECT_FALSE(machine.Finished());
  g_running = true;
  Frame();
  // One start in the first run, one after the reset and one for the other game.
  EXPECT_EQ(g_inits, 3);
}

// Without a window nothing shows a splash: none is read, and the runner
// starts without waiting for the splash time.
TEST_F(StartupMachineTest, WithoutASplashDrawerTheRunnerStartsAtOnce) {
  Bundle("games/game.ios", "FORM");
  Bundle("games/splash.png", "splash");
  // Replaces the hooks of SetUp; with clear alone named, the drawer and the freeing hook keep
  // their defaults.
  Startup_SetDisplayHooks({.clear = [] { ++g_clears; }});
  machine.Reset(false);
  Frame();  // 2
  Frame();  // 3
  EXPECT_EQ(machine.State(), 9);
  const int64_t before = g_now;
  Frame();  // 9: no wait
  EXPECT_EQ(machine.State(), 11);
  EXPECT_EQ(g_inits, 1);
  // The bound is the splash time counted from before the frame: a wait would have moved the clock
  // at least that far.
  EXPECT_LT(g_firstFrameAt, before + 500000);
  EXPECT_EQ(g_splash, "");
}

TEST_F(StartupMachineTest, EmptySettingsWriteTheDefaultIdeAddressThenTheDownloadStarts) {
  machine.Reset(false);
  Frame();
  Frame();  // 3: no game in the bundle
  EXPECT_EQ(machine.State(), 4);
  EXPECT_FALSE(g_inBundle);
  Frame();  // 4: the defaults are written, the state stays
  EXPECT_EQ(machine.State(), 4);
  // The defaults go through the file: state 4 writes them in one frame and uses them in the next.
  const std::string written = ReadText(folder.File("save/user_defaults.ini"));
  EXPECT_NE(written.find("host_ip_address_preference=\"127.0.0.1\""), std::string::npos) << written;
  EXPECT_NE(written.find("host_port_preference=\"51268\""), std::string::npos) << written;
  Frame();  // 4: the download starts
  // Nothing has to listen on that port, as only the start of the download is checked.
  EXPECT_EQ(machine.State(), 5);
  EXPECT_TRUE(machine.DownloadViewShown());
  EXPECT_TRUE(Labelled("host: 127.0.0.1 port 51268"));
  EXPECT_TRUE(Labelled("status: Connecting..."));
}

TEST_F(StartupMachineTest, AddressesThatCouldLeadElsewhereAreRefused) {
  struct SCase {
    const char* host;
    const char* port;
    bool valid;
  } const cases[] = {
      {"127.0.0.1", "51268", true},     {"ide.local", "80", true},       {"[::1]", "8080", true},
      {"evil.example/x?", "80", false}, {"user@host", "80", false},      {"host", "0", false},
      {"host", "65536", false},         {"host", "80/../x", false},      {"", "80", false},
      {"host:81", "80", false},         {"-host", "80", false},          {"host", "", false},
  };
  // Names, IPv4 and bracketed IPv6 addresses pass. A host with a path, user or port part, a
  // leading dash or no text is refused, and so are ports 0 and 65536, the neighbours of the range
  // 1..65535.
  for (const SCase& c : cases) EXPECT_EQ(Startup_ValidIdeAddress(c.host, c.port), c.valid) << c.host << " " << c.port;
  // A refused address never starts a download: the machine retries through state 8.
  UserDefaults_Set("host_ip_address_preference", "evil.example/x?");
  UserDefaults_Set("host_port_preference", "80");
  machine.Reset(false);
  // Three frames: clear, find no game in the bundle, refuse the address.
  Frame();
  Frame();
  Frame();
  EXPECT_EQ(machine.State(), 8);
  Frame();
  EXPECT_TRUE(Labelled("status: Error, will retry..."));
}

TEST_F(StartupMachineTest, IdeDownloadOfAValidPackageStartsItsGame) {
  StartServer();
  // The server opens the package at each request, so it may be written after the server has
  // started. The settings need the port and have to come later.
  WriteZip(folder.File("package.zip"), {{"assets/game.ios", "FORM"}, {"assets/options.ini", "[iOS]"}});
  IdeSettings(port);
  machine.Reset(false);
  ASSERT_TRUE(FramesUntilState(11)) << machine.State();
  // Entries unpack below save/game with their paths kept, so assets/game.ios ends up here.
  const std::string game = folder.File("save/game/assets/game.ios");
  EXPECT_EQ(g_gameFile, game);
  EXPECT_EQ(ReadText(game), "FORM");
  EXPECT_EQ(g_inits, 1);
  EXPECT_FALSE(g_inBundle);
  EXPECT_FALSE(machine.DownloadViewShown());
  EXPECT_TRUE(Labelled("version: v1.2"));
  EXPECT_TRUE(Labelled("status: Downloaded: Expanding..."));
}

TEST_F(StartupMachineTest, IdeDownloadRetriesAMisplacedGameAndARefusedConnection) {
  StartServer();
  // The game lies at the top of the archive instead of under assets, so the download succeeds but
  // state 7 turns the package down.
  WriteZip(folder.File("package.zip"), {{"game.ios", "FORM"}});
  IdeSettings(port);
  machine.Reset(false);
  ASSERT_TRUE(FramesUntilState(7));
  Frame();
  EXPECT_EQ(machine.State(), 3);
  EXPECT_TRUE(Labelled("status: Not an iOS package, will retry..."));
  EXPECT_EQ(g_inits, 0);

  // The labels of the first half must not satisfy the checks of the second.
  g_labels.clear();
  IdeSettings(closedPort);
  // The port can come from the settings or from the user defaults, so both are set to the closed
  // one.
  UserDefaults_Set("host_port_preference", std::to_string(closedPort).c_str());
  machine.Reset(false);
  ASSERT_TRUE(FramesUntilState(8));
  Frame();
  EXPECT_EQ(machine.State(), 3);
  EXPECT_TRUE(Labelled("status: Error, will retry..."));
  EXPECT_EQ(g_inits, 0);
}

TEST_F(StartupMachineTest, AHostileArchiveWritesNothingOutsideTheGameFolder) {
  StartServer();
  const std::string outside = folder.File("outside");
  std::filesystem::create_directories(outside);
  // Four entries aim outside the game folder: by a leading "..", by ".." inside the path, by an
  // absolute path and by a link. The last is an ordinary game.
  WriteZip(folder.File("package.zip"), {{"../escape.txt", "x"},
                                        {"assets/../../escape2.txt", "x"},
                                        {outside + "/absolute.txt", "x"},
                                        {"link:assets/link", outside},
                                        {"assets/game.ios", "FORM"}});
  IdeSettings(port);
  machine.Reset(false);
  // The refused entries do not stop the rest: the game is still unpacked and started.
  ASSERT_TRUE(FramesUntilState(11)) << machine.State();
  // Seen from save/game, "../escape.txt" would land here; "assets/../../escape2.txt" would land
  // beside it.
  EXPECT_FALSE(std::filesystem::exists(folder.File("save/escape.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("escape2.txt")));
  EXPECT_FALSE(std::filesystem::exists(folder.File("save/escape2.txt")));
  EXPECT_TRUE(std::filesystem::is_empty(outside));
  // symlink_status looks at the link itself; following it would find the existing outside folder.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder.File("save/game/assets/link"))));
  EXPECT_EQ(g_gameFile, folder.File("save/game/assets/game.ios"));
}

}  }  // namespace
