// The GL view: touch slots, devices and per-frame records from SDL's finger
// and mouse events, the device kind of the model table, the frame driver's
// interval rules and orientation requests applied on the next frame.
#include "platform/gl_view.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/app_delegate.h"
#include "platform/device_model.h"
#include "platform/frame_driver.h"
#include "platform/gl_view_touches.h"
#include "platform/platform_frame.h"
#include "platform/platform_services.h"

namespace { namespace VANTOR_UNITY_ID {

// The fresh records of the last scan.
std::vector<SPointerRecord> Fresh() {
  std::vector<SPointerRecord> records;
  for (const SPointerRecord& r : GLView_PointerRecords)
    if (r.flags & int32_t(kTouchValid)) records.push_back(r);
  return records;
}

// A scan as a frame does it, after the consumer cleared what it handled.
std::vector<SPointerRecord> Frame() {
  for (SPointerRecord& r : GLView_PointerRecords) r.flags = 0;
  IOS_ScanTouches();
  return Fresh();
}

SDL_Event Finger(Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.touchId = 7;
  event.tfinger.fingerId = finger;
  event.tfinger.x = x;
  event.tfinger.y = y;
  return event;
}

SDL_Event Mouse(Uint32 type, int32_t x, int32_t y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
  SDL_Event event{};
  event.type = type;
  if (type == SDL_MOUSEMOTION) {
    event.motion.x = x;
    event.motion.y = y;
    event.motion.which = which;
  } else {
    event.button.x = x;
    event.button.y = y;
    event.button.button = button;
    event.button.which = which;
  }
  return event;
}

class TouchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GLView_ResetTouches();
    GLView_SetWindowSize(100, 50, 200, 100);  // content scale 2
  }
  void TearDown() override {
    GLView_ResetTouches();
    GLView_SetWindowSize(0, 0, 0, 0);
  }
};

TEST_F(TouchTest, ContentScaleTurnsPointsIntoPixelsAsBeginMoveAndScanEachRound) {
  EXPECT_FLOAT_EQ(GLView_ContentScale, 2.0f);
  GLView_TouchBegan(7, 1, 10.5, 3.75);
  EXPECT_EQ(GLView_RawX[0], 21);  // 2 x 10.5
  EXPECT_EQ(GLView_RawY[0], 7);
  EXPECT_EQ(GLView_MouseX, 21);
  EXPECT_EQ(GLView_DeviceWords[0], 1);
  auto records = Frame();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].x, 20);  // whole points first: 10 x 2
  EXPECT_EQ(records[0].flags, int32_t(kTouchValid | kTouchHeld | kTouchNew));
  EXPECT_EQ(records[0].device, 0);
  GLView_TouchMoved(7, 1, 10.5, 3.75);
  EXPECT_EQ(GLView_RawX[0], 20);
  records = Frame();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].flags, int32_t(kTouchValid | kTouchHeld));  // no longer new
}

TEST_F(TouchTest, TouchesBetweenFramesAndTheirEnds) {
  // Begins and ends between two frames: no record, and the device is free again.
  GLView_TouchBegan(7, 1, 5, 5);
  GLView_TouchEnded(7, 1);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(GLView_Devices[0], nullptr);
  EXPECT_EQ(GLView_DeviceWords[0], 0);
  // One that lasts: a record in every frame until the frame that sees its end.
  GLView_TouchBegan(7, 2, 5, 5);
  EXPECT_EQ(Frame().size(), 1u);
  EXPECT_EQ(Frame().size(), 1u);
  GLView_TouchEnded(7, 2);
  EXPECT_TRUE(Frame().empty());
  EXPECT_EQ(GLView_DeviceWords[0], 0);
}

TEST_F(TouchTest, TheEleventhFingerHasASlotButNoDevice) {
  for (int finger = 0; finger < 11; ++finger) GLView_TouchBegan(7, finger, finger, 0);
  auto records = Frame();
  ASSERT_EQ(records.size(), 11u);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(records[i].device, i);
  EXPECT_EQ(records[10].device, -1);
  // Its end frees only its slot.
  GLView_TouchEnded(7, 10);
  EXPECT_EQ(Frame().size(), 10u);
  for (int d = 0; d < kTouchDeviceCount; ++d) EXPECT_EQ(GLView_DeviceWords[d], 1) << d;
  // A finger that ends frees its device for the next one.
  GLView_TouchEnded(7, 3);
  Frame();
  GLView_TouchBegan(7, 20, 1, 1);
  records = Frame();
  ASSERT_EQ(records.size(), 10u);
  EXPECT_EQ(records[3].device, 3);  // the freed slot and device
  EXPECT_EQ(records[3].flags & int32_t(kTouchNew), int32_t(kTouchNew));
}

TEST_F(TouchTest, TapsHoldTheLowestFreeDeviceForOneFrameAndWaitForFingers) {
  GLView_RecordTap(4, 4);
  EXPECT_EQ(GLView_DeviceWords[0], 1);
  EXPECT_TRUE(Frame().empty());  // a tap has no touch: no record
  EXPECT_EQ(GLView_DeviceWords[0], 1);
  Frame();
  EXPECT_EQ(GLView_DeviceWords[0], 0);
  EXPECT_EQ(GLView_Devices[0], nullptr);
  // Ignored while a finger rests.
  GLView_TouchBegan(7, 1, 1, 1);
  GLView_RecordTap(4, 4);
  EXPECT_EQ(GLView_Devices[1], nullptr);
}

TEST_F(TouchTest, SdlFingersAndTheMouseFillSlotsAndDevices) {
  // Fingers come in fractions of the window (100 x 50 points).
  EXPECT_TRUE(GLView_HandleSdlEvent(Finger(SDL_FINGERDOWN, 3, 0.125f, 0.5f)));
  EXPECT_EQ(GLView_RawX[0], 25);
  EXPECT_EQ(GLView_RawY[0], 50);
  // The mouse is device 0: held by the finger, so a click gets no device.
  EXPECT_TRUE(GLView_HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 30, 10)));
  auto records = Frame();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].device, -1);
  GLView_HandleSdlEvent(Mouse(SDL_MOUSEBUTTONUP, 30, 10));
  GLView_HandleSdlEvent(Finger(SDL_FINGERUP, 3, 0.2f, 0.5f));
  EXPECT_TRUE(Frame().empty());
  // Alone, the mouse takes device 0, its moves follow, and the right button is bit 1.
  GLView_HandleSdlEvent(Finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f));  // device 0
  GLView_HandleSdlEvent(Finger(SDL_FINGERUP, 4, 0.5f, 0.5f));
  Frame();
  GLView_HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 30, 10));
  GLView_HandleSdlEvent(Mouse(SDL_MOUSEMOTION, 40, 12));
  GLView_HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 40, 12, SDL_BUTTON_RIGHT));
  records = Frame();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].device, 0);
  EXPECT_EQ(records[0].x, 80);
  EXPECT_EQ(GLView_MouseX, 80);
  EXPECT_EQ(GLView_DeviceWords[0], 3);
  // SDL's mouse events made from touches and touches made from the mouse count nothing.
  GLView_HandleSdlEvent(Mouse(SDL_MOUSEBUTTONDOWN, 1, 1, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
  SDL_Event synthetic = Finger(SDL_FINGERDOWN, 9, 0.1f, 0.1f);
  synthetic.tfinger.touchId = SDL_MOUSE_TOUCHID;
  GLView_HandleSdlEvent(synthetic);
  EXPECT_EQ(Frame().size(), 1u);
  // Other events are not pointer events.
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  EXPECT_FALSE(GLView_HandleSdlEvent(key));
}

TEST(DeviceModel, KindAndDensityOfTheModelTable) {
  struct SCase {
    const char* model;
    int32_t kind, dpi;
  } const cases[] = {
      {"x86_64", 15, 163},    {"i386", 15, 163},    {"iPhone1,1", 0, 163}, {"iPad2,1", 2, 132},
      {"iPad2,5", 2, 163},    {"iPad7,4", 3, 264},  {"iPad5,1", 3, 326},   {"iPhone7,2", 5, 401},
      {"iPhone10,6", 14, 458}, {"iPhone8,4", 13, 326}, {"aarch64", 1, 326}, {"iPhone1,1 ", 1, 326},
  };
  for (const SCase& c : cases) {
    const SDeviceModel model = DeviceModel_Lookup(c.model);
    EXPECT_EQ(model.kind, c.kind) << c.model;
    EXPECT_EQ(model.dpi, c.dpi) << c.model;
  }
  EXPECT_EQ(IOS_GetDeviceKind(), DeviceModel_Lookup(DeviceModel_HostModel()).kind);
}

int64_t g_now = 0;

TEST(FrameDriver, IntervalRulesAndPacingUnderAFakeClock) {
  CFrameDriver driver;
  driver.SetClock([] { return g_now; });
  g_now = 1000;
  driver.Start();
  driver.Start();
  EXPECT_EQ(driver.Starts(), 1);
  // The timer: every 1/120 s.
  EXPECT_TRUE(driver.FrameDue());
  g_now += 8332;
  EXPECT_FALSE(driver.FrameDue());
  g_now += 1;
  EXPECT_TRUE(driver.FrameDue());
  // 0 and the current interval change nothing; another restarts the driver.
  driver.SetAnimationFrameInterval(0);
  driver.SetAnimationFrameInterval(1);
  EXPECT_EQ(driver.Starts(), 1);
  driver.SetAnimationFrameInterval(2);
  EXPECT_EQ(driver.AnimationFrameInterval(), 2);
  EXPECT_EQ(driver.Starts(), 2);
  EXPECT_EQ(driver.Stops(), 1);
  // The display link at 59.9 Hz with interval 2 asks for 30 frames a second.
  driver.SetDisplayLinkSupported(true);
  driver.SetUseDisplayLink(true);
  const float rate = Platform_DisplayRefreshRate;
  Platform_DisplayRefreshRate = 59.9f;
  EXPECT_EQ(FrameDriver_PreferredFramesPerSecond(59.9f, 2), 30);
  EXPECT_EQ(driver.PeriodMicroseconds(), 1000000 / 30);
  Platform_DisplayRefreshRate = rate;
  // Stopped: no frames.
  driver.Stop();
  g_now += 1000000;
  EXPECT_FALSE(driver.FrameDue());
}

class OrientationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    IOS_AllowedOrientations = kOrientationAll;
    GLView_StatusBarOrientation = kStatusBarLandscapeLeft;
    GLView_OrientationUpdateRequested = GLView_ReattachRequested = false;
  }
};

TEST_F(OrientationTest, RequestsApplyOnTheNextFrame) {
  IOS_SetAllowedOrientations(false, false, false, false);
  EXPECT_EQ(IOS_AllowedOrientations, 15);
  IOS_SetAllowedOrientations(true, false, true, false);
  EXPECT_EQ(IOS_AllowedOrientations, 3);
  IOS_SetAllowedOrientations(true, false, false, false);
  EXPECT_EQ(IOS_AllowedOrientations, 2);
  GLView_StatusBarOrientation = kStatusBarPortrait;
  IOS_RequestOrientationUpdate();
  EXPECT_EQ(CurrentDisplayOrientation(), 1);  // not before the frame
  GLView_DrawView();
  EXPECT_EQ(GLView_StatusBarOrientation, kStatusBarLandscapeLeft);
  EXPECT_EQ(CurrentDisplayOrientation(), 0);
  EXPECT_FALSE(GLView_OrientationUpdateRequested);
  EXPECT_FALSE(GLView_ReattachRequested);
}

TEST_F(OrientationTest, ForcedOrientationForEachMask) {
  struct SCase {
    int32_t status, mask, expected;
  } const cases[] = {
      {kStatusBarPortrait, 4, kStatusBarPortrait},                    // allowed: stays
      {kStatusBarPortrait, 2, kStatusBarLandscapeLeft},
      {kStatusBarPortrait, 1, kStatusBarLandscapeRight},
      {kStatusBarLandscapeLeft, 4 | 8, kStatusBarPortrait},
      {kStatusBarLandscapeLeft, 8, kStatusBarPortraitUpsideDown},
      {kStatusBarLandscapeRight, 0, kStatusBarLandscapeRight},
      {kStatusBarLandscapeRight, 1 | 2, kStatusBarLandscapeRight},
  };
  for (const SCase& c : cases) {
    GLView_StatusBarOrientation = c.status;
    IOS_AllowedOrientations = c.mask;
    IOS_ForceAllowedOrientation();
    EXPECT_EQ(GLView_StatusBarOrientation, c.expected) << c.status << " " << c.mask;
  }
  GLView_StatusBarOrientation = 0;
  EXPECT_EQ(CurrentDisplayOrientation(), -1);
}

}  }  // namespace
