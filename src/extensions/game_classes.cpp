/*
 * Supplies three classes to the host's registry: a time-zone query, a rating call that answers 0,
 * and an advertising class. The advertising methods work on one shared state, g_ads, and hand
 * their requests to the provider that Provider() returns. The provider answers through report
 * functions, during the request or at a later Ads_Tick, and each answer becomes an async event map
 * for the scripts. State must therefore be in place before a provider is called, since its answer
 * may read or change it at once.
 */
#include "extensions/game_classes.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "extensions/extension_bridge.h"
#include "host/class_registry.h"
#include "host/log.h"
#include "library/async_events.h"
#include "library/ds_async.h"

namespace {

constexpr int32_t kSocialAsyncEvent = 70;

SHostMethod Method(const char* selector, const char* returnType, std::vector<std::string> parameters,
                   std::function<SHostValue(CHostObject&, const SHostValue*)> invoke) {
  return SHostMethod{selector, returnType, std::move(parameters), std::move(invoke)};
}

// ---- tz_class ----

double TimeZoneOffset() {
  // The offset is in seconds east of UTC, with daylight saving included when it is in force now:
  // two hours ahead gives 7200.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return double(local.tm_gmtoff);
}

// ---- rate_us ----

// No store review prompt exists here: the answer is 0.
double CallRateUs() { return 0.0; }

// ---- GoogleMobileAdsExt ----

struct SBannerSize {
  int32_t width, height;
};
// Indexed by size type minus one: type 1 is 320 x 50 and type 5 is 120 x 600. The range check in
// AddBanner must follow the length of this table.
constexpr SBannerSize kBannerSizes[] = {{320, 50}, {300, 250}, {468, 60}, {728, 90}, {120, 600}};

struct SAdsState {
  std::string interstitialUnit;
  // Set when the provider reports an interstitial; cleared by initialisation, by a new load and by
  // a show.
  bool interstitialReady = false;
  bool interstitialLoaded = false;  // an interstitial object exists
  bool testAds = false;
  std::string testDevice;
  int32_t lastX = 0, lastY = 0;
  SAdsBanner banner;
  std::unique_ptr<IAdsProvider> provider;
  SAdsViewHooks view;
};
SAdsState g_ads;

void ViewPoints(double& width, double& height) {
  // The defaults are written first, so they stand when no hook is set.
  width = 1024;
  height = 768;
  if (g_ads.view.viewPoints) g_ads.view.viewPoints(width, height);
}

void BufferPixels(int32_t& width, int32_t& height) {
  width = 1024;
  height = 768;
  if (g_ads.view.bufferPixels) g_ads.view.bufferPixels(width, height);
}

int64_t Truncate(double value) { return Extension_ConvertReal("l", value).integer; }

// Scales the banner's size from view points to buffer pixels. With a 320 point banner, a view 1024
// wide and a buffer 2048 wide, the answer is 320 * 2048 / 1024 = 640. A hidden banner still has
// its size; without a banner the answer is 0.
double BannerPixels(bool widthWanted) {
  if (!g_ads.banner.present) return 0.0;
  double viewWidth, viewHeight;
  int32_t bufferWidth, bufferHeight;
  ViewPoints(viewWidth, viewHeight);
  BufferPixels(bufferWidth, bufferHeight);
  const double points = widthWanted ? g_ads.banner.width : g_ads.banner.height;
  const double view = widthWanted ? viewWidth : viewHeight;
  const int32_t buffer = widthWanted ? bufferWidth : bufferHeight;
  // A hook may give an empty view, which must not become the divisor.
  if (view <= 0) return 0.0;
  return double(Truncate(double(Truncate(points)) * buffer / view));
}

// An entry with text in its third place is a text entry; a null there makes it a number. The map
// is not destroyed here but goes along with the event.
void PostMap(const std::vector<SDsPair>& pairs) {
  const int32_t map = DsMap_CreateFromPairs(pairs.data(), int32_t(pairs.size()));
  LoadSave_PostAsyncEvent(map, kSocialAsyncEvent);
}

// Any nonzero argument is reported as 1. The size is read from the banner as it stands at this
// moment, and a failed load carries no size.
void SendBannerLoadedEvent(int32_t loaded) {
  if (loaded) {
    PostMap({{"type", 0, "banner_load"}, {"loaded", 1, nullptr}, {"width", BannerPixels(true), nullptr},
             {"height", BannerPixels(false), nullptr}});
  } else {
    PostMap({{"type", 0, "banner_load"}, {"loaded", 0, nullptr}});
  }
}

void SendInterstitialLoadedEvent(int32_t loaded) {
  PostMap({{"type", 0, "interstitial_load"}, {"loaded", loaded ? 1.0 : 0.0, nullptr}});
}

void SendInterstitialClosedEvent() { PostMap({{"type", 0, "interstitial_closed"}}); }

void OnBannerReceived(bool received) {
  if (received) {
    Extension_Log("banner ad received");
    SendBannerLoadedEvent(1);
  } else {
    Extension_Log("banner ad failed to receive");
    SendBannerLoadedEvent(0);
  }
}

void OnInterstitialReceived(bool received) {
  if (received) {
    Extension_Log("interstitialDidReceiveAd");
    // Marked ready before the event is posted, so that a status query made in answer to the event
    // finds it ready. The failure branch need not clear the flag, because the load request already
    // did.
    g_ads.interstitialReady = true;
    SendInterstitialLoadedEvent(1);
  } else {
    Extension_Log("Interstitial Ad failed to receive: %s", "No ad to show.");
    SendInterstitialLoadedEvent(0);
  }
}

void OnInterstitialDismissed() {
  Extension_Log("Interstitial did dismiss screen");
  SendInterstitialClosedEvent();
}

// Every provider call in this file goes through here. The environment is looked at only while no
// provider is set; any value but "fake", or none, gives the null provider.
IAdsProvider& Provider() {
  if (!g_ads.provider) {
    const char* choice = std::getenv("VANTOR_ADS_PROVIDER");
    g_ads.provider = choice && std::strcmp(choice, "fake") == 0 ? Ads_MakeFakeProvider() : Ads_MakeNullProvider();
  }
  // Set at each use, because a provider handed in through Ads_SetProvider may arrive with empty
  // report pointers, and the providers here call them without a check.
  g_ads.provider->reports = {OnBannerReceived, OnInterstitialReceived, OnInterstitialDismissed};
  return *g_ads.provider;
}

// Takes buffer pixels. A negative coordinate hides the banner and keeps its old position; a later
// move to coordinates of 0 or more shows it again.
void MoveBanner(double x, double y) {
  if (!g_ads.banner.present) return;
  if (x < 0 || y < 0) {
    g_ads.banner.hidden = true;
    return;
  }
  double viewWidth, viewHeight;
  int32_t bufferWidth, bufferHeight;
  ViewPoints(viewWidth, viewHeight);
  BufferPixels(bufferWidth, bufferHeight);
  // The division is between integers, so positions are whole points: with a view of 1024, a buffer
  // of 2048 and x = 201, 205824 / 2048 gives 100. An empty buffer leaves the coordinate as it was.
  if (bufferWidth > 0) g_ads.banner.x = double(Truncate(viewWidth * x) / bufferWidth);
  if (bufferHeight > 0) g_ads.banner.y = double(Truncate(viewHeight * y) / bufferHeight);
  g_ads.banner.hidden = false;
}

void RemoveBanner() { g_ads.banner = SAdsBanner(); }

void AddBanner(const char* adUnit, double sizeType, double x, double y) {
  g_ads.lastX = int32_t(Extension_ConvertReal("i", x).integer);
  g_ads.lastY = int32_t(Extension_ConvertReal("i", y).integer);
  // The added half rounds to the nearest type where the conversion drops the fraction: 2.6 becomes
  // 3.1 and then type 3.
  const int64_t size = Extension_ConvertReal("i", sizeType + 0.5).integer;
  // Checked before the old banner is removed: an illegal type leaves that banner in place and
  // posts no event.
  if (size < 1 || size > 5) {
    Extension_Log("AddBanner illegal banner size type %d", int(size));
    return;
  }
  // Starts from a fresh banner, so that neither the hidden flag nor the position of the former one
  // carries over.
  RemoveBanner();
  g_ads.banner.present = true;
  g_ads.banner.width = kBannerSizes[size - 1].width;
  g_ads.banner.height = kBannerSizes[size - 1].height;
  MoveBanner(x, y);
  // Comes last because a provider may answer within this call, and the loaded event then reads the
  // new banner's size. The test device is passed only while test ads are on.
  Provider().LoadBanner(adUnit, g_ads.testAds, g_ads.testAds ? g_ads.testDevice.c_str() : nullptr);
}

// The pointer refers into the value's own text and lasts no longer than that value.
const char* TextOrEmpty(const SHostValue& value) { return value.hasText ? value.text.c_str() : ""; }

// Each colon in a selector stands for one argument, and the parameter codes must agree with it.
// The bodies read real for "d", integer for "i" and the text for "*", so a changed code needs a
// changed read. The object argument is ignored: every instance shares the one banner and
// interstitial in g_ads.
SHostClass AdsClass() {
  SHostClass cls;
  cls.name = "GoogleMobileAdsExt";
  auto nothing = [] { return SHostValue::Nothing(); };
  cls.methods = {
      Method("GoogleMobileAds_Init:", "v", {"*"},
             [=](CHostObject&, const SHostValue* a) {
               g_ads.interstitialUnit = TextOrEmpty(a[0]);
               // An interstitial received for the earlier unit no longer counts as ready; the
               // banner is not touched.
               g_ads.interstitialReady = false;
               return nothing();
             }),
      Method("GoogleMobileAds_AddBannerAt:Arg2:Arg3:Arg4:", "v", {"*", "d", "d", "d"},
             [=](CHostObject&, const SHostValue* a) {
               AddBanner(TextOrEmpty(a[0]), a[1].real, a[2].real, a[3].real);
               return nothing();
             }),
      Method("GoogleMobileAds_AddBanner:Arg2:", "v", {"*", "d"},
             [=](CHostObject&, const SHostValue* a) {
               AddBanner(TextOrEmpty(a[0]), a[1].real, 0, 0);
               return nothing();
             }),
      Method("GoogleMobileAds_RemoveBanner", "v", {},
             [=](CHostObject&, const SHostValue*) {
               RemoveBanner();
               return nothing();
             }),
      Method("GoogleMobileAds_MoveBanner:Arg2:", "v", {"d", "d"},
             [=](CHostObject&, const SHostValue* a) {
               MoveBanner(a[0].real, a[1].real);
               return nothing();
             }),
      Method("GoogleMobileAds_BannerGetWidth", "d", {},
             [](CHostObject&, const SHostValue*) { return SHostValue::Real(BannerPixels(true)); }),
      Method("GoogleMobileAds_BannerGetHeight", "d", {},
             [](CHostObject&, const SHostValue*) { return SHostValue::Real(BannerPixels(false)); }),
      Method("GoogleMobileAds_UseTestAds:Arg2:", "v", {"d", "*"},
             [=](CHostObject&, const SHostValue* a) {
               // A real serves as the flag here, with 0.5 as the threshold.
               g_ads.testAds = a[0].real >= 0.5;
               g_ads.testDevice = TextOrEmpty(a[1]);
               return nothing();
             }),
      Method("GoogleMobileAds_LoadInterstitial", "v", {},
             [=](CHostObject&, const SHostValue*) {
               g_ads.interstitialLoaded = true;
               // Cleared before the request, not after it, or an answer given during the call
               // would be overwritten.
               g_ads.interstitialReady = false;
               Provider().LoadInterstitial(g_ads.interstitialUnit.c_str(), g_ads.testAds,
                                           g_ads.testAds ? g_ads.testDevice.c_str() : nullptr);
               return nothing();
             }),
      Method("GoogleMobileAds_InterstitialStatus", "@", {},
             [](CHostObject&, const SHostValue*) {
               return SHostValue::Text(g_ads.interstitialReady ? "Ready" : "Not Ready", "@");
             }),
      Method("GoogleMobileAds_ShowInterstitial", "v", {},
             [=](CHostObject&, const SHostValue*) {
               g_ads.interstitialReady = false;
               // A show before any load request does not reach the provider.
               if (g_ads.interstitialLoaded) Provider().ShowInterstitial();
               return nothing();
             }),
      Method("sendBannerLoadedEvent:", "v", {"i"},
             [=](CHostObject&, const SHostValue* a) {
               // This and the next two methods let a caller post the events directly, without a
               // provider.
               SendBannerLoadedEvent(int32_t(a[0].integer));
               return nothing();
             }),
      Method("sendInterstitialLoadedEvent:", "v", {"i"},
             [=](CHostObject&, const SHostValue* a) {
               SendInterstitialLoadedEvent(int32_t(a[0].integer));
               return nothing();
             }),
      Method("sendInterstitialClosedEvent", "v", {},
             [=](CHostObject&, const SHostValue*) {
               SendInterstitialClosedEvent();
               return nothing();
             }),
  };
  return cls;
}

// Refuses each load during the call itself, so the failure event is posted before the request
// returns. A show does nothing and reports no dismissal.
class CNullAdsProvider : public IAdsProvider {
 public:
  void LoadBanner(const char*, bool, const char*) override { reports.bannerReceived(false); }
  void LoadInterstitial(const char*, bool, const char*) override { reports.interstitialReceived(false); }
  void ShowInterstitial() override {}
};

class CFakeAdsProvider : public IAdsProvider {
 public:
  void LoadBanner(const char*, bool, const char*) override { reports.bannerReceived(true); }
  // Received at the next step's tick, not during the call.
  void LoadInterstitial(const char*, bool, const char*) override { ++m_PendingInterstitials; }
  void Tick() override {
    // Each waiting request gets its own report: two loads before a tick give two events.
    for (; m_PendingInterstitials > 0; --m_PendingInterstitials) reports.interstitialReceived(true);
  }
  void ShowInterstitial() override {
    Extension_Log("Interstitial will present screen");
    Extension_Log("Interstitial will dismiss screen");
    reports.interstitialDismissed();
  }

 private:
  int32_t m_PendingInterstitials = 0;
};

}  // namespace

std::unique_ptr<IAdsProvider> Ads_MakeNullProvider() { return std::make_unique<CNullAdsProvider>(); }
std::unique_ptr<IAdsProvider> Ads_MakeFakeProvider() { return std::make_unique<CFakeAdsProvider>(); }

// Answers still waiting in the replaced provider are lost with it. After null, the next request
// makes Provider() choose again from the environment.
void Ads_SetProvider(std::unique_ptr<IAdsProvider> provider) { g_ads.provider = std::move(provider); }
void Ads_SetViewHooks(SAdsViewHooks hooks) { g_ads.view = hooks; }
SAdsBanner Ads_Banner() { return g_ads.banner; }

void Ads_Tick() {
  // A tick does not create a provider. Going through Provider() makes sure the report functions
  // are set before a late answer uses them.
  if (g_ads.provider) Provider().Tick();
}

// The view hooks and the provider are taken out first because the fresh state would erase them.
// The provider keeps its own state, so a load still waiting in it is reported after the reset.
void Ads_Reset() {
  SAdsViewHooks view = g_ads.view;
  std::unique_ptr<IAdsProvider> provider = std::move(g_ads.provider);
  g_ads = SAdsState();
  g_ads.view = view;
  g_ads.provider = std::move(provider);
}

void GameClasses_Register() {
  SHostClass tz;
  tz.name = "tz_class";
  tz.methods = {Method("get_tz", "d", {}, [](CHostObject&, const SHostValue*) {
    return SHostValue::Real(TimeZoneOffset());
  })};
  Host_RegisterClass(std::move(tz));
  SHostClass rate;
  rate.name = "rate_us";
  rate.methods = {Method("call_rate_us", "d", {}, [](CHostObject&, const SHostValue*) {
    return SHostValue::Real(CallRateUs());
  })};
  Host_RegisterClass(std::move(rate));
  Host_RegisterClass(AdsClass());
}
