/*
 * Runs the extension classes by external name through CallExtensionMethod, and the social
 * functions directly, against settings held in a map. Create turns a list of class names into
 * those settings and sets the extensions up from them; CallReal and CallText then make the calls.
 * Advert state is driven through a swappable provider and view hooks, while social calls land in a
 * registered host class whose methods log to g_sent. These stores are global, so the fixture
 * clears or replaces them around each test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "extensions/extension_bridge.h"
#include "extensions/game_classes.h"
#include "extensions/social_bridge.h"
#include "host/class_registry.h"
#include "platform/extension_links.h"

namespace { namespace VANTOR_UNITY_ID {

// Create replaces the whole map, so class entries left by an earlier test cannot leak into the
// next setup.
std::map<std::string, std::string> g_settings;
std::vector<std::string> g_sent;  // what the social-network fake received

// A missing key answers false and leaves value untouched, which keeps "not set" apart from "set to
// empty text".
bool TestOption(const char* key, std::string& value) {
  auto found = g_settings.find(key);
  if (found == g_settings.end()) return false;
  value = found->second;
  return true;
}

// Flattens one argument to text, trying the list first, then the dictionary, then the scalar. A
// list of a and b becomes "[a;b;]". An empty list or dictionary falls through to the last lines
// and is shown by its code or text, so it never prints as "[]" or "{}".
std::string Describe(const SHostValue& v) {
  if (!v.list.empty()) {
    std::string text = "[";
    for (const std::string& item : v.list) text += item + ";";
    return text + "]";
  }
  if (!v.dictionary.empty()) {
    std::string text = "{";
    for (const auto& [key, value] : v.dictionary) text += key + "=" + value + ";";
    return text + "}";
  }
  if (v.code == "i" || v.code == "c") return std::to_string(v.integer);
  return v.hasText ? v.text : "nil";
}

// Builds a host method that logs its selector and arguments as one line and gives back a fixed
// answer. The number of arguments read is the number of declared parameter types, so that list
// must match what the caller passes.
SHostMethod Recorder(const char* selector, const char* returnType, std::vector<std::string> parameters,
                     SHostValue answer = SHostValue::Nothing()) {
  const std::string name = selector;
  // Taken before the return statement moves parameters away; its size could not be relied on
  // afterwards. The lambda holds copies because it outlives this call.
  const size_t count = parameters.size();
  return {selector, returnType, std::move(parameters), [name, count, answer](CHostObject&, const SHostValue* a) {
            std::string line = name;
            for (size_t i = 0; i < count; ++i) line += " " + Describe(a[i]);
            g_sent.push_back(line);
            return answer;
          }};
}

// Runs before Create in the social test, so the class is already registered when SetupExtensions
// looks at the settings.
void RegisterSocialFake() {
  SHostClass cls;
  cls.name = "FacebookExtension";
  SHostValue yes;
  yes.integer = 1;
  // 42 is simply a recognisable number: the test expects the same value back from
  // Facebook_RequestPermissions.
  SHostValue granted;
  granted.integer = 42;
  // The colons in a selector match the length of its type list: "login:type:" has two, for one
  // object and one integer. Recorder depends on that agreement for its argument count.
  cls.methods = {Recorder("FBinit", "v", {}),
                 Recorder("login:type:", "v", {"@", "i"}),
                 Recorder("loginStatus", "*", {}, SHostValue::Text("PROCESSING")),
                 Recorder("accessToken", "@", {}, SHostValue::Text("token", "@")),
                 Recorder("showDialog:pairs:id:", "v", {"@", "@", "i"}),
                 Recorder("graphRequest:method:pairs:id:", "v", {"@", "@", "@", "i"}),
                 Recorder("checkPermission:", "c", {"@"}, yes),
                 Recorder("requestPermissions:kind:", "i", {"@", "c"}, granted)};
  Host_RegisterClass(std::move(cls));
}

class GameClasses : public ::testing::Test {
 protected:
  void SetUp() override {
    g_sent.clear();
    // Only the lookup hook is supplied; the second hook stays null.
    Extension_SetSettingsHooks({TestOption, nullptr});
    Ads_Reset();
    // Tests start on the null provider; the interstitial test relies on this for its first half
    // and then switches.
    Ads_SetProvider(Ads_MakeNullProvider());
  }
  void TearDown() override {
    // Instances go before the class is unregistered, so none is left behind by its class. The
    // unregistering also runs after tests that never registered the fake.
    Extension_ClearInstances();
    Host_UnregisterClass("FacebookExtension");
    Ads_SetViewHooks({});
    Ads_Reset();
    Platform_LinkExtensions();
  }
  // Writes the count and one numbered key per class. For {"tz_class", "rate_us"} that is
  // ZTNumExtensionClasses = "2", ZTExtensionClass0 = "tz_class" and ZTExtensionClass1 = "rate_us".
  // What setup prints is captured and dropped.
  void Create(std::vector<std::string> classes) {
    g_settings = {{"ZTNumExtensionClasses", std::to_string(classes.size())}};
    for (size_t i = 0; i < classes.size(); ++i) g_settings["ZTExtensionClass" + std::to_string(i)] = classes[i];
    ::testing::internal::CaptureStdout();
    SetupExtensions();
    ::testing::internal::GetCapturedStdout();
  }
  // Calls the function of the external name with real or text arguments.
  double CallReal(const char* cls, const char* external, std::vector<double> reals, std::vector<const char*> texts,
                  std::vector<int32_t> kinds, std::string* log = nullptr) {
    // Starts at 0, so a function that writes no number reads as 0.
    double out = 0;
    ExtensionText text;
    ::testing::internal::CaptureStdout();
    // Both value arrays are indexed by argument position, and kinds picks the one that counts: 1
    // takes the text, 2 the real. Callers therefore pad the unused slots, with 0 among the reals
    // and nullptr among the texts.
    CallExtensionMethod(cls, external, 0, int32_t(kinds.size()), texts.data(), reals.data(), kinds.data(), out,
                        text);
    // The capture has to end even when no log is wanted, since GoogleTest allows one stdout
    // capture at a time. For the same reason CallReal cannot be used inside another capture.
    std::string printed = ::testing::internal::GetCapturedStdout();
    if (log) *log = printed;
    return out;
  }
  std::string CallText(const char* cls, const char* external) {
    double out = 0;
    ExtensionText text;
    CallExtensionMethod(cls, external, 0, 0, nullptr, nullptr, nullptr, out, text);
    // An unset text becomes "(none)", so it differs from an empty one in a failure message.
    return text ? *text : "(none)";
  }
};

TEST_F(GameClasses, TimeZoneAndRating) {
  Create({"tz_class", "rate_us"});
  const char* saved = std::getenv("TZ");
  // Copied at once, because the setenv below may invalidate the pointer getenv returned. Later,
  // saved is only tested for null.
  const std::string previous = saved ? saved : "";
  // POSIX writes the offset as what must be added to reach UTC, so "UTC-3" lies three hours ahead:
  // 3 * 3600 = 10800. "UTC+5" lies behind and gives -18000. Each change needs tzset before the C
  // library takes it up.
  setenv("TZ", "UTC-3", 1);
  tzset();
  EXPECT_EQ(CallReal("tz_class", "get_tz", {}, {}, {}), 10800.0);
  setenv("TZ", "UTC+5", 1);
  tzset();
  EXPECT_EQ(CallReal("tz_class", "get_tz", {}, {}, {}), -18000.0);
  // A variable that was absent is removed again rather than set to empty, which would be a
  // different state.
  if (saved) setenv("TZ", previous.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(CallReal("rate_us", "call_rate_us", {}, {}, {}), 0.0);
}

// Banner sizes by code, rounded half up, and the point and pixel arithmetic
// of a 1024-point view over a 2048-pixel buffer.
TEST_F(GameClasses, BannerSizesAndPlacement) {
  Create({"GoogleMobileAdsExt"});
  Ads_SetViewHooks({[](double& w, double& h) { w = 1024, h = 768; }, [](int32_t& w, int32_t& h) { w = 2048, h = 1536; }});
  const std::vector<int32_t> addKinds = {1, 2, 2, 2};
  struct SCase {
    double size;
    int width, height;  // 0: illegal
  } cases[] = {{1, 320, 50}, {2.4, 300, 250}, {3, 468, 60}, {4, 728, 90}, {5, 120, 600}, {0.4, 0, 0}, {5.5, 0, 0}};
  for (const SCase& c : cases) {
    // Removed first, so a banner from the previous size cannot be mistaken for one made by this
    // call.
    CallReal("GoogleMobileAdsExt", "GoogleMobileAds_RemoveBanner", {}, {}, {});
    std::string log;
    CallReal("GoogleMobileAdsExt", "GoogleMobileAds_AddBannerAt", {0, c.size, 200, 100}, {"unit", nullptr, nullptr, nullptr},
             addKinds, &log);
    SAdsBanner banner = Ads_Banner();
    if (c.width == 0) {
      EXPECT_FALSE(banner.present) << c.size;
      EXPECT_NE(log.find("AddBanner illegal banner size type"), std::string::npos) << log;
      continue;
    }
    ASSERT_TRUE(banner.present) << c.size;
    EXPECT_EQ(banner.width, c.width) << c.size;
    EXPECT_EQ(banner.height, c.height) << c.size;
    EXPECT_EQ(banner.x, 100) << "pixels to points";
    EXPECT_EQ(banner.y, 50);
    // The getters answer in pixels, twice the stored points: code 1 stores 320 by 50 and reads
    // back as 640 by 100.
    EXPECT_EQ(CallReal("GoogleMobileAdsExt", "GoogleMobileAds_BannerGetWidth", {}, {}, {}), 2.0 * c.width);
    EXPECT_EQ(CallReal("GoogleMobileAdsExt", "GoogleMobileAds_BannerGetHeight", {}, {}, {}), 2.0 * c.height);
  }
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_AddBanner", {0, 1}, {"unit", nullptr}, {1, 2});
  ASSERT_TRUE(Ads_Banner().present);
  // Moving to x = -1 hides the banner but does not remove it; the move to 0, 0 below shows it
  // again.
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_MoveBanner", {-1, 0}, {nullptr, nullptr}, {2, 2});
  EXPECT_TRUE(Ads_Banner().hidden);
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_MoveBanner", {0, 0}, {nullptr, nullptr}, {2, 2});
  EXPECT_FALSE(Ads_Banner().hidden);
  EXPECT_EQ(Ads_Banner().x, 0);
  EXPECT_EQ(Ads_Banner().y, 0);
}

TEST_F(GameClasses, InterstitialStatusOverBothProviders) {
  Create({"GoogleMobileAdsExt"});
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_LoadInterstitial", {}, {}, {});
  EXPECT_EQ(CallText("GoogleMobileAdsExt", "GoogleMobileAds_InterstitialStatus"), "Not Ready");
  Ads_SetProvider(Ads_MakeFakeProvider());
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_LoadInterstitial", {}, {}, {});
  EXPECT_EQ(CallText("GoogleMobileAdsExt", "GoogleMobileAds_InterstitialStatus"), "Not Ready") << "until the next step";
  // The fake provider finishes a load only on a tick, so the status changes here and not at the
  // load call. Showing the advert uses it up, and the status falls back.
  Ads_Tick();
  EXPECT_EQ(CallText("GoogleMobileAdsExt", "GoogleMobileAds_InterstitialStatus"), "Ready");
  CallReal("GoogleMobileAdsExt", "GoogleMobileAds_ShowInterstitial", {}, {}, {});
  EXPECT_EQ(CallText("GoogleMobileAdsExt", "GoogleMobileAds_InterstitialStatus"), "Not Ready");
}

TEST_F(GameClasses, SocialOperationsReachTheClass) {
  RegisterSocialFake();
  Create({"FacebookExtension"});
  ::testing::internal::CaptureStdout();
  Facebook_Init("id");
  // public_profile is added when the caller leaves it out, at the end of the list. The next call
  // already names it, so order and length stay as given; the empty list becomes just that one
  // entry.
  Facebook_Login({"email"}, 1);
  Facebook_Login({"public_profile", "email"}, 0);
  Facebook_Login({}, 0);
  Facebook_SendInvite("Title", "caf\xc3\xa9", "pic", "unused", 3);
  // With an empty last argument the request has no actions pair; with a link, the pair holds a
  // small JSON array of name and link. Both posts use request id -1.
  Facebook_PostMessage("n", "c", "m", "p", "l", "act", "");
  Facebook_PostMessage("n", "c", "m", "p", "l", "act", "http://x");
  Facebook_GraphRequest("me", "GET", {{"fields", "id"}}, 9);
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("FacebookLogin:1"), std::string::npos) << log;
  EXPECT_TRUE(Facebook_CheckPermission("email"));
  EXPECT_EQ(Facebook_RequestPermissions({"a", "b"}, 1), 42);
  EXPECT_EQ(Facebook_AccessToken().value_or("(none)"), "token");
  // Compared before Facebook_LoginStatus is called, so no loginStatus line belongs in the list. Of
  // the invite only title and id arrive.
  EXPECT_EQ(g_sent, (std::vector<std::string>{
                        "FBinit",
                        "login:type: [email;public_profile;] 1",
                        "login:type: [public_profile;email;] 0",
                        "login:type: [public_profile;] 0",
                        "showDialog:pairs:id: apprequests {title=Title;} 3",
                        "graphRequest:method:pairs:id: me/feed POST {name=n;link=l;caption=c;message=m;picture=p;} -1",
                        "graphRequest:method:pairs:id: me/feed POST "
                        "{name=n;link=l;caption=c;message=m;picture=p;actions=[{\"name\":\"act\",\"link\":\"http://x\"}];} -1",
                        "graphRequest:method:pairs:id: me GET {fields=id;} 9",
                        "checkPermission: email",
                        "requestPermissions:kind: [a;b;] 1",
                        "accessToken",
                    }));
  // The status copy honours the caller's buffer.
  char small[5] = "xxxx";
  // Five bytes hold four characters and the terminator, so "PROCESSING" is cut to "PROC".
  Facebook_LoginStatus(small, sizeof small);
  EXPECT_STREQ(small, "PROC");
}

TEST_F(GameClasses, SocialOperationsWithoutTheClassAnswerNeutrally) {
  // Extensions are set up, but without the social class. Each call then has to give its neutral
  // answer: buffer unchanged, false, 0 or no value.
  Create({"tz_class"});
  ::testing::internal::CaptureStdout();
  char buffer[8] = "same";
  Facebook_LoginStatus(buffer, sizeof buffer);
  EXPECT_FALSE(Facebook_CheckPermission("email"));
  EXPECT_EQ(Facebook_RequestPermissions({"a"}, 0), 0);
  EXPECT_FALSE(Facebook_UserId().has_value());
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_STREQ(buffer, "same");
  EXPECT_NE(log.find("Unable to find extension class for FacebookExtension"), std::string::npos) << log;
}

}  }  // namespace
