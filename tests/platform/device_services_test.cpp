// The device services: the other platforms' stubs, digests and base64, the
// achievement post queue over the scripted game service (retry timing, the
// queue's bound, cache files per player, truncated files), URL decisions and
// the rating prompt, the arithmetic of advertising and version numbers, the
// locale, analytics pairs and the native callback queue's checks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "capture_streams.h"
#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "host/game_service.h"
#include "host/gl_calls.h"
#include "host/gl_context.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "library/ds_stack_queue.h"
#include "platform/achievements.h"
#include "platform/cloud_functions.h"
#include "platform/io_input.h"
#include "platform/platform_frame.h"
#include "platform/virtual_keys.h"
#include "platform/os_functions.h"
#include "platform/platform_services.h"
#include "platform/stub_families.h"
#include "platform/url_services.h"
#include "rendering/graphics_device.h"

namespace { namespace VANTOR_UNITY_ID {

// Returns the handler registered under a name, or null if there is none. The families are
// registered on the first call and not again, because registering appends to a global table that
// lasts as long as the process.
TBuiltinHandler HandlerOf(const char* name) {
  static bool registered = false;
  if (!registered) {
    registered = true;
    InitSteamFunctions();
    InitZantheFunctions();
    InitWin8Functions();
  }
  int32_t index = -1;
  if (!Code_Function_Find(name, index)) return nullptr;
  // Code_Function_GetInfo fills all four outputs; just the handler is used here.
  const char* n;
  TBuiltinHandler handler = nullptr;
  int32_t argc, flag;
  Code_Function_GetInfo(index, n, handler, argc, flag);
  return handler;
}

SValue Real(double v) {
  SValue value = SValue_MakeUndefined();
  SValue_SetReal(value, v);
  return value;
}
// The caller owns the text value and releases it with SValue_Clear, unless it goes into
// CallByName, which does that itself.
SValue Text(const char* t) {
  SValue value = SValue_MakeUndefined();
  SValue_SetString(value, t);
  return value;
}

// One call by name: the result's kind, number and text, and what it printed.
struct SResult {
  // The number and the integer are copied whatever the kind is, so look at the kind first to know
  // which of the fields has a meaning.
  uint32_t kind;
  double number;
  int64_t integer;
  std::string text;
  std::string printed;
};
// Runs a built-in the way a script call would, with null in place of both instances. It takes over
// the arguments and clears them after the call, so callers pass freshly made values and do not
// release them.
SResult CallByName(const char* name, std::vector<SValue> args) {
  TBuiltinHandler handler = HandlerOf(name);
  SResult out{};
  EXPECT_NE(handler, nullptr) << name;
  if (handler == nullptr) return out;
  SValue result = SValue_MakeUndefined();
  // The result starts as the real 0, so a handler that leaves it alone is reported as answering 0.
  SValue_SetReal(result, 0.0);
  // Keeps the first part of what was captured, the text the tests compare with the expected lines.
  out.printed = Captured([&] {
                  handler(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
                  Arg_ReleaseScratch();
                }).first;
  out.kind = SValue_Kind(result);
  out.number = result.val;
  out.integer = result.v64;
  // The text is copied before SValue_Clear below releases the result that owns it. Each pointer on
  // the way is checked, so a string result without characters reads as empty.
  if (out.kind == VALUE_STRING && result.pRefString && result.pRefString->m_pString) out.text = result.pRefString->m_pString;
  SValue_Clear(result);
  for (SValue& a : args) SValue_Clear(a);
  return out;
}

TEST(PlatformStubs, EachFamilyAnswersItsFixedValueAndLine) {
  const std::string win8 = "Windows8 functionality not supported\n";
  const std::string phone = "Windows Phone functionality not supported on this platform\n";
  struct SCase {
    const char* name;
    std::vector<SValue> args;
    double number;  // for reals
    const char* text;  // for strings (null: a real, or a 64-bit -1 when number is 64)
    std::string printed;
  };
  std::vector<SCase> cases;
  // The answers differ within one family: this one and steam_reset_all_stats give 0, others give
  // -1, and the persona name is an empty string.
  cases.push_back({"steam_initialised", {}, 0, nullptr, ""});
  cases.push_back({"steam_is_overlay_enabled", {}, -1, nullptr, ""});
  cases.push_back({"steam_activate_overlay", {Real(2)}, -1, nullptr, ""});
  cases.push_back({"steam_get_persona_name", {}, 0, "", ""});
  cases.push_back({"steam_reset_all_stats", {}, 0, nullptr, ""});
  cases.push_back({"win8_share_text", {Text("a"), Text("b"), Text("c")}, 0, nullptr, win8});
  cases.push_back({"winphone_tile_title", {Text("t")}, 0, nullptr, phone});
  // A real where the title should be gets the usage line instead of the "not supported" line, so
  // the argument's type is checked first.
  cases.push_back({"winphone_tile_title", {Real(3)}, 0, nullptr, "incorrect arguments to winphone_tile_title( title )\n"});
  cases.push_back({"winphone_tile_wide_content", {Text("a"), Text("b")}, 0, nullptr, phone});
  cases.push_back({"xboxlive_get_user_count", {}, -1, nullptr, ""});
  cases.push_back({"psn_tick", {}, -1, nullptr, ""});
  cases.push_back({"video_open", {Text("movie")}, -1, nullptr, ""});
  cases.push_back({"matchmaking_start", {Real(1), Real(2)}, -1, nullptr, ""});
  for (SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The arguments are moved out of the case because CallByName clears them; the case does not
    // use them again.
    SResult r = CallByName(c.name, std::move(c.args));
    // A pointer check and not a check for emptiness: the persona name expects "", which is
    // non-null and so takes the string branch.
    if (c.text) {
      EXPECT_EQ(r.kind, uint32_t(VALUE_STRING));
      EXPECT_EQ(r.text, c.text);
    } else {
      EXPECT_EQ(r.kind, uint32_t(VALUE_REAL));
      EXPECT_EQ(r.number, c.number);
    }
    EXPECT_EQ(r.printed, c.printed);
  }
  // Kept out of the table, whose rows compare strings and reals, because this answer is a 64-bit
  // integer.
  SResult id = CallByName("steam_get_user_steam_id", {});
  EXPECT_EQ(id.kind, uint32_t(VALUE_INT64));
  EXPECT_EQ(id.integer, -1);
}

TEST(PlatformStubs, CycleImagesChecksItsCount) {
  // The error state is global, so it is reset before the test, between its two calls and at the
  // end.
  Error_ResetState();
  // With this set, the call with a wrong argument count still returns here, and its error can be
  // read from ErrorLast. It has to be switched off again at the end, as it applies to the whole
  // process.
  VMIgnoreErrors = true;
  SResult none = CallByName("winphone_tile_cycle_images", {});
  EXPECT_NE(none.printed.find("incorrect arguments to winphone_tile_cycle_images("), std::string::npos);
  EXPECT_TRUE(ErrorLast && std::strstr(ErrorLast->m_pString, "Illegal argument count"));
  Error_ResetState();
  SResult two = CallByName("winphone_tile_cycle_images", {Text("a.png"), Text("b.png")});
  EXPECT_EQ(two.printed, "Windows Phone functionality not supported on this platform\n");
  VMIgnoreErrors = false;
  Error_ResetState();
}

// The utf8 and unicode functions hash different bytes for the same text, so "abc" has two MD5
// values. In base64, three bytes fill four characters exactly, while the two bytes of "ab" need
// one "=" as padding.
TEST(Digests, TextsInBothFormsAndFiles) {
  struct SCase {
    const char* name;
    const char* text;
    const char* expected;
  } cases[] = {
      {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"md5_string_unicode", "abc", "ce1473cf80c6b3fda8e3dfc006adc315"},  // 61 00 62 00 63 00
      {"sha1_string_unicode", "abc", "9f04f41a848514162050e3d68c1a7abb441dc2b5"},
      // A character past 16 bits counts as its two UTF-16 units.
      {"md5_string_unicode", "\xC3\xA9\xF0\x9F\x98\x80", "62c0beb0cc35a836165186633de120b2"},
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"base64_encode", "abc", "YWJj"},
      {"base64_encode", "ab", "YWI="},
      {"base64_decode", "YWJj", "abc"},
      {"base64_decode", "YWJj*ZGVm", "abc"},  // decoding stops at a character outside the alphabet
  };
  for (const SCase& c : cases) {
    // The text is part of the trace because several rows share a function name.
    SCOPED_TRACE(std::string(c.name) + " " + c.text);
    EXPECT_EQ(CallByName(c.name, {Text(c.text)}).text, c.expected);
  }
  // The process id in the name keeps test processes that run at the same time out of each other's
  // folders.
  const std::string save = (std::filesystem::temp_directory_path() / ("vantor-digest-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(save);
  // Files are named without a path below, so the save directory has to point at the folder before
  // they are looked up.
  Platform_SetSaveDirectory(save);
  std::ofstream(save + "/body.txt") << "file body\n";
  EXPECT_EQ(CallByName("md5_file", {Text("body.txt")}).text, "d315c128674114287c5f1aeed4309e2e");
  EXPECT_EQ(CallByName("sha1_file", {Text("body.txt")}).text, "9a9cdc1cb21afd8ae39893ee53487ceef6a7607f");
  // A missing file gives an empty text, which differs from the digest of an empty input in the
  // table above.
  EXPECT_EQ(CallByName("md5_file", {Text("missing.txt")}).text, "");
  // The cloud has no service here: the same id twice, and only two non-texts are refused.
  SResult first = CallByName("cloud_string_save", {Real(1), Text("d")});
  SResult second = CallByName("cloud_string_save", {Real(1), Text("d")});
  EXPECT_EQ(first.number, second.number);
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
}

// The achievement queue over the scripted service, in a save area of its own.
class AchievementQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_save = (std::filesystem::temp_directory_path() / ("vantor-ach-" + std::to_string(getpid()))).string();
    // Every test of the fixture uses the same path within one process, so a cache file left behind
    // would be loaded by the next sign-in.
    std::filesystem::remove_all(m_save);
    std::filesystem::create_directories(m_save);
    Platform_SetSaveDirectory(m_save);
  }
  void TearDown() override {
    // The mode is changed first and Achievement_Init runs after it, so the achievement state is
    // set up again without a service before the folder goes away.
    Host_GameService_SetMode(EGameServiceMode::None);
    Achievement_Init();
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(m_save);
  }
  // Signs a player in, with the outcomes of the coming reports in order: false makes a report
  // fail, and once the list is used up reports succeed. The script is set before Init and Login,
  // so it is in place for the first post. Login also brings back the posts cached for that player.
  void SignIn(const char* id, std::vector<bool> reports = {}) {
    Host_GameService_SetMode(EGameServiceMode::Scripted, {id, std::string("alias of ") + id});
    SGameServiceScript script;
    script.reports = std::move(reports);
    Host_GameService_Script(script);
    Achievement_Init();
    Achievement_Login();
  }
  // One call to Achievement_ProcessQueue stands for one step of the game, which is the unit the
  // retry delay is counted in.
  static void Steps(int n) {
    for (int i = 0; i < n; ++i) Achievement_ProcessQueue();
  }
  std::string m_save;
};

TEST_F(AchievementQueueTest, AFailedPostWaitsSixHundredStepsBehindNewerOnes) {
  SignIn("p1", {false});
  Achievement_Queue(ACH_POST_SCORE, "board", 7);
  Steps(1);  // sent, failed
  EXPECT_EQ(Achievement_QueueState(), ACH_QUEUE_FAILED);
  // Queued between the failure and its handling. The next step moves the failed post to the back,
  // so this one ends up at the front.
  Achievement_Queue(ACH_POST_SCORE, "later", 8);
  Steps(1);  // the failure handled: behind the newer post
  EXPECT_EQ(Achievement_QueueAt(0)->identifier, "later");
  EXPECT_EQ(Achievement_QueueAt(1)->identifier, "board");
  Steps(601);  // 600 steps of waiting, one back to idle
  EXPECT_EQ(Achievement_QueueState(), ACH_QUEUE_IDLE);
  // Both posts are still there: the wait holds up the whole queue, including the newer post that
  // has not failed.
  EXPECT_EQ(Achievement_QueueCount(), 2);
  Steps(1);  // the 602nd step sends
  EXPECT_EQ(Achievement_QueueState(), ACH_QUEUE_SENT);
  // Together with the send just checked this makes four steps, enough to send and finish both
  // posts, since the script's single failure is used up.
  Steps(3);
  EXPECT_EQ(Achievement_QueueCount(), 0);
}

TEST_F(AchievementQueueTest, TheQueueHoldsAtMost2049Posts) {
  Host_GameService_SetMode(EGameServiceMode::Scripted);
  Achievement_Init();  // available, nobody signed in: nothing is written
  // The values are 0 to 2049, one more than fits. The last place, index 2048, must hold 2048, so a
  // full queue refuses the new post and does not push out an old one.
  for (int i = 0; i < 2050; ++i) Achievement_Queue(ACH_POST_SCORE, "b", uint32_t(i));
  EXPECT_EQ(Achievement_QueueCount(), 2049);
  EXPECT_EQ(Achievement_QueueAt(2048)->value, 2048u);
}

TEST_F(AchievementQueueTest, PendingPostsSurviveInTheirPlayersFile) {
  SignIn("p1", {false, false});
  Achievement_Queue(ACH_POST_SCORE, "one", 1);
  // An achievement's value travels as the bits of a float in an unsigned integer, while a score's
  // is the plain number.
  Achievement_Queue(ACH_POST_ACHIEVEMENT, "two", 0x42C80000);  // 100.0f
  // Ending writes the pending posts to a file whose name begins with the player's id, which keeps
  // the players' queues apart.
  Achievement_End();
  EXPECT_TRUE(std::filesystem::exists(m_save + "/p1achievementcache.dat"));
  // Another player signs in: their own (missing) file, an empty queue.
  SignIn("p2");
  EXPECT_EQ(Achievement_QueueCount(), 0);
  // The first player again: both posts come back, then go out.
  SignIn("p1");
  // An ASSERT, because the lines below use the pointer to the second post.
  ASSERT_EQ(Achievement_QueueCount(), 2);
  EXPECT_EQ(Achievement_QueueAt(1)->identifier, "two");
  EXPECT_EQ(Achievement_QueueAt(1)->value, 0x42C80000u);
  Steps(4);
  EXPECT_EQ(Achievement_QueueCount(), 0);
  // Once everything has been sent the file is still there but holds no bytes, so the posts are not
  // loaded a second time.
  EXPECT_EQ(std::filesystem::file_size(m_save + "/p1achievementcache.dat"), 0u);
  // One of the two posts was a score, so a single achievement reached the service.
  EXPECT_EQ(Host_GameService_Achievements().size(), 1u);
}

TEST_F(AchievementQueueTest, ACacheFileIsReadUpToItsLastWholeRecord) {
  // One record: the post's kind in four bytes, the identifier with its zero byte, and the value in
  // four bytes with the lowest first, so 4 + 6 + 4 = 14. The lengths are given explicitly because
  // a plain literal would end at the first zero.
  const std::string whole = std::string("\x01\0\0\0board\0\x05\0\0\0", 14);
  struct SCase {
    std::string bytes;
    size_t posts;
  } cases[] = {
      {whole, 1},
      {whole + whole, 2},
      {whole + std::string("\x02\0\0\0unterminated", 16), 1},  // no zero byte: the record is cut
      {whole + std::string("\x02\0\0\0x\0\x01\x02", 8), 1},     // its value cut short
      {std::string("\x01\0\0", 3), 0},
  };
  for (const SCase& c : cases) {
    // The parser works on a buffer and its length, so cut files can be tried without writing any.
    // A cut tail costs its own record and leaves the whole ones before it.
    std::vector<SAchievementPost> posts =
        Achievement_ParseCache(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(posts.size(), c.posts);
    // Every case that yields posts begins with the same whole record, so the first one can be
    // checked the same way each time.
    if (!posts.empty()) {
      EXPECT_EQ(posts[0].identifier, "board");
      EXPECT_EQ(posts[0].value, 5u);
    }
  }
}

TEST_F(AchievementQueueTest, NobodySignsInWithoutAService) {
  Host_GameService_SetMode(EGameServiceMode::None);
  Achievement_Init();
  Achievement_Login();
  EXPECT_FALSE(Achievement_Available());
  EXPECT_FALSE(Achievement_Authenticated());
  // Queueing works without a service; the post simply stays, as the count after the steps shows.
  Achievement_Queue(ACH_POST_SCORE, "b", 1);
  Steps(3);  // an unavailable service never steps its queue
  EXPECT_EQ(Achievement_QueueCount(), 1);
}

std::vector<std::string> g_opened;
// Stands in for the opener, so the test can see which URLs would have been opened without opening
// them.
void RecordOpen(const char* url) { g_opened.push_back(url); }

TEST(DeviceServices, UrlDecisionsAndTheRatingPrompt) {
  const std::string save = (std::filesystem::temp_directory_path() / ("vantor-url-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(save);
  Platform_SetSaveDirectory(save);
  // Makes page.html a name that exists. A text without a protocol is accepted if it names such a
  // file, while nothing.html gets the "Protocol missing" error.
  std::ofstream(save + "/page.html") << "<p>";
  struct SCase {
    const char* text;
    std::string open;
    const char* error;
  } cases[] = {
      {"http://example.com/a", "http://example.com/a", nullptr},
      {"mailto:someone@example.com", "mailto:someone@example.com", nullptr},
      {"FILE:/etc/passwd", "", "file URI protocol not support."},
      {"page.html", "file:/" + save + "/page.html", nullptr},
      {"nothing.html", "", "Protocol missing from URL."},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A decision carries either a URL to open or an error. The upper-case FILE: is still
    // recognised and refused.
    SUrlDecision d = Url_Decide(c.text);
    EXPECT_EQ(d.open, c.open);
    // The expected text has to occur somewhere in the message, not to match all of it.
    if (c.error) EXPECT_TRUE(d.error && std::strstr(d.error, c.error)) << (d.error ? d.error : "none");
    else EXPECT_EQ(d.error, nullptr);
  }
  // The rating prompt asks its question; yes opens the kept URL.
  Url_SetOpener(RecordOpen);
  g_opened.clear();
  // Answers are queued ahead of the prompt that uses them, one each, so leftovers from earlier
  // tests must go first.
  Host_ClearAnswers();
  Host_QueueAnswer(true);
  Rating_Prompt("Rate#us", "Yes", "No", "http://store/app");
  Host_QueueAnswer(false);
  Rating_Prompt("Rate#again", "Yes", "No", "http://store/other");
  EXPECT_EQ(g_opened, std::vector<std::string>{"http://store/app"});
  // The URL is kept at each prompt, even when the answer is no; it is opened only on a yes, so the
  // list above holds just the first.
  EXPECT_EQ(Rating_KeptUrl(), "http://store/other");
  Url_SetOpener(nullptr);
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
}

TEST(DeviceServices, VersionLocaleAdvertisingAndAnalyticsArithmetic) {
  // The major number is scaled by 2^24, the minor by 2^12, and the third part is added as it is:
  // 11 x 16777216 + 2 x 4096 = 184557568, and "11.2.1" is one more. Missing parts count as 0, so
  // "6" gives 6 x 16777216.
  EXPECT_EQ(OS_VersionNumber("11.2"), 184557568.0);
  EXPECT_EQ(OS_VersionNumber("11.2.1"), 184557569.0);
  EXPECT_EQ(OS_VersionNumber("6"), 100663296.0);
  // The language is the part before the underscore and the region the part after it, cut at a dot
  // or an at sign. "C" and the empty text fall back to "en", and a locale without a region gives
  // "unknown".
  struct SLocale {
    const char* locale;
    const char* language;
    const char* region;
  } locales[] = {{"fr_CA.UTF-8", "fr", "CA"}, {"de_DE@euro", "de", "DE"}, {"C", "en", "unknown"},
                 {"pt", "pt", "unknown"},     {"", "en", "unknown"}};
  for (const SLocale& l : locales) {
    EXPECT_EQ(OS_LanguageOf(l.locale), l.language) << l.locale;
    EXPECT_EQ(OS_RegionOf(l.locale), l.region) << l.locale;
  }
  // 8 GiB is 8589934592, too large for a signed 32-bit number, so it is held at 2^31 - 1.
  EXPECT_EQ(OS_Saturate32(8.0 * 1024 * 1024 * 1024), 2147483647.0);
  // Scales by window width over GUI width: 100 x 2048 / 1024 = 200. A GUI width of -1 leaves the
  // position as it is, and the opposite conversion below divides again.
  EXPECT_EQ(Ads_GuiToWindow(100, 2048, 1024), 200);
  EXPECT_EQ(Ads_GuiToWindow(100, 2048, -1), 100);
  EXPECT_EQ(Ads_WindowToGui(200, 2048, 1024), 100);
  std::vector<std::pair<std::string, double>> pairs;
  // The first value is the event's name; after it come pairs of a text key and a number. The last
  // key here has no number, so it is left out and the call still succeeds.
  SValue odd[] = {Text("event"), Text("k"), Real(2), Text("extra")};
  EXPECT_TRUE(Analytics_Pairs(4, odd, pairs));
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, double>>{{"k", 2}}));
  // A number stands where a key belongs, which makes the whole call fail.
  SValue swapped[] = {Text("event"), Real(2), Text("k")};
  EXPECT_FALSE(Analytics_Pairs(3, swapped, pairs));
  for (SValue& v : odd) SValue_Clear(v);
  for (SValue& v : swapped) SValue_Clear(v);
}

TEST(DeviceServices, QueuedCallbacksWithoutTheirScriptOrValuesAreDropped) {
  // No scripts are loaded: a call of script 0 is dropped, and so is one whose
  // values the queue does not hold, without reading past the queue.
  Callbacks_Reset();
  // The callback queue is an ordinary ds_queue found by its id, so the test can put values into it
  // directly.
  CDsQueue* queue = DsQueue_Get(Callbacks_QueueId());
  ASSERT_NE(queue, nullptr);
  SValue text = Text("junk");
  for (SValue v : {text, Real(0), Real(1), Real(7), Real(0), Real(3), Real(1)}) queue->Enqueue(v);
  std::string printed = Captured([] { Callbacks_Process(); }).first;
  // A dropped call is still taken off the queue. If it stayed, the next round would meet it again.
  EXPECT_TRUE(queue->Empty());
  EXPECT_NE(printed.find("no such script"), std::string::npos) << printed;
  EXPECT_NE(printed.find("arguments are missing"), std::string::npos) << printed;
  // The text was made once and put in the queue as a copy of its value; it is released here, after
  // processing.
  SValue_Clear(text);
  Callbacks_Reset();
}

TEST(DeviceServices, PauseLastsOneStepAndVirtualKeysTakeHandles) {
  Zanthe_RequestPauseEvent();
  Zanthe_RequestPauseEvent();  // a second request merges with the first
  std::vector<bool> seen;
  // The update runs under capture so that its output does not mix with the test's. The two
  // requests give one paused step; if they were counted, the second entry would be true as well.
  Captured([&] {
    for (int i = 0; i < 3; ++i) {
      Zanthe_UpdatePauseEvent();
      seen.push_back(OS_IsPaused());
    }
  });
  EXPECT_EQ(seen, (std::vector<bool>{true, false, false}));

  // Starts with no keys in use, so the first handles are 1 and 2.
  IO_Init();
  // Position 10, 20 and size 30 by 40, so the right edge checked below is 10 + 30 = 40.
  auto add = [] {
    return CallByName("virtual_key_add", {Real(10), Real(20), Real(30), Real(40), Real(65)}).number;
  };
  EXPECT_EQ(add(), 1);
  EXPECT_EQ(add(), 2);
  // Handles count from 1 but slots from 0: slot 1 belongs to handle 2. That is why showing handle
  // 2 changes the flags read from slot 1 below.
  EXPECT_EQ(IO_GetVirtualKey(1)->right, 40);
  EXPECT_EQ(IO_GetVirtualKey(1)->flags, kVirtualKeyInUse);
  CallByName("virtual_key_show", {Real(2)});
  EXPECT_EQ(IO_GetVirtualKey(1)->flags, kVirtualKeyInUse | kVirtualKeyVisible);
  // Two keys exist already, so starting at 2 fills the table exactly and the next request gets -1.
  for (int i = 2; i < VIRTUAL_KEY_COUNT; ++i) add();
  EXPECT_EQ(add(), -1);
  CallByName("virtual_key_delete", {Real(1)});
  // The freed handle is the sole one available, and it is given out again.
  EXPECT_EQ(add(), 1);
  IO_End();
}

// The device information map's graphics entries: from the device once it has
// a context (the renderer's texts, its largest texture), else empty texts and
// 1024.
TEST(DeviceInfo, TheGraphicsEntriesComeFromTheDeviceWhenItHasAContext) {
  // Asks for the information map anew each time, so a change to the device between two reads is
  // seen. "missing" stands for an absent map or key, which keeps it apart from an entry that is
  // there but empty.
  auto read = [](const char* key) {
    SResult id = CallByName("os_get_info", {});
    CDsMap* map = DsMap_GetById(int32_t(id.number));
    std::string out = "missing";
    SValue name = Text(key);
    if (map != nullptr) {
      if (const SValue* value = map->FindValue(name)) {
        // Numbers go through a 64-bit integer so that they read as "1024", without the decimals
        // to_string adds to a double.
        out = SValue_Kind(*value) == VALUE_STRING ? std::string(value->pRefString->m_pString)
                                                   : std::to_string(int64_t(value->val));
      }
    }
    SValue_Clear(name);
    return out;
  };
  // The device is global, so its flag is saved here and put back on the skipped path as well as at
  // the end.
  const bool readyBefore = GraphicsDevice.glReady;
  GraphicsDevice.glReady = false;  // no context
  EXPECT_EQ(read("GL_RENDERER"), "");
  EXPECT_EQ(read("GL_MAX_TEXTURE_SIZE"), "1024");

  // Mesa reads this variable when it creates a context, so it must be set before the call below.
  setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
  std::string error;
  // A machine that cannot provide a context skips the rest; the checks without one have already
  // run by then.
  if (!Host_GLContext_Create(32, 24, error)) {
    GraphicsDevice.glReady = readyBefore;
    GTEST_SKIP() << "no GL ES context: " << error;
  }
  testing::internal::CaptureStdout();  // the capability probe's lines
  GR_D3D_Init(nullptr, 32, 24, 0);
  testing::internal::GetCapturedStdout();
  GLint largest = 0;
  // The expected values are asked from GL directly, so the test holds on whatever driver it runs.
  gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
  EXPECT_EQ(read("GL_RENDERER"), renderer ? renderer : "(none)");
  EXPECT_NE(read("GL_VERSION"), "");
  EXPECT_EQ(read("GL_MAX_TEXTURE_SIZE"), std::to_string(largest));
  // The device's GL objects are released while the context still exists, since GL calls need a
  // current one; the context itself goes last.
  GR_D3D_ReleaseGL();
  GR_D3D_Finish();
  Host_GLContext_Destroy();
  GraphicsDevice.glReady = readyBefore;
  unsetenv("MESA_GLES_VERSION_OVERRIDE");
}

}  }  // namespace
