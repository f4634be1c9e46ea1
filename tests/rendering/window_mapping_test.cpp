// The window mapping through the port table: the letterbox and the port scale
// on the way from window pixels to the application surface, the view's
// rectangle and angle or the camera of version-2 content, the view under a
// point, and the divisors that may be zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/run_globals.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/rendering_frame.h"
#include "rendering/rendering_services.h"
#include "rendering/surfaces.h"
#include "rendering/window_mapping.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr int32_t kFakeSurface = 77;  // stands for the application surface (its size is kept apart)

// Views 0 and 1 of a 2000 x 2000 room map window points.
bool TwoViews(SWindowRoom& room) {
  room.width = 2000, room.height = 2000;
  room.mapped[0] = room.mapped[1] = true;
  return true;
}

struct WindowMappingTest : ::testing::Test {
  void SetUp() override {
    saved = GraphicsDevice;
    // Version-1 content (views, not cameras), whatever a game loaded by an
    // earlier test was; TearDown leaves it so too.
    Run_Version2 = false;
    Window_ResetPorts();
    Window_SetPortScale(1, 1);
    Window_SetRoomHook(TwoViews);
    CCameraManager::Get()->Clear();
  }
  void TearDown() override {
    GraphicsDevice = saved;
    Run_ApplicationSurface = kNoApplicationSurface;
    Surface_ApplicationWidth = Surface_ApplicationHeight = 0;
    Run_Version2 = false;
    Window_ResetPorts();
    Window_SetPortScale(1, 1);
    Window_SetRoomHook(nullptr);
    GR_SetBackbufferSize(640, 480);
    CCameraManager::Get()->Clear();
  }
  // A window of w x h showing an application surface of appW x appH (none for 0).
  static void Frame(int32_t w, int32_t h, int32_t appW, int32_t appH, bool keepAspect) {
    GraphicsDevice.displayWidth = w, GraphicsDevice.displayHeight = h, GraphicsDevice.keepAspect = keepAspect;
    GR_SetBackbufferSize(w, h);
    Run_ApplicationSurface = appW > 0 ? kFakeSurface : kNoApplicationSurface;
    Surface_ApplicationWidth = appW, Surface_ApplicationHeight = appH;
  }
  SGraphicsDevice saved;
};

TEST_F(WindowMappingTest, WindowToRoomThroughLetterboxPortScaleAndView) {
  struct Case {
    const char* what;
    int32_t w, h, appW, appH;
    bool keep;
    float scale, angle;
    int32_t wx, wy, rx, ry;
  };
  // The view shows (100, 50, 640, 480) of the room in the port (0, 0, 640, 480).
  const Case cases[] = {
      {"window equals the surface", 640, 480, 640, 480, false, 1, 0, 10, 20, 110, 70},
      {"the left bar is taken off", 1136, 640, 640, 480, true, 1, 0, 141, 0, 100, 50},
      {"the game area is scaled to the surface", 1136, 640, 640, 480, true, 1, 0, 568, 320, 420, 290},
      {"stretched without the aspect kept", 1280, 960, 640, 480, false, 1, 0, 640, 480, 420, 290},
      {"a port scale of 2 halves port units", 1280, 960, 1280, 960, false, 2, 0, 640, 480, 420, 290},
      {"no surface yet: unscaled", 1280, 960, 0, 0, true, 1, 0, 640, 480, 740, 530},
      {"0.00005 degrees counts as unrotated", 640, 480, 640, 480, false, 1, 0.00005f, 10, 20, 110, 70},
      {"a half turn about the view's centre", 640, 480, 640, 480, false, 1, 180, 10, 20, 730, 510},
  };
  for (const Case& c : cases) {
    Frame(c.w, c.h, c.appW, c.appH, c.keep);
    Window_SetPortScale(c.scale, c.scale);
    Window_DefinePort(0, -1, -1, 0, 0, 640, 480, 100, 50, 640, 480, c.angle);
    int32_t rx = -1, ry = -1;
    Window_ToRoom(0, c.wx, c.wy, &rx, &ry);
    EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{c.rx, c.ry})) << c.what;
  }
}

TEST_F(WindowMappingTest, UnusableSlotsAndZeroDivisorsWriteNothingOrMapUnscaled) {
  Frame(640, 480, 640, 480, false);
  int32_t rx = -7, ry = -7;
  Window_ToRoom(3, 10, 10, &rx, &ry);  // undefined
  Window_ToRoom(40, 10, 10, &rx, &ry);  // outside the table
  Window_DefinePort(2, -1, -1, 0, 0, 0, 480, 0, 0, 640, 480, 0);
  Window_ToRoom(2, 10, 10, &rx, &ry);  // a zero-wide port
  EXPECT_EQ(rx, -7);
  EXPECT_EQ(ry, -7);
  Window_ClearPort(2);
  EXPECT_FALSE(Window_GetPort(2)->defined);
  EXPECT_EQ(Window_GetPort(32), nullptr);

  // A framebuffer no wider than the bars leaves no game area to scale by.
  Frame(1136, 640, 640, 480, true);
  GR_SetBackbufferSize(282, 640);
  Window_DefinePort(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
  Window_ToRoom(0, 200, 0, &rx, &ry);
  EXPECT_EQ(rx, 200 - 141);
}

TEST_F(WindowMappingTest, TheViewUnderAPointAndTheMouseInTheRoom) {
  Frame(640, 480, 640, 480, false);
  // View 0 fills the window; view 1 overlaps its right half and shows (1000, 1000).
  Window_DefinePort(0, -1, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
  Window_DefinePort(1, -1, -1, 320, 0, 320, 240, 1000, 1000, 320, 240, 0);
  struct Case {
    int32_t wx, wy, port, rx, ry;
  };
  const Case cases[] = {
      {400, 100, 1, 1080, 1100},  // both hold it: the higher view wins
      {100, 100, 0, 100, 100},    // only view 0
      {400, 300, 0, 400, 300},    // below view 1's port
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Window_PortAtPoint(c.wx, c.wy), c.port) << c.wx << "," << c.wy;
    int32_t rx = 0, ry = 0;
    Window_MouseToRoom(c.wx, c.wy, &rx, &ry);
    EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{c.rx, c.ry})) << c.wx << "," << c.wy;
  }
  // Outside every view: the lowest view's mapping.
  Window_DefinePort(0, -1, -1, 0, 0, 320, 240, 0, 0, 320, 240, 0);
  int32_t rx = 0, ry = 0;
  Window_MouseToRoom(100, 400, &rx, &ry);
  EXPECT_EQ(Window_PortAtPoint(100, 400), -1);
  EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{100, 400}));
  // A view drawn into a surface maps nothing; without views the room scale.
  Window_DefinePort(0, 5, -1, 0, 0, 640, 480, 0, 0, 640, 480, 0);
  Window_ClearPort(1);
  Window_MouseToRoom(320, 240, &rx, &ry);
  EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{1000, 1000}));
}

TEST_F(WindowMappingTest, ThroughCamerasBothWays) {
  Run_Version2 = true;
  Frame(800, 400, 800, 400, false);
  CCamera* camera = CCameraManager::Get()->CreateFromView(100, 50, 200, 100, -1, -1, 0, 0, -1);
  Window_DefinePort(0, -1, camera->m_id, 0, 0, 800, 400, 0, 0, 0, 0, 0);
  struct Case {
    int32_t wx, wy, rx, ry;
  };
  const Case cases[] = {{0, 0, 100, 50}, {400, 200, 200, 100}, {600, 100, 250, 75}};
  for (const Case& c : cases) {
    int32_t rx = 0, ry = 0;
    Window_ToRoom(0, c.wx, c.wy, &rx, &ry);
    EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{c.rx, c.ry})) << c.wx << "," << c.wy;
    int32_t wx = 0, wy = 0;
    Window_FromRoom(0, &wx, &wy, float(c.rx), float(c.ry));
    // The view size is 0 in the slot: the rounded point comes back.
    EXPECT_EQ((std::vector<int32_t>{wx, wy}), (std::vector<int32_t>{c.rx, c.ry}));
  }
  Window_DefinePort(0, -1, camera->m_id, 0, 0, 800, 400, 100, 50, 200, 100, 0);
  for (const Case& c : cases) {
    int32_t wx = 0, wy = 0;
    Window_FromRoom(0, &wx, &wy, float(c.rx), float(c.ry));
    // Truncated from the product in single precision: a whole pixel may come out one less.
    EXPECT_NEAR(wx, c.wx, 1) << c.rx << "," << c.ry;
    EXPECT_NEAR(wy, c.wy, 1) << c.rx << "," << c.ry;
  }
  // A slot whose camera is gone keeps the port-relative point.
  Window_DefinePort(0, -1, 99, 10, 10, 800, 400, 100, 50, 200, 100, 0);
  int32_t rx = 0, ry = 0;
  Window_ToRoom(0, 50, 60, &rx, &ry);
  EXPECT_EQ((std::vector<int32_t>{rx, ry}), (std::vector<int32_t>{40, 50}));
}

}  }  // namespace
