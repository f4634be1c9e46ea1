// The view controller's answers: orientations of the mask, tilt, the text
// field's slide, network availability and the device identifier.
#include "platform/view_controller.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/app_delegate.h"
#include "platform/device_id.h"

namespace { namespace VANTOR_UNITY_ID {

// Checks the answers on orientation, tilt, text field, network and device identity, largely
// through tables of input and expected result. The orientation, slide and network functions get
// their input as arguments. Tilt and identity depend on a hook or setter called beforehand, so
// those tests put the shared state back at the end.
TEST(ViewController, OrientationAnswersOfTheMask) {
  struct SCase {
    int32_t mask, supported;
    bool portrait, upsideDown, landscapeRight, landscapeLeft;
  } const cases[] = {
      {4, 2, true, false, false, false},   // portrait only: landscape refused
      {3, 24, false, false, true, true},   // both landscapes
      {15, 30, true, true, true, true},
      {8, 4, false, true, false, false},
      {1, 8, false, false, true, false},
  };
  for (const SCase& c : cases) {
    // The answer has bit 1 << orientation set for each allowed orientation: mask 3 allows 3 and 4,
    // so 8 + 16 = 24, and mask 15 gives 2 + 4 + 8 + 16 = 30.
    EXPECT_EQ(ViewController_SupportedInterfaceOrientations(c.mask), c.supported) << c.mask;
    EXPECT_EQ(ViewController_ShouldAutorotateTo(1, c.mask), c.portrait) << c.mask;
    EXPECT_EQ(ViewController_ShouldAutorotateTo(2, c.mask), c.upsideDown) << c.mask;
    EXPECT_EQ(ViewController_ShouldAutorotateTo(3, c.mask), c.landscapeRight) << c.mask;
    EXPECT_EQ(ViewController_ShouldAutorotateTo(4, c.mask), c.landscapeLeft) << c.mask;
    // Face up, face down and unknown orientations never hold the view.
    EXPECT_TRUE(ViewController_ShouldAutorotateTo(0, c.mask));
    EXPECT_TRUE(ViewController_ShouldAutorotateTo(5, c.mask));
  }
}

TEST(ViewController, TiltIsTheAccelerationInStandardGravitiesOrNothing) {
  // The hook fills in metres per second squared and returns whether the reading counts. Dividing
  // by 9.80665 turns -4.903325 into -0.5.
  Tilt_SetAccelerometerHook([](float a[3]) {
    a[0] = 9.80665f;
    a[1] = -4.903325f;
    a[2] = 0;
    return true;
  });
  Tilt_Sample();
  EXPECT_FLOAT_EQ(IOS_TiltX, 1.0f);
  EXPECT_FLOAT_EQ(IOS_TiltY, -0.5f);
  EXPECT_FLOAT_EQ(IOS_TiltZ, 0.0f);
  // A refused reading is dropped: the 3 is not used, and the tilt falls to 0 instead of keeping
  // the earlier 1.
  Tilt_SetAccelerometerHook([](float a[3]) {
    a[0] = 3;
    return false;
  });
  Tilt_Sample();
  EXPECT_EQ(IOS_TiltX, 0.0f);
  Tilt_SetAccelerometerHook(nullptr);
}

TEST(ViewController, TextFieldSlideIsFloorOf162TimesTheFraction) {
  struct SCase {
    double fieldY, fieldHeight, viewY, viewHeight;
    int32_t distance;
  } const cases[] = {
      {100, 20, 0, 1000, 0},     // above 20%: no slide
      // The divisor is the double 0.8 - 0.2, a hair above 0.6: the middle gives 80, not 81.
      {490, 20, 0, 1000, 80},
      {700, 20, 0, 1000, 137},   // (710 - 200) / 600 = 0.85
      {950, 20, 0, 1000, 162},   // below 80%: the whole distance
      {590, 20, 100, 1000, 80},  // relative to the view's top
      {491, 20, 0, 1000, 81},
      {0, 0, 0, 0, 0},           // not a number
  };
  // The field's middle is measured from the view's top, less 20% of its height. For 491 that is
  // 501 - 200 = 301, and 301 / 600 * 162 = 81.27 gives 81. The last row divides 0 by 0 and must
  // still give 0.
  for (const SCase& c : cases)
    EXPECT_EQ(TextField_SlideDistance(c.fieldY, c.fieldHeight, c.viewY, c.viewHeight), c.distance) << c.fieldY;
}

TEST(ViewController, NetworkIsThereWhenAnInterfaceOtherThanLoopbackIsUp) {
  // Each pair is up, then loopback. An empty list, loopback alone and an interface that is down
  // all count as no network.
  EXPECT_FALSE(NetAvailability_FromInterfaces({}));
  EXPECT_FALSE(NetAvailability_FromInterfaces({{true, true}}));
  EXPECT_FALSE(NetAvailability_FromInterfaces({{true, true}, {false, false}}));
  EXPECT_TRUE(NetAvailability_FromInterfaces({{true, true}, {false, false}, {true, false}}));
}

TEST(DeviceIdentifier, StableForAGameDifferentBetweenGamesNeverTheMachineId) {
  std::string machineId;
  std::getline(std::ifstream("/etc/machine-id"), machineId);
  IOS_SetGameIdentity("First-1");
  const std::string first = IOS_GetDeviceIdentifier();
  EXPECT_EQ(first.size(), 40u);
  EXPECT_EQ(IOS_GetDeviceIdentifier(), first);
  // The file may be missing, and searching for an empty text would succeed at position 0.
  if (!machineId.empty()) { EXPECT_EQ(first.find(machineId), std::string::npos); }
  IOS_SetGameIdentity("Second-2");
  EXPECT_NE(IOS_GetDeviceIdentifier(), first);
  // The override wins over the game's identity until it is set to null.
  IOS_SetDeviceIDOverride("another device");
  EXPECT_EQ(IOS_GetDeviceIdentifier(), "another device");
  IOS_SetDeviceIDOverride(nullptr);
  IOS_SetGameIdentity("");
}

}  }  // namespace
