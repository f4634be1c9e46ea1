// Cameras: creation defaults, the manager's ids and lookups, following a
// target, the visible area a camera applies, the saved-game block, and the
// camera built-ins' order and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "library/buffer.h"
#include "rendering/cameras.h"
#include "rendering/graphics_device.h"
#include "rendering/matrices.h"
#include "rendering/rendering_services.h"
#include "rendering/window_mapping.h"

namespace { namespace VANTOR_UNITY_ID {

// The manager is shared by all the tests here, so cameras and ids left by one would be seen by the
// next unless cleared.
CCameraManager& Cameras() { return *CCameraManager::Get(); }

// Clears the cameras before and after each test, so ids start at 0, and removes the hooks a test
// installed, which would otherwise go on answering for later tests.
struct CCameraTest : ::testing::Test {
  void SetUp() override { Cameras().Clear(); }
  void TearDown() override {
    Cameras().Clear();
    Camera_SetWorldHooks({});
    Window_SetRoomHook(nullptr);
    // A refused built-in's error is fatal: later tests report theirs again.
    Error_ResetState();
    Run_PendingRoom = -1;
  }
};

// The products start as zeros, not as the product of the identities, so a zero in m_viewProj[0]
// shows that no matrix build has run yet. The last check relies on this to prove that Update did
// nothing.
TEST_F(CCameraTest, ANewCameraHasIdentityMatricesAndAZeroProduct) {
  CCamera* c = Cameras().CreateCamera();
  float identity[16];
  Matrix_Identity(identity);
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(c->m_view[i], identity[i]);
    EXPECT_EQ(c->m_proj[i], identity[i]);
    EXPECT_EQ(c->m_invView[i], identity[i]);
    EXPECT_EQ(c->m_viewProj[i], 0.0f);
    EXPECT_EQ(c->m_invViewProj[i], 0.0f);
  }
  EXPECT_TRUE(c->IsOrtho2D());
  EXPECT_FALSE(c->IsViewBased());
  const float before = c->m_viewX;
  c->Update();  // no target, no script: nothing changes
  EXPECT_EQ(c->m_viewX, before);
  EXPECT_EQ(c->m_viewProj[0], 0.0f);
}

TEST_F(CCameraTest, IdsCountUpFindStaysOrderedAndClearStartsAgain) {
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Cameras().CreateCamera()->m_id, i);
  // Makes the camera active before destroying it: the manager must then report no active camera
  // instead of keeping a pointer to a deleted one.
  Cameras().SetActiveCamera(2);
  Cameras().DestroyCamera(2);
  EXPECT_EQ(Cameras().GetActiveCamera(), nullptr);
  EXPECT_EQ(Cameras().FindCamera(2), nullptr);
  // Removing an id from the middle must leave the ones on both sides findable.
  for (int id : {0, 1, 3, 4}) ASSERT_NE(Cameras().FindCamera(id), nullptr) << id;
  EXPECT_EQ(Cameras().FindCamera(3)->m_id, 3);
  // A known camera is made active first, so that the unknown id 99 has something to leave
  // unchanged.
  Cameras().SetActiveCamera(4);
  Cameras().SetActiveCamera(99);  // unknown: unchanged
  EXPECT_EQ(Cameras().GetActiveCamera()->m_id, 4);
  Cameras().Clear();
  EXPECT_EQ(Cameras().CreateCamera()->m_id, 0);
}

// The follow rule of one update, from a camera at (vx, 0) of size w x 100 in
// a room of roomWidth x 1000 whose target stands at tx.
struct SFollowCase {
  const char* what;
  float vx, w, border, speed, tx;
  int32_t roomWidth;
  float expectedX;
};

TEST_F(CCameraTest, FollowingATarget) {
  // Static because the hook lambdas below capture nothing; they can still read static locals,
  // which each case sets before its update.
  static float TargetX = 0;
  static int32_t RoomWidth = 0;
  SCameraWorldHooks hooks;
  // Answers the same position whatever target is asked for. Only x varies, since only the
  // horizontal rule is checked.
  hooks.targetPosition = [](int32_t, float* x, float* y) {
    *x = TargetX, *y = 50;
    return true;
  };
  Camera_SetWorldHooks(hooks);
  Window_SetRoomHook([](SWindowRoom& room) {
    room.width = RoomWidth, room.height = 1000;
    return true;
  });
  // The target must stay a border's width inside the view. Past the right, x becomes 500 + 32 -
  // 400 = 132; past the left, 310 - 32 = 278. A speed of -1 moves the whole way, and 10 caps the
  // step. The room limits follow: 1990 + 32 - 400 = 1622 is cut to 2000 - 400 = 1600. The right
  // edge is applied after the left, so a 400 wide view in a 300 wide room ends at -100. Flooring
  // 432.9 to 432 gives 64.
  const SFollowCase cases[] = {
      {"inside the borders: stays", 0, 400, 32, -1, 200, 2000, 0},
      {"past the right border: moves at once", 0, 400, 32, -1, 500, 2000, 132},
      {"past the right border: 10 per update", 0, 400, 32, 10, 500, 2000, 10},
      {"left of the left border", 300, 400, 32, -1, 310, 2000, 278},
      {"border of half the view centres", 0, 400, 250, -1, 1000, 2000, 800},
      {"never left of the room", 100, 400, 32, -1, 10, 2000, 0},
      {"never past the right edge", 0, 400, 32, -1, 1990, 2000, 1600},
      {"a view wider than the room ends negative", 0, 400, 32, -1, 100, 300, -100},
      {"the target's position is floored", 0, 400, 32, -1, 432.9f, 2000, 64},
  };
  for (const SFollowCase& c : cases) {
    // A new camera for each case, so no position or matrix carries over from the case before.
    CCamera* camera = Cameras().CreateCamera();
    camera->m_viewX = c.vx, camera->m_viewWidth = c.w, camera->m_viewHeight = 100;
    camera->m_borderX = c.border, camera->m_borderY = 0;
    camera->m_speedX = c.speed, camera->m_speedY = -1;
    // Id 0 counts as a real target, not as none.
    camera->m_target = 0;
    TargetX = c.tx;
    RoomWidth = c.roomWidth;
    camera->Update();
    EXPECT_FLOAT_EQ(camera->m_viewX, c.expectedX) << c.what;
    // The matrices are centred on the new rectangle.
    EXPECT_NEAR(camera->m_invView[12], c.expectedX + c.w / 2, 1e-3) << c.what;
  }
}

// Elements 12 and 13 of the inverse view matrix hold the camera's position. The first update
// leaves them at the identity's 0 although the rectangle was set; once m_viewBased is true, they
// become the rectangle's centre, 100 + 200 / 2 = 200 and 50 + 100 / 2 = 100.
TEST_F(CCameraTest, WithoutATargetOnlyAViewBasedCameraIsRebuilt) {
  CCamera* c = Cameras().CreateCamera();
  c->m_viewX = 100, c->m_viewY = 50, c->m_viewWidth = 200, c->m_viewHeight = 100;
  c->Update();
  EXPECT_EQ(c->m_invView[12], 0.0f);
  c->m_viewBased = true;
  c->Update();
  EXPECT_NEAR(c->m_invView[12], 200, 1e-3);
  EXPECT_NEAR(c->m_invView[13], 100, 1e-3);
}

TEST_F(CCameraTest, ApplyGivesTheVisibleArea) {
  CCamera* c = Cameras().CreateCamera();
  c->m_viewX = 100, c->m_viewY = 50, c->m_viewWidth = 320, c->m_viewHeight = 240;
  // Build2DOrtho takes the centre, not the corner: 100 + 320 / 2 = 260 and 50 + 240 / 2 = 170.
  // Apply must find its way back to the corner, size and angle from there.
  c->Build2DOrtho(260, 170);
  c->Apply();
  // The pointer is kept, so the checks after the second Apply read the new values through it.
  const float* a = GraphicsDevice.viewArea;
  EXPECT_NEAR(a[0], 100, 1e-2);
  EXPECT_NEAR(a[1], 50, 1e-2);
  EXPECT_NEAR(a[2], 320, 1e-2);
  EXPECT_NEAR(a[3], 240, 1e-2);
  EXPECT_NEAR(a[4], 0, 1e-2);
  // A perspective camera sees the whole room.
  Window_SetRoomHook([](SWindowRoom& room) {
    room.width = 1024, room.height = 768;
    return true;
  });
  // The same centre as before, so only the kind of projection can explain the different area. The
  // room hook has to be in place before Apply, which takes the area's size from it.
  c->Build2DPerspective(260, 170);
  EXPECT_FALSE(c->IsOrtho2D());
  c->Apply();
  EXPECT_EQ(a[0], 0);
  EXPECT_EQ(a[1], 0);
  EXPECT_EQ(a[2], 1024);
  EXPECT_EQ(a[3], 768);
}

TEST_F(CCameraTest, SavedBlockRoundTripAndLoadedIdsRaiseTheCounter) {
  for (int i = 0; i < 3; ++i) {
    CCamera* c = Cameras().CreateCamera();
    // Position and target depend on i, so a block loaded into the wrong camera would show: camera
    // 2 has x 20 and target 102.
    c->m_viewX = 10.0f * float(i), c->m_viewWidth = 320, c->m_viewHeight = 240, c->m_target = 100 + i;
    c->m_angle = 15;
    c->Build2DOrtho(c->m_viewX + 160, 120);
  }
  // Leaves a gap at the start, so ids cannot be rebuilt by counting and must come from the block.
  Cameras().DestroyCamera(0);  // ids 1 and 2 remain
  CBuffer buffer(16, BUFFER_GROW, 1);
  Cameras().Serialise(&buffer);
  // 4 bytes once, then 452 for each of the two cameras: 908 in all, well past the 16 the buffer
  // starts with. A change to what is saved per camera shows up here.
  EXPECT_EQ(buffer.UsedSize(), 4 + 2 * (4 + 448));
  // Copied out because Clear below destroys the camera that owns the matrix.
  std::vector<float> before(Cameras().FindCamera(2)->m_invViewProj, Cameras().FindCamera(2)->m_invViewProj + 16);

  Cameras().Clear();
  // This also leaves the id counter at 1. If loading did not raise it past the highest loaded id,
  // the next camera would take id 1, which a loaded camera already holds.
  Cameras().CreateCamera();  // id 0, replaced by the load
  // Writing left the position at the end; reading has to begin at the start of the block.
  buffer.Seek(0, 0);
  ASSERT_EQ(Cameras().Deserialise(&buffer), 1);
  // Loading takes two steps in this order: Deserialise reads the buffer, and the cameras are
  // looked at only once ApplyLoaded has run.
  Cameras().ApplyLoaded();
  ASSERT_EQ(Cameras().Count(), 2);
  EXPECT_EQ(Cameras().FindCamera(0), nullptr);
  CCamera* loaded = Cameras().FindCamera(2);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->m_target, 102);
  EXPECT_EQ(loaded->m_viewX, 20);
  EXPECT_EQ(loaded->m_angle, 15);
  // Compared exactly, not within a tolerance: the matrix must come back just as it was saved.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(loaded->m_invViewProj[i], before[size_t(i)]);
  // A camera made after the load takes an id no loaded camera holds.
  EXPECT_EQ(Cameras().CreateCamera()->m_id, 3);
}

// The registry index of the first camera name (registered once here).
int32_t CameraStart() {
  // The initialiser of a static local runs on the first call only, so whichever test asks first
  // registers the names and later calls get the same index. The count is read before registering
  // because the new entries begin there.
  static const int32_t start = [] {
    const int32_t before = Code_Function_Count;
    InitCameraFunctions();
    return before;
  }();
  return start;
}

// Calls a camera built-in by name.
SValue CallBuiltin(const char* name, std::vector<SValue> args) {
  TBuiltinHandler handler = nullptr;
  // Looks only through the 47 camera entries and stops at the first match.
  for (int32_t i = CameraStart(); i < CameraStart() + 47 && !handler; ++i)
    if (std::string(Code_Function_Table[i]->name) == name) handler = Code_Function_Table[i]->handler;
  // ASSERT cannot be used in a function that returns a value, so an unknown name is reported here
  // and the call below is skipped.
  EXPECT_NE(handler, nullptr) << name;
  SValue result = SValue_MakeUndefined();
  // The result starts as a real 0, so the -1 of a refusal can only have been written by the
  // built-in.
  result.kind = VALUE_REAL;
  result.val = 0;
  if (handler) handler(result, nullptr, nullptr, int(args.size()), args.data());
  return result;
}
SValue Real(double v) {
  SValue value = SValue_MakeUndefined();
  value.kind = VALUE_REAL;
  value.val = v;
  return value;
}

TEST_F(CCameraTest, TheFortySevenNamesInTheirOrder) {
  const int32_t start = CameraStart();
  // Stops the test if entries are missing, since the loop below indexes the table directly. More
  // than 47 is fine: other names may be registered after these.
  ASSERT_GE(Code_Function_Count - start, 47);
  const std::vector<std::string> expected = {
      "camera_create", "camera_create_view", "camera_destroy", "camera_apply", "camera_get_active",
      "camera_get_default", "camera_set_default", "camera_set_view_mat", "camera_set_proj_mat",
      "camera_set_update_script", "camera_set_begin_script", "camera_set_end_script", "camera_set_view_pos",
      "camera_set_view_size", "camera_set_view_speed", "camera_set_view_border", "camera_set_view_angle",
      "camera_set_view_target", "camera_get_view_mat", "camera_get_proj_mat", "camera_get_update_script",
      "camera_get_begin_script", "camera_get_end_script", "camera_get_view_x", "camera_get_view_y",
      "camera_get_view_width", "camera_get_view_height", "camera_get_view_speed_x", "camera_get_view_speed_y",
      "camera_get_view_border_x", "camera_get_view_border_y", "camera_get_view_angle", "camera_get_view_target",
      "view_get_camera", "view_get_visible", "view_get_xport", "view_get_yport", "view_get_wport",
      "view_get_hport", "view_get_surface_id", "view_set_camera", "view_set_visible", "view_set_xport",
      "view_set_yport", "view_set_wport", "view_set_hport", "view_set_surface_id"};
  ASSERT_EQ(expected.size(), 47u);
  for (size_t i = 0; i < expected.size(); ++i) {
    const SBuiltinEntry& entry = *Code_Function_Table[start + int32_t(i)];
    EXPECT_EQ(std::string(entry.name), expected[i]) << i;
    EXPECT_EQ(entry.flag, 1) << expected[i];
  }
}

TEST_F(CCameraTest, BuiltinsArgumentFormsDefaultsAndRefusals) {
  // Seven arguments: the x speed only.
  const SValue id = CallBuiltin("camera_create_view",
                                {Real(10), Real(20), Real(300), Real(200), Real(0), Real(-1), Real(7)});
  CCamera* c = Cameras().FindCamera(int32_t(id.val));
  ASSERT_NE(c, nullptr);
  // The arguments end after the x speed, so the y speed keeps its default of -1 and both borders
  // keep 0.
  EXPECT_EQ(c->m_speedX, 7);
  EXPECT_EQ(c->m_speedY, -1);
  EXPECT_EQ(c->m_borderX, 0);
  EXPECT_EQ(c->m_borderY, 0);
  EXPECT_EQ(CallBuiltin("camera_get_view_width", {Real(id.val)}).val, 300);

  // A matrix of 15 entries leaves the camera as it was.
  SValue array = SValue_MakeUndefined();
  // Filled with 5, a value the view matrix does not start with, so that even a partial copy of the
  // short array would show in the first element.
  for (int i = 0; i < 15; ++i) {
    SValue* item = SValue_ElementRef(array, i);
    item->kind = VALUE_REAL;
    item->val = 5;
  }
  const float before = c->m_view[0];
  CallBuiltin("camera_set_view_mat", {Real(id.val), array});
  EXPECT_EQ(c->m_view[0], before);
  SValue_Clear(array);

  // The view position sets the view-rectangle flag; the speed alone does not.
  const SValue other = CallBuiltin("camera_create", {});
  // Uses a camera made without a view, whose flag is still unset, so that the two setters can be
  // told apart.
  CallBuiltin("camera_set_view_speed", {Real(other.val), Real(1), Real(2)});
  EXPECT_FALSE(Cameras().FindCamera(int32_t(other.val))->IsViewBased());
  CallBuiltin("camera_set_view_pos", {Real(other.val), Real(1), Real(2)});
  EXPECT_TRUE(Cameras().FindCamera(int32_t(other.val))->IsViewBased());

  // A destroyed camera answers -1; so does the default once it is gone.
  CallBuiltin("camera_set_default", {Real(id.val)});
  EXPECT_EQ(CallBuiltin("camera_get_default", {}).val, id.val);
  // The camera being destroyed is also the default one, so both its own getters and the default
  // lookup must now answer -1.
  CallBuiltin("camera_destroy", {Real(id.val)});
  EXPECT_EQ(CallBuiltin("camera_get_view_x", {Real(id.val)}).val, -1);
  EXPECT_EQ(CallBuiltin("camera_get_default", {}).val, -1);
  // A wrong count answers -1.
  EXPECT_EQ(CallBuiltin("camera_get_view_x", {}).val, -1);

  SValue mat = CallBuiltin("camera_get_view_mat", {Real(other.val)});
  // Only the low 24 bits of kind are compared, so bits above them do not matter here.
  ASSERT_EQ(mat.kind & 0xFFFFFF, uint32_t(VALUE_ARRAY));
  EXPECT_EQ(mat.pRefArray->rows[0].length, 16);
  // The array came back in a value this test holds, so the test releases it.
  SValue_Clear(mat);
}

// The last four are edges of the picture within the display, not a position and size.
struct SLetterboxCase {
  int32_t appW, appH, displayW, displayH;
  bool keep;
  int32_t l, t, r, b;
};

TEST(WindowLetterbox, Table) {
  // In the first case the height limits the scale: 640 / 480 makes the width 853, and the 283 left
  // over is split into 141 on the left, giving a right edge of 994. Without keeping the aspect, or
  // with an application size of -1, the picture fills the display.
  const SLetterboxCase cases[] = {
      {640, 480, 1136, 640, true, 141, 0, 994, 640},
      {640, 480, 1024, 768, true, 0, 0, 1024, 768},
      {640, 480, 1136, 640, false, 0, 0, 1136, 640},
      {640, 480, 640, 960, true, 0, 240, 640, 720},
      {-1, -1, 800, 600, true, 0, 0, 800, 600},
  };
  for (const SLetterboxCase& c : cases) {
    int32_t l, t, r, b;
    Window_GetLetterbox(c.appW, c.appH, c.displayW, c.displayH, c.keep, &l, &t, &r, &b);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{c.l, c.t, c.r, c.b}))
        << c.appW << "x" << c.appH << " in " << c.displayW << "x" << c.displayH;
  }
}

TEST(WindowFromRoom, ThroughAViewSlot) {
  // Through the view rectangle: content without cameras.
  const bool version2 = Run_Version2;
  // A global that other tests read too, so the old value is kept above and put back at the end.
  Run_Version2 = false;
  Window_ResetPorts();
  struct Case {
    const char* what;
    int32_t slot;
    float angle, x, y;
    int32_t wx, wy;
  };
  // The 200 x 100 view is shown in a 400 x 200 port, so (150, 100) lies (50, 50) from the view's
  // corner and lands at (100, 100). Half a turn about the port's centre (200, 100) takes that to
  // (300, 100). Without a usable slot the point is only rounded, and halves go to the even number:
  // 2.5 to 2, 3.5 to 4.
  const Case cases[] = {
      {"doubled from the view's corner", 1, 0, 150, 100, 100, 100},
      {"the view's corner", 1, 0, 100, 50, 0, 0},
      {"below 0.01 degrees counts as unrotated", 1, 0.005f, 150, 100, 100, 100},
      {"a half turn about the port's centre", 1, 180, 150, 100, 300, 100},
      {"an undefined slot gives the point rounded", 0, 0, 150.6f, 99.4f, 151, 99},
      {"a slot outside the table", 40, 0, 2.5f, 3.5f, 2, 4},
  };
  for (const Case& c : cases) {
    // Slot 1 is defined anew for each case because the angle is part of the port. Slot 0 stays
    // undefined after the reset above, which its case depends on.
    Window_DefinePort(1, -1, -1, 0, 0, 400, 200, 100, 50, 200, 100, c.angle);
    // Starts at -1, a value no case expects, so an output left unwritten fails the checks.
    int32_t wx = -1, wy = -1;
    Window_FromRoom(c.slot, &wx, &wy, c.x, c.y);
    EXPECT_EQ(wx, c.wx) << c.what;
    EXPECT_EQ(wy, c.wy) << c.what;
  }
  Window_ResetPorts();
  Run_Version2 = version2;
}

TEST(WindowColour, AlphaIsDroppedOnRead) {
  Window_SetColour(0x12345678u);
  EXPECT_EQ(Window_GetColour(), 0x345678u);
  // The colour outlives the test, so it is set to white rather than left at the test value.
  Window_SetColour(0xFFFFFF);
}

}  }  // namespace
