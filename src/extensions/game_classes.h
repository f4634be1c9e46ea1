// The game's own extension classes, in the host's class registry:
// `tz_class` (the time-zone offset), `rate_us` (the store-rating prompt,
// which this platform lacks) and `GoogleMobileAdsExt` (banners and
// interstitials over an advertising provider). Scripts reach them as
// extension functions when the settings name them.
#pragma once

#include <cstdint>
#include <memory>

// Registers the three classes.
void GameClasses_Register();

// An advertising provider: banners and interstitials. Each request answers
// through the report functions, at once or later.
struct SAdsReports {
  void (*bannerReceived)(bool received) = nullptr;
  void (*interstitialReceived)(bool received) = nullptr;
  void (*interstitialDismissed)() = nullptr;
};
class IAdsProvider {
 public:
  virtual ~IAdsProvider() = default;
  virtual void LoadBanner(const char* adUnit, bool testAds, const char* testDevice) = 0;
  virtual void LoadInterstitial(const char* adUnit, bool testAds, const char* testDevice) = 0;
  virtual void ShowInterstitial() = 0;
  // Once a step: a provider that answers later answers here.
  virtual void Tick() {}
  SAdsReports reports;
};
// The provider used from now on (null: the stand-in that never receives an
// advertisement). The fake provider receives every request and dismisses a
// shown interstitial at once: tests see the event maps with it. Like a real
// network it receives an interstitial a step after the load was asked for.
void Ads_SetProvider(std::unique_ptr<IAdsProvider> provider);
std::unique_ptr<IAdsProvider> Ads_MakeNullProvider();
std::unique_ptr<IAdsProvider> Ads_MakeFakeProvider();

// The view the banner lies on: its size in points and the frame buffer's in
// pixels. Unset: 1024 x 768 of both.
struct SAdsViewHooks {
  void (*viewPoints)(double& width, double& height) = nullptr;
  void (*bufferPixels)(int32_t& width, int32_t& height) = nullptr;
};
void Ads_SetViewHooks(SAdsViewHooks hooks);

// The banner as placed (tests): present, shown, its frame in points.
struct SAdsBanner {
  bool present = false;
  bool hidden = false;
  double x = 0, y = 0, width = 0, height = 0;
};
SAdsBanner Ads_Banner();
// Forgets the banner, interstitial and settings (a new run, tests).
void Ads_Reset();
// Once a step, before the step's events: the provider's late answers.
void Ads_Tick();
