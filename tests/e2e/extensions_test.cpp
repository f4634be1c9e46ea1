/*
 * Each test writes a small game as text, runs it through the vantor binary and judges the
 * extension calls by what the run prints. Two sides have to meet for a call to reach a class: the
 * game declares which class and method a function name stands for, and options.ini lists the
 * classes to create. A test therefore writes options.ini, if it wants one, before RunExtGame puts
 * the game beside it and starts the run. Environment variables set the time zone and the
 * advertising provider, so one game text can serve runs with different outcomes.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code_builders.h"
#include "run_vantor.h"

namespace { namespace VANTOR_UNITY_ID {

std::string N(double v) { return Num(v); }

void WriteText(const std::string& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Does not write options.ini itself: whatever the caller has put in the folder beforehand is what
// the run finds beside game.ios. Three frames leave room for events that arrive a step or more
// after the room's creation code.
SRunResult RunExtGame(const CTempFolder& folder, const std::string& game,
               const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  WriteBytes(folder.File("game.ios"), Game(game));
  return RunVantor(folder,
                   {"--save-dir", folder.File("save"), "--max-frames", "3", "--no-frame-limit", folder.File("game.ios")},
                   0, environment);
}

// Two packages on the game's own classes: the time-zone offset called from
// the room's code, an init script and a final script around the run, an init
// name that is an extension function, and a name of the dropped built-in
// package, which resolves but calls nothing.
const std::string kClockGame =
    "extension Clock tz_class\n"
    "extension_file clock.ext clock_start clock_end\n"
    "extension_function clock_offset 1 get_tz real\n"
    "extension Rate rate_us\n"
    "extension_file rate.ext rate_prompt -\n"
    "extension_function rate_prompt 2 call_rate_us real\n"
    "extension ZanthePlay ZanthePlay\n"
    "extension_file zp.ext - -\n"
    "extension_function zp_hidden 3 get_tz real\n"
    "script clock_start\n" + Print({Str("init")}) + "end\n"
    "script clock_end\n" + Print({Str("final")}) + "end\n"
    "room r0\n  creation_code\n" +
    Print({Str("offset"), Call("clock_offset")}) + Print({Str("rate"), Call("rate_prompt")}) +
    Print({Str("hidden"), Call("zp_hidden")}) + "  end\nend\n";

TEST(Extensions, ClassesNamedInTheOptionsAnswerCallsBetweenInitAndFinal) {
  CTempFolder folder;
  // The count of 3 covers indexes 0 to 2. Index 1 names a class that does not exist, so the run
  // must report it and still go on to index 2, whose quoted value has to give the bare name
  // rate_us.
  WriteText(folder.File("options.ini"),
            "[iOS]\r\nZTNumExtensionClasses=3\r\nZTExtensionClass0=tz_class\r\nZTExtensionClass1=NoSuchClass\r\n"
            "ZTExtensionClass2=\"rate_us\"\r\n");
  // POSIX zone strings count westward, so UTC-3 is three hours ahead of UTC and the offset is 3 *
  // 3600 = 10800 seconds.
  const SRunResult run = RunExtGame(folder, kClockGame, {{"TZ", "UTC-3"}});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::string missing;
  // The order is the point: class setup, then the init script, the room's calls and the final
  // script. zp_hidden is declared with the same get_tz method as clock_offset, so "hidden 0"
  // beside "offset 10800" shows that its call did not reach the time-zone class.
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"Expecting 3 extensions", "Attempting to create extension class tz_class",
                               "Unable to create extension class NoSuchClass",
                               "Attempting to create extension class rate_us", "Created 2 classes ",
                               "End SetupExtensions ", "init", "offset 10800", "rate 0", "hidden 0", "final"},
                              missing))
      << "missing " << missing << " in\n" << run.out;
}

TEST(Extensions, WithoutOptionsNoClassExistsAndCallsGiveZero) {
  CTempFolder folder;
  // The zone stays at three hours ahead, so the 0 expected for the offset comes from the absent
  // class and not from a UTC clock. The init and final scripts are the game's own code and still
  // run.
  const SRunResult run = RunExtGame(folder, kClockGame, {{"TZ", "UTC-3"}});
  ASSERT_EQ(run.status, 0) << run.err << run.out;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out,
                              {"init", "Attempting to call extension function without any extensions", "offset 0",
                               "final"},
                              missing))
      << "missing " << missing << " in\n" << run.out;
  // HasLinesInOrder looks for lines that are present, so the absence of the class setup's first
  // message needs its own check.
  EXPECT_EQ(run.out.find("Expecting"), std::string::npos) << run.out;
}

TEST(Extensions, MissingInitFunctionIsFatal) {
  CTempFolder folder;
  const std::string game =
      "extension Clock tz_class\nextension_file clock.ext nowhere -\n"
      "extension_function clock_offset 1 get_tz real\n"
      "room r0\n  creation_code\n" + Print({Str("room ran")}) + "  end\nend\n";
  // The package's init name matches neither a script nor an extension function of this game. The
  // message must appear on the error output, and the room's creation code must not have run, which
  // places the stop before the first room.
  const SRunResult run = RunExtGame(folder, game);
  EXPECT_NE(run.err.find("Could not locate initialization function nowhere"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("room ran"), std::string::npos) << run.out;
}

// The advertising class over the stand-in (nothing is ever received) and the
// fake provider (everything is; an interstitial only a step after its load
// was asked for): the events reach the social asynchronous event.
TEST(Extensions, AdvertisingEventsThroughBothProviders) {
  // The watcher prints the event's type, its loaded flag and the interstitial's status at the
  // moment the event arrives, not when the ad was asked for. The creation code loads and shows the
  // interstitial without a step between, so the show always meets an ad that is not ready.
  const std::string game =
      "extension Ads GoogleMobileAdsExt\nextension_file ads.ext - -\n"
      "extension_function ads_init 1 GoogleMobileAds_Init real string\n"
      "extension_function ads_banner 2 GoogleMobileAds_AddBanner real string real\n"
      "extension_function ads_width 3 GoogleMobileAds_BannerGetWidth real\n"
      "extension_function ads_load 4 GoogleMobileAds_LoadInterstitial real\n"
      "extension_function ads_status 5 GoogleMobileAds_InterstitialStatus string\n"
      "extension_function ads_show 6 GoogleMobileAds_ShowInterstitial real\n"
      "object watcher\n  event other 70\n" + Print({Str("event"), Loaded("type"), Loaded("loaded"), Call("ads_status")}) +
      "  end\nend\n"
      "room r0\n  instance watcher 0 0\n  creation_code\n" +
      Drop(Call("ads_init", {Str("unit")})) + Drop(Call("ads_banner", {Str("banner"), N(2.4)})) +
      Print({Str("width"), Call("ads_width")}) + Drop(Call("ads_load")) + Print({Str("status"), Call("ads_status")}) +
      Drop(Call("ads_show")) + Print({Str("after show"), Call("ads_status")}) + "  end\nend\n";
  const std::string options = "[iOS]\r\nZTNumExtensionClasses=1\r\nZTExtensionClass0=GoogleMobileAdsExt\r\n";
  {
    CTempFolder folder;
    WriteText(folder.File("options.ini"), options);
    const SRunResult run = RunExtGame(folder, game);
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    // The failure messages come while the creation code is still running, but the events follow
    // "after show": they wait until that code has ended. Both carry 0 for loaded.
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"banner ad failed to receive", "width 300",
                                 "Interstitial Ad failed to receive: No ad to show.", "status Not Ready",
                                 "after show Not Ready", "event banner_load 0 Not Ready",
                                 "event interstitial_load 0 Not Ready"},
                                missing))
        << "missing " << missing << " in\n" << run.out;
  }
  {
    CTempFolder folder;
    WriteText(folder.File("options.ini"), options);
    const SRunResult run = RunExtGame(folder, game, {{"VANTOR_ADS_PROVIDER", "fake"}});
    ASSERT_EQ(run.status, 0) << run.err << run.out;
    std::string missing;
    // The banner is received at once, yet its event reports the interstitial as Ready, because by
    // the time the event is delivered the interstitial has loaded too. Showing too early still
    // prints the dismiss message, ahead of the load's own message.
    EXPECT_TRUE(HasLinesInOrder(run.out,
                                {"banner ad received", "width 300", "status Not Ready",
                                 "Interstitial did dismiss screen", "after show Not Ready",
                                 "interstitialDidReceiveAd", "event banner_load 1 Ready",
                                 "event interstitial_load 1 Ready"},
                                missing))
        << "missing " << missing << " in\n" << run.out;
    // Checked apart from the list above, so the test does not fix where the closing event falls
    // among the load events.
    EXPECT_NE(run.out.find("event interstitial_closed"), std::string::npos) << run.out;
  }
}

TEST(Extensions, ExternalDefineFindsNoNativeFunction) {
  CTempFolder folder;
  // The C maths library does have a cos, and cos(0) is 1 and cos(1) about 0.54, so neither could
  // be mistaken for the expected 0. The call uses id 0 although the definition gave -1, and the
  // run must carry on past the error to print both lines.
  const std::string game = "room r0\n  creation_code\n" +
                           Print({Str("defined"), Call("external_define", {Str("libm.so.6"), Str("cos"), N(0), N(0),
                                                                           N(1), N(0)})}) +
                           Print({Str("called"), Call("external_call", {N(0), N(1)})}) + "  end\nend\n";
  const SRunResult run = RunExtGame(folder, game);
  EXPECT_NE(run.err.find("Error defining an external function."), std::string::npos) << run.err;
  std::string missing;
  EXPECT_TRUE(HasLinesInOrder(run.out, {"defined -1", "called 0"}, missing)) << missing << "\n" << run.out;
}

}  }  // namespace
