// The gamepads: dead zones and thresholds, the gp_* codes of each pad and
// profile, connect and lose events with the values of a lost pad, the
// mapping lines parsed and listed back, and a controller attached through
// SDL's virtual joystick read as pad 1.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/async_requests.h"
#include "foundation/value.h"
#include "library/async_events.h"
#include "library/ds_map.h"
#include "platform/gamepad.h"
#include "platform/io_input.h"

namespace { namespace VANTOR_UNITY_ID {

// Checks the gamepads from a single pad object up to the whole set of devices. The first fixture
// replaces the controller source with a fake reader that copies a shared table, so a test edits
// the table, calls Pad_Update, and then looks at the pads and at the events waiting in the async
// request list. The second fixture goes through SDL itself with a virtual controller. Reading the
// events also removes them, so an expectation sees what was posted since the previous take, and
// both fixtures' tests drain the list before they start counting.
std::string TextOf(SValue* v) {
  if (!v) return "?";
  if (SValue_Kind(*v) == VALUE_STRING) return v->pRefString && v->pRefString->m_pString ? v->pRefString->m_pString : "";
  return std::to_string(int(v->val));
}

// The pad events posted since the last call ("discovered 1", "lost 2"), in the list's order (oldest first).
std::vector<std::string> TakePadEvents() {
  std::vector<std::string> events;
  for (HTTP_REQ_CONTEXT* r = HttpRequest_List; r != nullptr;) {
    // The successor is read first because the body may delete r.
    HTTP_REQ_CONTEXT* next = r->m_pNext;
    int32_t map = -1;
    // The function pointer is compared before the call, so the process functions of other kinds of
    // request are not run here, and those requests stay in the list. The call itself fills in the
    // map's index.
    if (r->m_pProcess == AsyncEvent_Process && r->m_pProcess(r, r->m_pContext, &map) == PAD_ASYNC_SUBTYPE) {
      if (CDsMap* m = DsMap_Get(map)) {
        SValue type{}, index{};
        SValue_InitString(type, "event_type");
        SValue_InitString(index, "pad_index");
        std::string kind = TextOf(m->FindValue(type));
        // Keeps what follows the first blank. Without a blank, find gives npos, npos + 1 wraps to
        // 0 and the text stays whole.
        kind = kind.substr(kind.find(' ') + 1);
        events.push_back(kind + " " + TextOf(m->FindValue(index)));
        SValue_Clear(type);
        SValue_Clear(index);
      }
      // The request leaves the list before its memory goes, so the list never points at a deleted
      // entry. One whose map is not found is removed too, without a line in the result.
      HttpRequest_Unlink(r);
      if (r->m_pCleanup) r->m_pCleanup(r);
      delete r;
    }
    r = next;
  }
  return events;
}

// Entry i feeds pad i + 1: pad 0 does not come from the reader, hence one entry fewer than there
// are pads.
SPadReading Readings[PAD_COUNT - 1];
void FakeReader(SPadReading* out, int32_t count) {
  for (int32_t i = 0; i < count; ++i) out[i] = Readings[i];
}

class GamepadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (SPadReading& r : Readings) r = SPadReading{};
    Pad_SetReader(FakeReader);
    Pad_CreateDevices();
    // Drops what creating the devices posted, so a test sees its own events alone.
    TakePadEvents();
  }
  void TearDown() override {
    Pad_FreeDevices();
    Pad_SetReader(nullptr);
    TakePadEvents();
    Gamepad_ClearMappings();
  }
};

TEST_F(GamepadTest, DeadZonesAndThresholds) {
  struct SAxisCase {
    float deadZone, axis, read;
  };
  // Past the dead zone the rest of the range is stretched back to 0..1: 0.6 with a zone of 0.2
  // reads (0.6 - 0.2) / (1 - 0.2) = 0.5, and the sign is kept. A zone of 1 leaves no range to
  // divide by, and there a full 1.0 still reads 1 while 0.99 reads 0.
  const std::vector<SAxisCase> axes = {{0.2f, 0.6f, 0.5f}, {0.2f, -0.1f, 0.0f}, {1.0f, 1.0f, 1.0f},
                                       {1.0f, 0.99f, 0.0f}, {0.0f, -0.3f, -0.3f}, {0.2f, -0.6f, -0.5f}};
  for (const SAxisCase& c : axes) {
    CGamepad pad(2, 2);
    pad.SetConnected(true);
    pad.deadZone = c.deadZone;
    const float values[2] = {c.axis, 0};
    pad.Update(nullptr, values);
    EXPECT_NEAR(pad.AxisValue(0), c.read, 1e-6) << c.deadZone << " " << c.axis;
    // The bit 0x8000 in the axis index asks for the negated value.
    EXPECT_NEAR(pad.AxisValue(0x8000), -c.read, 1e-6);
  }
  // A trigger going 0.3 -> 0.6 -> 0.5 -> 0.4 against the threshold 0.5.
  CGamepad pad(1, 1);
  pad.SetConnected(true);
  // Each row is the value, then down, pressed and released. Exactly 0.5 still counts as down, and
  // pressed and released hold just for the update in which the state changes.
  const std::vector<std::tuple<float, bool, bool, bool>> steps = {
      {0.3f, false, false, false}, {0.6f, true, true, false}, {0.5f, true, false, false}, {0.4f, false, false, true}};
  for (const auto& [value, down, pressed, released] : steps) {
    pad.Update(&value, nullptr);
    EXPECT_EQ(pad.ButtonDown(0), down) << value;
    EXPECT_EQ(pad.ButtonPressed(0), pressed) << value;
    EXPECT_EQ(pad.ButtonReleased(0), released) << value;
  }
  // An axis read as a button, each side.
  const float axis = -0.7f;
  pad.Update(nullptr, &axis);
  // 0x1000 makes the index an axis and 0x2000 picks its negative side, so -0.7 reads as a button
  // held at 0.7. Without 0x2000 the positive side is asked, which is not down.
  EXPECT_TRUE(pad.ButtonDown(0x1000 | 0x2000));
  EXPECT_FLOAT_EQ(pad.ButtonValue(0x1000 | 0x2000), 0.7f);
  EXPECT_FALSE(pad.ButtonDown(0x1000));
  EXPECT_EQ(pad.ButtonValue(5), 0.0f);
  EXPECT_EQ(pad.ButtonValue(-1), 0.0f);
}

TEST_F(GamepadTest, TheICadePadReadsItsDirectionsOnTheLeftStick) {
  Pad_OnButton(1, true);
  Pad_Update();
  EXPECT_EQ(Pad_Get(0)->AxisValue(Pad_MapAxis(0, GP_AXISLV)), -1.0f);
  // Button 1 is let go before 4 goes down, so the second update has a single direction on the
  // vertical axis: 1 gives -1 and 4 gives +1.
  Pad_OnButton(1, false);
  Pad_OnButton(4, true);
  Pad_OnButton(8, true);
  Pad_OnButton(32, true);
  Pad_Update();
  EXPECT_EQ(Pad_Get(0)->AxisValue(Pad_MapAxis(0, GP_AXISLV)), 1.0f);
  EXPECT_EQ(Pad_Get(0)->AxisValue(Pad_MapAxis(0, GP_AXISLH)), -1.0f);
  EXPECT_TRUE(Pad_Get(0)->ButtonPressed(Pad_MapButton(0, GP_FACE1)));
  EXPECT_EQ(Pad_MapButton(0, GP_START), -1);
}

TEST_F(GamepadTest, ControllersConnectReadTheirLayoutAndReadZeroOnceLost) {
  Readings[0].present = true;
  Readings[0].profile = 1;
  Readings[0].name = "Standard";
  Readings[0].buttons[11] = 1;
  Readings[2].present = true;
  Readings[2].profile = 2;
  Readings[2].name = "Extended";
  Readings[2].buttons[21] = 0.8f;
  // This value comes back unchanged below, so a new pad has no dead zone that would shrink it.
  Readings[2].axes[3] = -0.25f;
  Pad_Update();
  EXPECT_EQ(TakePadEvents(), std::vector<std::string>({"discovered 1", "discovered 3"}));
  CGamepad* standard = Pad_Get(1);
  EXPECT_EQ(standard->Description(), "Standard");
  EXPECT_EQ(standard->ButtonCount(), 21);
  EXPECT_EQ(standard->AxisCount(), 0);
  EXPECT_TRUE(standard->ButtonDown(Pad_MapButton(1, GP_FACE1)));
  EXPECT_EQ(Pad_MapButton(1, GP_SHOULDERLB), -1);
  EXPECT_EQ(Pad_MapAxis(1, GP_AXISLH), -1);
  CGamepad* extended = Pad_Get(3);
  EXPECT_TRUE(extended->ButtonDown(Pad_MapButton(3, GP_SHOULDERLB)));
  EXPECT_FLOAT_EQ(extended->AxisValue(Pad_MapAxis(3, GP_AXISRV)), -0.25f);
  // No controller is present at pad 2, so its codes have no index.
  EXPECT_EQ(Pad_MapButton(2, GP_FACE1), -1);

  Readings[2] = SPadReading{};
  Pad_Update();
  EXPECT_EQ(TakePadEvents(), std::vector<std::string>({"lost 3"}));
  EXPECT_FALSE(extended->Connected());
  // The pad object outlives the controller. Its button and axis counts drop to 0, and the indices
  // that were valid before now read 0.
  EXPECT_EQ(extended->ButtonValue(21), 0.0f);
  EXPECT_EQ(extended->AxisValue(3), 0.0f);
  EXPECT_EQ(extended->ButtonCount(), 0);
  // This posts for every connected pad, not just for changes: pad 0 and pad 1 are named, the lost
  // pad 3 is not.
  Gamepad_PostDiscoveredEvents();
  EXPECT_EQ(TakePadEvents(), std::vector<std::string>({"discovered 0", "discovered 1"}));
}

TEST_F(GamepadTest, MappingLinesParseAndListBack) {
  EXPECT_TRUE(Gamepad_ParseMapping("id,pad,platform:Linux,leftx:a1,a:b0,dpup:h0.1"));
  // The list has its own field order, so a comes first although the line began with leftx.
  EXPECT_EQ(Gamepad_ListMappings(), "id,pad,platform:linux,a:b0,dpup:h0.1,leftx:a1,\n");
  const std::string text =
      "# a comment\r\n\r\nnew,second,platform:Mac OS X,B:b3,nosuch:b1,x:,y:q2\nonly,one comma\n"
      "short,values,a:h,b:h0,x:b,y:a,back:b2";
  // Two lines count: the comment, the blank line and the line with one comma do not. Within a
  // line, unknown names, empty values and incomplete ones such as a:h or x:b are dropped while the
  // rest is kept.
  EXPECT_EQ(Gamepad_ParseMappingText(text), 2);
  EXPECT_EQ(Gamepad_MappingCount(), 3);
  // The latest mapping is listed first, and a line that names no platform is listed under Windows.
  EXPECT_EQ(Gamepad_ListMappings(),
            "short,values,platform:Windows,back:b2,\n"
            "new,second,platform:Mac OS X,b:b3,\n"
            "id,pad,platform:linux,a:b0,dpup:h0.1,leftx:a1,\n");
  EXPECT_FALSE(Gamepad_ParseMapping("no commas"));
  // A field without a colon ends the walk.
  Gamepad_ClearMappings();
  EXPECT_TRUE(Gamepad_ParseMapping("i,n,a:b1,stop,b:b2"));
  EXPECT_EQ(Gamepad_ListMappings(), "i,n,platform:Windows,a:b1,\n");
}

// The game-controller subsystem on the dummy video driver, without a display.
// The driver is named for this test only; the subsystem ends with it, and
// with it the device events it queued.
class GamepadSdl : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    m_HadDriver = driver != nullptr;
    // The text is copied because the setenv below may invalidate the pointer getenv returned.
    if (m_HadDriver) m_Driver = driver;
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    m_Started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!m_Started) GTEST_SKIP() << SDL_GetError();
  }
  void TearDown() override {
    // TearDown also runs after a skipped SetUp, so the subsystem is ended only if it was started.
    if (m_Started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    if (m_HadDriver) setenv("SDL_VIDEODRIVER", m_Driver.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
  }

 private:
  bool m_Started = false, m_HadDriver = false;
  std::string m_Driver;
};

TEST_F(GamepadSdl, AVirtualControllerConnectsReadsAndIsLost) {
  Pad_SetReader(nullptr);
  Pad_CreateDevices();
  Pad_UseSystemControllers();
  TakePadEvents();
  const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                               SDL_CONTROLLER_BUTTON_MAX, 0);
  ASSERT_GE(device, 0) << SDL_GetError();
  SDL_Joystick* joystick = SDL_JoystickOpen(device);
  ASSERT_NE(joystick, nullptr);
  Pad_Update();
  EXPECT_EQ(TakePadEvents(), std::vector<std::string>({"discovered 1"}));
  CGamepad* pad = Pad_Get(1);
  ASSERT_TRUE(pad->Connected());
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
  SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_START, 1);
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_LEFTX, 32767);
  // The trigger is an axis to SDL but is read below as the button GP_SHOULDERRB.
  SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
  Pad_Update();
  EXPECT_TRUE(pad->ButtonPressed(Pad_MapButton(1, GP_FACE1)));
  EXPECT_TRUE(pad->ButtonDown(Pad_MapButton(1, GP_START)));
  EXPECT_TRUE(pad->ButtonDown(Pad_MapButton(1, GP_SHOULDERRB)));
  EXPECT_FLOAT_EQ(pad->AxisValue(Pad_MapAxis(1, GP_AXISLH)), 1.0f);
  Pad_Update();
  // The start button counts once per press.
  EXPECT_FALSE(pad->ButtonDown(Pad_MapButton(1, GP_START)));
  EXPECT_TRUE(pad->ButtonDown(Pad_MapButton(1, GP_FACE1)));
  SDL_JoystickClose(joystick);
  SDL_JoystickDetachVirtual(device);
  Pad_Update();
  EXPECT_EQ(TakePadEvents(), std::vector<std::string>({"lost 1"}));
  EXPECT_EQ(pad->ButtonValue(11), 0.0f);
  Pad_FreeDevices();
  TakePadEvents();
}

}  }  // namespace
