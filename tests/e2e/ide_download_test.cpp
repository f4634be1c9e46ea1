// vantor without a window fetching its game from the IDE: a development
// bundle (the settings ask for the target runner, or the bundle holds no
// game) downloads the package from the settings' host and port, unpacks it
// into the save area and runs it, headless and offscreen alike; a refused
// connection retries until the run is ended.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "http_server.h"
#include "ide_package.h"
#include "run_vantor.h"
#include "test_python.h"

namespace { namespace VANTOR_UNITY_ID {

std::vector<uint8_t> SayingGame(const std::string& text) {
  return Game("global_init\n  push.s \"" + text +
              "\"\n  conv.s.v\n  call.i show_debug_message 1\n  popz.v\nend\n");
}

// The package the IDE serves: assets/game.ios inside GameAssetsIOS.zip.
void WritePackage(const CTempFolder& folder,
                  const std::vector<uint8_t>& game = SayingGame("from the IDE")) {
  WriteBytes(folder.File("package/assets/game.ios"), game);
  ASSERT_EQ(std::system(("cd " + folder.File("package") +
                         " && " + std::string(TestPython()) + " -c \"import zipfile; z = zipfile.ZipFile('../GameAssetsIOS.zip', 'w'); "
                         "z.write('assets/game.ios'); z.close()\"")
                            .c_str()),
            0);
}

SRunResult RunBundle(const CTempFolder& folder, const std::vector<std::string>& host) {
  std::vector<std::string> arguments = host;
  for (const std::string& argument :
       {std::string("--max-frames"), std::string("2"), std::string("--no-frame-limit"), std::string("--save-dir"),
        folder.File("save"), folder.File("bundle")})
    arguments.push_back(argument);
  return RunVantor(folder, arguments, 0, {{"MESA_GLES_VERSION_OVERRIDE", "2.0"}, {"NO_PROXY", "127.0.0.1"}});
}

struct SDownloadCase {
  const char* name;
  std::vector<std::string> host;  // headless or offscreen
  bool targetRunner;              // the settings ask for the target runner
  bool bundleGame;                // the bundle holds a game of its own
};

// Every run without a window that has no game of its own, or is asked for
// the target runner, runs the game the IDE serves, never the bundle's.
TEST(IdeDownload, ADevelopmentBundleRunsTheGameTheIdeServesWithoutAWindow) {
  const SDownloadCase cases[] = {
      {"headless, target runner", {}, true, true},
      {"offscreen, target runner", {"--offscreen"}, true, true},
      {"headless, no game in the bundle", {}, false, false},
      {"offscreen, no game in the bundle", {"--offscreen"}, false, false},
  };
  for (const SDownloadCase& test : cases) {
    SCOPED_TRACE(test.name);
    CTempFolder folder;
    CHttpTestServer server(folder.Path(), kIdePackageHandler);
    ASSERT_GT(server.Port(), 0);
    WritePackage(folder);
    if (test.bundleGame) WriteBytes(folder.File("bundle/games/game.ios"), SayingGame("from the bundle"));
    std::filesystem::create_directories(folder.File("bundle"));
    std::ofstream(folder.File("bundle/app_settings.ini"))
        << "[Settings]\n" << (test.targetRunner ? "ZTTargetRunner = 1\n" : "")
        << "ZTHostIP = 127.0.0.1\nZTHostPort = " << server.Port() << "\n";
    const SRunResult run = RunBundle(folder, test.host);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    ExpectTheIdeGameRan(run, server.Port(), folder);
  }
}

// A game the IDE's game starts (ztw_player_run) runs with its own command
// line, and when it ends the IDE's game runs again, headless and offscreen
// alike: the start-up machine's later runs read the command line the last
// run left, as a bundle's do.
TEST(IdeDownload, TheIdeGameStartsAGameAndIsGoneBackTo) {
  const std::string say = "    call.i show_debug_message 1\n    popz.v\n";
  // First run: a mark in the save area, then b.ios starts; back, it says its command line.
  const std::string starter =
      Call("file_exists", {Str("ran")}) + "    conv.v.b\n    bt back\n" +
      Drop(Call("file_text_close", {Call("file_text_open_write", {Str("ran")})})) +
      Drop(Call("ztw_player_run", {Str("b.ios"), Str("bsave")})) + "    b done\nback:\n" + Str("ide back") + say +
      Call("parameter_count") + say + Call("parameter_string", {Num(1)}) + say + "done:\n";
  // The started game says its command line, then ends through a fatal error.
  std::string started = Str("b runs") + say + Call("parameter_count") + say;
  for (int i = 0; i < 4; ++i) started += Call("parameter_string", {Num(i)}) + say;
  started += Drop(Call("show_error", {Str("b ends"), "    push.i 1\n    conv.i.v\n"}));
  for (const std::vector<std::string>& host : {std::vector<std::string>{}, std::vector<std::string>{"--offscreen"}}) {
    SCOPED_TRACE(host.empty() ? "headless" : "offscreen");
    CTempFolder folder;
    CHttpTestServer server(folder.Path(), kIdePackageHandler);
    ASSERT_GT(server.Port(), 0);
    WritePackage(folder,
                 Game("object s visible 0\n" + EventOf("create", starter) + "end\nroom rs\n  instance s 0 0\nend\n"));
    WriteBytes(folder.File("save/b.ios"),
               Game("object b visible 0\n" + EventOf("create", started) + "end\nroom rb\n  instance b 0 0\nend\n"));
    std::filesystem::create_directories(folder.File("bundle"));
    std::ofstream(folder.File("bundle/app_settings.ini"))
        << "[Settings]\nZTTargetRunner = 1\nZTHostIP = 127.0.0.1\nZTHostPort = " << server.Port() << "\n";
    const SRunResult run = RunBundle(folder, host);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string ide = folder.File("save/game/assets/game.ios"), b = folder.File("save/b.ios");
    std::string missing;
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"Downloaded: Expanding...", "InitRunner", "Launching game from ztw_player_run..",
                                 "-game \"" + b + "\" -exit \"" + ide + "\"", "InitRunner", "b runs", "4", "-game", b,
                                 "-exit", ide, "InitRunner", "ide back", "2", ide},
                                missing))
        << missing << "\n" << run.out;
    EXPECT_EQ(Occurrences(run.out, "InitRunner"), 3u) << run.out;
    EXPECT_EQ(Occurrences(run.err, "b ends"), 1u) << run.err;
  }
}

// Nobody listens at the IDE's address: the download fails and starts over
// until --max-frames ends the run, with an ordinary end.
TEST(IdeDownload, ARefusedConnectionRetriesUntilTheRunIsEnded) {
  CTempFolder folder;
  CHttpTestServer server(folder.Path(), kIdePackageHandler);
  ASSERT_GT(server.ClosedPort(), 0);
  WriteBytes(folder.File("bundle/games/game.ios"), SayingGame("from the bundle"));
  std::ofstream(folder.File("bundle/app_settings.ini"))
      << "[Settings]\nZTTargetRunner = 1\nZTHostIP = 127.0.0.1\nZTHostPort = " << server.ClosedPort() << "\n";
  const SRunResult run = RunBundle(folder, {});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"127.0.0.1 port " + std::to_string(server.ClosedPort()), "Connecting...",
                               "Error, will retry...", "Connecting...", "Error, will retry..."},
                              missing))
      << missing << "\n" << run.out;
  EXPECT_EQ(run.out.find("InitRunner"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("from the bundle"), std::string::npos) << run.out;
}

// A bundle with its game and settings that do not ask for the target runner
// starts its game directly: no start-up state's line.
TEST(IdeDownload, ABundleWithItsGameStartsItDirectly) {
  CTempFolder folder;
  WriteBytes(folder.File("bundle/games/game.ios"), SayingGame("from the bundle"));
  std::ofstream(folder.File("bundle/app_settings.ini")) << "[Settings]\nZTHostIP = 127.0.0.1\nZTHostPort = 9\n";
  const SRunResult run = RunBundle(folder, {});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("from the bundle"), std::string::npos) << run.out;
  for (const char* line : {"InitRunner", "Connecting...", "ES2 "})
    EXPECT_EQ(run.out.find(line), std::string::npos) << line << "\n" << run.out;
}

}  }  // namespace
