// The device services through the vantor binary: the values of the device
// and the locale under a chosen environment, hashes, the other platforms'
// stubs, URL opening without a window, and achievements posted to the
// scripted game service, whose pending post survives a restart in the
// player's cache file and is sent by the next run.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string Print(const std::string& label, const std::vector<std::string>& values = {}) {
  std::string code = Str(label);
  for (const std::string& v : values) code += Str(" ") + "    add.v.v\n" + Call("string", {v}) + "    add.v.v\n";
  return code + "    call.i show_debug_message 1\n    popz.v\n";
}
std::string Async(const std::string& key) { return Call("ds_map_find_value", {"    push.v self.async_load\n", Str(key)}); }

std::string ServiceGame(bool post) {
  std::string create =
      Print("device", {"    push.v self.os_type\n", "    push.v self.os_version\n", Call("os_get_language"), Call("os_get_region"),
                       Call("os_is_paused")}) +
      Print("hash", {Call("md5_string_utf8", {Str("abc")}), Call("sha1_string_unicode", {Str("abc")}),
                     Call("base64_encode", {Str("ab")})}) +
      Print("stubs", {Call("steam_initialised"), Call("steam_is_overlay_enabled"), Call("xboxlive_get_user_count"),
                      Call("win8_share_text", {Str("a"), Str("b"), Str("c")})}) +
      Drop(Call("url_open", {Str("http://example.com/page")}));
  if (post) create += Drop(Call("achievement_post_score", {Str("board"), Num(5)}));
  create += Drop(Call("achievement_login"));
  return "object svc\n  event create\n" + create + "  end\n  event other 70\n" +
         Print("answer", {Async("id"), Async("name"), Async("playerid")}) +
         "  end\nend\nroom r0\n  instance svc 0 0\nend\n";
}

SRunResult RunService(const CTempFolder& folder, bool post, const std::string& reports) {
  WriteBytes(folder.File("game.ios"), Game(ServiceGame(post)));
  return RunVantor(folder,
                   {"--save-dir", folder.File("save"), "--max-frames", "4", "--no-frame-limit", folder.File("game.ios")},
                   0,
                   {{"VANTOR_GAME_SERVICE", "scripted"},
                    {"VANTOR_GAME_PLAYER", "p1:Alice"},
                    {"VANTOR_GAME_SERVICE_REPORTS", reports},
                    {"VANTOR_SYSTEM_VERSION", "11.2.1"},
                    {"LC_ALL", ""},
                    {"LC_MESSAGES", ""},
                    {"LANG", "fr_CA.UTF-8"}});
}

TEST(DeviceServicesEndToEnd, DeviceValuesHashesStubsAndAchievementsAcrossARestart) {
  CTempFolder folder;
  // The first run's post fails: it stays pending in the player's cache file.
  SRunResult first = RunService(folder, true, "fail");
  ASSERT_EQ(first.status, 0) << first.err << first.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(first.out,
                              {"device 3 184557569 fr CA 0",
                               "hash 900150983cd24fb0d6963f7d28e17f72 9f04f41a848514162050e3d68c1a7abb441dc2b5 YWI=",
                               "Windows8 functionality not supported", "stubs 0 -1 -1 0", "answer 1002 Alice p1"},
                              missing))
      << "missing: " << missing << "\n" << first.out << first.err;
  EXPECT_NE((first.out + first.err).find("Open URL: http://example.com/page"), std::string::npos) << first.out;
  EXPECT_EQ(ReadText(folder.File("save/p1achievementcache.dat")), std::string("\x01\0\0\0board\0\x05\0\0\0", 14));
  // The next run posts nothing itself: the pending post is sent after sign-in.
  SRunResult second = RunService(folder, false, "");
  ASSERT_EQ(second.status, 0) << second.err << second.out;
  EXPECT_NE(second.out.find("answer 1002 Alice p1"), std::string::npos) << second.out;
  EXPECT_EQ(ReadText(folder.File("save/p1achievementcache.dat")), "");
}

// The player signed in comes from the application's settings (the alias the
// id when it names none), and the environment's player overrides them.
TEST(DeviceServicesEndToEnd, TheLocalPlayerComesFromTheSettings) {
  struct SCase {
    const char* settings;
    const char* environment;  // VANTOR_GAME_PLAYER, null: unset
    const char* answer;
  };
  const SCase cases[] = {
      {"GamePlayerID = p7\nGamePlayerAlias = Bea\n", nullptr, "answer 1002 Bea p7"},
      {"GamePlayerID = p8\n", nullptr, "answer 1002 p8 p8"},
      {"", nullptr, "answer 1002 Player local"},
      {"GamePlayerID = p7\nGamePlayerAlias = Bea\n", "p1:Alice", "answer 1002 Alice p1"},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.settings) + (c.environment ? c.environment : ""));
    CTempFolder folder;
    WriteBytes(folder.File("bundle/games/game.ios"), Game(ServiceGame(false)));
    std::ofstream(folder.File("bundle/app_settings.ini")) << "[Settings]\n" << c.settings;
    std::vector<std::pair<std::string, std::string>> environment = {{"VANTOR_GAME_SERVICE", "scripted"}};
    if (c.environment) environment.push_back({"VANTOR_GAME_PLAYER", c.environment});
    const SRunResult run = RunVantor(
        folder, {"--save-dir", folder.File("save"), "--max-frames", "4", "--no-frame-limit", folder.File("bundle")}, 0,
        environment);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find(c.answer), std::string::npos) << run.out;
  }
}

// The launch argument a game was started with ("vnplayer:" on the runner's
// command line, its slashes taken off) is what ztw_player_launch_args gives.
TEST(DeviceServicesEndToEnd, ThePlayersLaunchArgumentReachesTheGame) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"vnplayer://level-3/"}, "launch [level-3]"},
      {{"vnplayer:level-4"}, "launch [level-4]"},
      {{}, "launch []"},
  };
  for (const auto& [options, expected] : cases) {
    SCOPED_TRACE(expected);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"),
               Game("global_init\n" + Str("launch [") + Call("ztw_player_launch_args") + "    add.v.v\n" + Str("]") +
                    "    add.v.v\n    call.i show_debug_message 1\n    popz.v\nend\n"));
    std::vector<std::string> arguments = {"--max-frames", "1", "--no-frame-limit", folder.File("game.ios")};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const SRunResult run = RunVantor(folder, arguments);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find(expected + "\n"), std::string::npos) << run.out;
  }
}

// The local game service keeps its store in the save area: a first run,
// before any store exists, reads nothing and says nothing of it; the score
// it posts is kept for the next run.
TEST(DeviceServicesEndToEnd, TheLocalServicesFirstUseReadsNoStore) {
  CTempFolder folder;
  WriteBytes(folder.File("game.ios"),
             Game("global_init\n" + Drop(Call("achievement_login")) +
                  Drop(Call("achievement_post_score", {Str("board"), Num(5)})) + "end\nroom r0\nend\n"));
  for (int runNumber = 1; runNumber <= 2; ++runNumber) {
    SCOPED_TRACE(runNumber);
    const SRunResult run = RunVantor(folder, {"--save-dir", folder.File("save"), "--max-frames", "3",
                                              "--no-frame-limit", folder.File("game.ios")},
                                     0, {{"VANTOR_GAME_SERVICE", "local"}});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_EQ(run.out.find("Unable to open file"), std::string::npos) << run.out;
    EXPECT_NE(ReadText(folder.File("save/gameservice.dat")).find("S 5 board"), std::string::npos);
  }
}

// The accelerometer is sampled every step into the tilt values, in units
// of standard gravity (the environment's stand-in sensor reads m/s^2).
TEST(DeviceServicesEndToEnd, TheTiltFollowsTheAccelerometer) {
  const std::pair<std::string, std::string> cases[] = {
      {"0,9.80665,-4.903325", "tilt 0 1 -0.50\n"},
      {"", "tilt 0 0 0\n"},
  };
  for (const auto& [sensor, expected] : cases) {
    SCOPED_TRACE(sensor);
    CTempFolder folder;
    WriteBytes(folder.File("game.ios"),
               Game("object t\n  event step\n" +
                    Print("tilt", {Call("device_get_tilt_x"), Call("device_get_tilt_y"), Call("device_get_tilt_z")}) +
                    "  end\nend\nroom r0\n  instance t 0 0\nend\n"));
    std::vector<std::pair<std::string, std::string>> environment;
    if (!sensor.empty()) environment.emplace_back("VANTOR_ACCELEROMETER", sensor);
    const SRunResult run = RunVantor(folder, {"--max-frames", "2", "--no-frame-limit", folder.File("game.ios")}, 0,
                                     environment);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    EXPECT_NE(run.out.find(expected), std::string::npos) << run.out;
  }
}

}  }  // namespace
