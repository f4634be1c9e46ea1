/*
 * Runs one frame of the view and keeps the orientation that scripts see. Script calls only store a
 * mask or raise a flag; GLView_DrawView acts on the flags, so it has to run every frame. It scans
 * touches, settles the frame driver, calls the render hook and only then handles the orientation
 * requests. The status bar value is the single source for CurrentDisplayOrientation, and
 * IOS_ForceAllowedOrientation moves it.
 */
#include "platform/gl_view.h"

#include "platform/app_delegate.h"
#include "platform/device_model.h"
#include "platform/frame_driver.h"
#include "platform/gl_view_touches.h"
#include "platform/platform_frame.h"
#include "platform/platform_services.h"

int32_t GLView_StatusBarOrientation = kStatusBarLandscapeLeft;
bool GLView_ReattachRequested = false;
bool GLView_OrientationUpdateRequested = false;
bool GLView_TimerRequested = false;

namespace {

int32_t g_deviceKind = -1;
TRenderHook g_render = nullptr;

// Maps a status bar value to its mask bit. An unknown value gives 0, which no mask contains, so it
// counts as not allowed.
int32_t BitOf(int32_t statusBar) {
  switch (statusBar) {
    case kStatusBarLandscapeRight: return kOrientationLandscapeRight;
    case kStatusBarLandscapeLeft: return kOrientationLandscapeLeft;
    case kStatusBarPortrait: return kOrientationPortrait;
    case kStatusBarPortraitUpsideDown: return kOrientationPortraitUpsideDown;
    default: return 0;
  }
}

}  // namespace

void GLView_SetDeviceKind(int32_t kind) { g_deviceKind = kind; }

int32_t IOS_GetDeviceKind() {
  // Any negative kind means not known yet: the model is looked up once and the result kept for
  // later calls.
  if (g_deviceKind < 0) g_deviceKind = DeviceModel_Lookup(DeviceModel_HostModel()).kind;
  return g_deviceKind;
}

void IOS_SetAllowedOrientations(bool landscape, bool portrait, bool landscapeFlipped, bool portraitFlipped) {
  int32_t mask = (landscape ? kOrientationLandscapeLeft : 0) | (portrait ? kOrientationPortrait : 0) |
                 (landscapeFlipped ? kOrientationLandscapeRight : 0) |
                 (portraitFlipped ? kOrientationPortraitUpsideDown : 0);
  // An empty mask would leave no orientation to choose, so four false flags allow all of them.
  IOS_AllowedOrientations = mask != 0 ? mask : kOrientationAll;
  GLView_ReattachRequested = true;
}

void IOS_RequestOrientationUpdate() { GLView_OrientationUpdateRequested = true; }

int32_t CurrentDisplayOrientation() {
  switch (GLView_StatusBarOrientation) {
    case kStatusBarPortrait: return 1;
    case kStatusBarPortraitUpsideDown: return 3;
    case kStatusBarLandscapeRight: return 2;
    case kStatusBarLandscapeLeft: return 0;
    default: return -1;
  }
}

void IOS_ForceAllowedOrientation() {
  const int32_t s = GLView_StatusBarOrientation, m = IOS_AllowedOrientations;
  if (BitOf(s) & m) return;
  int32_t t = s;
  // Picks by fixed preference: landscape left, landscape right, portrait, then upside down. From
  // portrait with only landscape right and upside down allowed, the result is landscape right.
  if (m & (kOrientationLandscapeRight | kOrientationLandscapeLeft | kOrientationPortrait)) {
    t = (m & kOrientationLandscapeLeft)    ? kStatusBarLandscapeLeft
        : (m & kOrientationLandscapeRight) ? kStatusBarLandscapeRight
                                           : kStatusBarPortrait;
  } else if (m & kOrientationPortraitUpsideDown) {
    t = kStatusBarPortraitUpsideDown;
  }
  GLView_StatusBarOrientation = t;
}

void GLView_SetRenderHook(TRenderHook hook) { g_render = hook; }

void GLView_DrawView() {
  IOS_ScanTouches();
  CFrameDriver& driver = GLView_FrameDriver;
  if (GLView_TimerRequested && driver.UsesDisplayLink()) driver.SetUseDisplayLink(false);
  else if (!GLView_TimerRequested && driver.DisplayLinkSupported() && !driver.UsesDisplayLink())
    driver.SetUseDisplayLink(true);
  // Read back after the switch, so it reports what the driver really uses and not what was
  // requested.
  Platform_DisplayLinkInUse = driver.UsesDisplayLink();
  // Intervals below 2, zero and negatives included, become 1; an interval of 3 stays 3.
  if (driver.UsesDisplayLink())
    driver.SetAnimationFrameInterval(Platform_DisplayLinkInterval < 2 ? 1 : Platform_DisplayLinkInterval);
  if (g_render != nullptr) g_render();
  // No view to re-attach on this host: the request only ends.
  GLView_ReattachRequested = false;
  // Comes after the hook, so a request raised while rendering is applied at the end of the same
  // frame.
  if (GLView_OrientationUpdateRequested) {
    IOS_ForceAllowedOrientation();
    GLView_OrientationUpdateRequested = false;
  }
}
