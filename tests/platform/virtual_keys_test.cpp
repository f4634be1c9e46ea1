// The virtual keys: the options INI's spellings, hits of this frame's
// touches through the window-to-GUI transform (keys 0..31 only), the quads
// they are drawn as, and their block in saved games.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/constants.h"
#include "foundation/ini_file.h"
#include "foundation/value_stream.h"
#include "library/buffer.h"
#include "platform/gl_view_touches.h"
#include "platform/io_input.h"
#include "platform/virtual_keys.h"

namespace { namespace VANTOR_UNITY_ID {

// Follows on-screen keys from their table to the input state: IO_Update tests a pointer record
// against the key rectangles, and a hit shows up in the ordinary key and button queries. Key fills
// a slot of the table and Touch writes pointer record 0. Both are global state, as is the
// window-to-GUI hook, so the fixture resets touches, hook and input before and after a test.
// Further tests cover the INI spellings and records, the drawn quads and the saved block.
class VirtualKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The constants are shared by the whole process, so they are set up only if a known name is
    // not found.
    if (!Code_Constant_Find("vk_left")) Code_Constant_Init();
    IO_SetInputSource(nullptr);
    IO_SetWindowToGUIHook(nullptr);
    GLView_ResetTouches();
    IO_Init();
  }
  void TearDown() override {
    IO_End();
    IO_SetWindowToGUIHook(nullptr);
    GLView_ResetTouches();
  }
  static void Touch(int32_t x, int32_t y) {
    // An update zeroes the flags once it has handled the record, so a finger that stays down must
    // be written again before each update.
    GLView_PointerRecords[0] = SPointerRecord{int32_t(kTouchValid | kTouchHeld), x, y, 0, 0};
  }
  static SVirtualKey& Key(int32_t index, int32_t x, int32_t y, int32_t w, int32_t h, int32_t key, int32_t button) {
    SVirtualKey& k = *IO_GetVirtualKey(index);
    k.flags = kVirtualKeyInUse;
    // Right and bottom are stored beside width and height, and the four must agree.
    k.x = x, k.y = y, k.width = w, k.height = h, k.right = x + w, k.bottom = y + h;
    k.key = key, k.button = button;
    return k;
  }
};

TEST_F(VirtualKeysTest, KeyAndButtonSpellingsOfTheIni) {
  const std::vector<std::pair<const char*, int32_t>> keys = {
      {"VK_LEFT", 37}, {"vk_left", 118}, {"AB", 65}, {"MB_LEFT", 0}, {"VK_NOSUCHKEY", 0}, {" x", 0}, {"", 0}};
  // Upper-case VK_ names are looked up. Other text gives its first character, so "vk_left" is 118,
  // the code of v, and "AB" is 65; an MB_ name or an unknown VK_ name gives 0.
  for (const auto& [text, code] : keys) EXPECT_EQ(IO_VirtualKeyCodeOf(text), code) << text;
  const std::vector<std::pair<const char*, int32_t>> buttons = {
      {"MB_LEFT", 1}, {"MB_RIGHT", 2}, {"mb_left", 0}, {"VK_LEFT", 0}, {"MB_NOSUCH", 0}};
  // Buttons have no such fallback: anything but a known upper-case MB_ name gives 0.
  for (const auto& [text, code] : buttons) EXPECT_EQ(IO_VirtualButtonOf(text), code) << text;
}

TEST_F(VirtualKeysTest, TheIniFillsTheFirstFreeRecordsInUseButHidden) {
  IniFile ini;
  ASSERT_TRUE(ini.LoadFromString("[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=2\nTEXTURE=pad.png\n"
                                 "[IO_BUTTON_0]\nX=10\nY=20\nW=30\nH=40\nU=5\nV=6\nKEY=VK_LEFT\n"
                                 "[IO_BUTTON_1]\nX=1\nY=2\nW=3\nH=4\nBUTTON=MB_RIGHT\n"
                                 "[IPAD_OPTIONS]\nCLICK_ON_TAP=1\n"));
  Key(0, 0, 0, 1, 1, 0, 0);  // taken already
  IO_ReadVirtualKeysIni(&ini);
  // Slot 0 was taken, so the INI's button 0 lands in slot 1 and its button 1 in slot 2.
  const SVirtualKey& a = *IO_GetVirtualKey(1);
  EXPECT_EQ(a.flags, kVirtualKeyInUse);
  EXPECT_EQ(a.id, 1);
  // Right and bottom are derived: 10 + 30 = 40 and 20 + 40 = 60.
  EXPECT_EQ(std::vector<int32_t>({a.x, a.y, a.right, a.bottom, a.u, a.v, a.key, a.button}),
            std::vector<int32_t>({10, 20, 40, 60, 5, 6, 37, 0}));
  const SVirtualKey& b = *IO_GetVirtualKey(2);
  EXPECT_EQ(b.key, 0);
  EXPECT_EQ(b.button, 2);
  EXPECT_EQ(IO_GetVirtualKey(3)->flags, 0);
  EXPECT_STREQ(IO_VirtualKeysTexture(), "pad.png");
  EXPECT_EQ(IO_ClickOnTap(), 1);
}

TEST_F(VirtualKeysTest, AHitKeyIsPressedThenHeldThenReleasedAStepAfterTheFingerLeaves) {
  Key(3, 100, 100, 50, 50, 65, 0);
  Key(40, 0, 0, 1000, 1000, 66, 0);  // beyond the 32 that can be hit
  Key(5, 300, 300, 10, 10, 0, 1);
  const std::vector<std::string> expected = {"pressed", "held", "held", "released", "none"};
  for (size_t step = 0; step < expected.size(); ++step) {
    // The finger is down for steps 0 to 2. Step 3 finds no touch and reports the release, and step
    // 4 reports nothing.
    if (step < 3) Touch(120, 130);
    IO_Update();
    // Pressed is asked first because a key is also down in the update that presses it.
    const std::string state = IO_KeyPressed(65) ? "pressed" : IO_KeyDown(65) ? "held" : IO_KeyReleased(65) ? "released" : "none";
    EXPECT_EQ(state, expected[step]) << "step " << step;
    EXPECT_FALSE(IO_KeyDown(66) || IO_KeyPressed(66));
    EXPECT_EQ(GLView_PointerRecords[0].flags, 0) << "the record is handled";
  }
  // A button key: device 0's button.
  Touch(305, 305);
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
}

TEST_F(VirtualKeysTest, TouchesAreHitInGUICoordinates) {
  // A GUI of half the window's size: window pixel (240, 260) is GUI (120, 130).
  IO_SetWindowToGUIHook([](float* m) {
    // A column-major 4 x 4 matrix: elements 0 and 5 scale x and y, 12 and 13 move them.
    m[0] = 0.5f, m[5] = 0.5f, m[12] = 0, m[13] = 0;
  });
  Key(3, 100, 100, 50, 50, 65, 0);
  Touch(240, 260);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  // Now GUI (60, 65), outside the key that begins at 100, so the key is released although the
  // finger is still down.
  Touch(120, 130);
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(65));
}

TEST_F(VirtualKeysTest, QuadsScaleTheGUIOntoTheGameAreaOfTheWindow) {
  SVirtualKey key{};
  key.x = 10, key.y = 20, key.right = 30, key.bottom = 60;
  struct SCase {
    int32_t guiW, guiH, lx, ly, bw, bh;
    std::vector<float> quad;
  };
  const std::vector<SCase> cases = {
      {-1, -1, 0, 0, 640, 480, {10, 20, 30, 60}},
      {320, 240, 0, 0, 640, 480, {20, 40, 60, 120}},
      {320, 240, 80, 0, 800, 480, {100, 40, 140, 120}},
  };
  // A GUI size of -1 leaves the key unscaled. In the last case the 80 pixel border on both sides
  // leaves 800 - 160 = 640 for a 320 wide GUI, a scale of 2, so x = 10 becomes 80 + 20 = 100.
  for (const SCase& c : cases) {
    float q[4];
    IO_VirtualKeyQuad(key, c.guiW, c.guiH, c.lx, c.ly, c.bw, c.bh, q);
    EXPECT_EQ(std::vector<float>(q, q + 4), c.quad);
  }
}

TEST_F(VirtualKeysTest, TheSavedBlockRoundTripsAndAForeignCountIsRefused) {
  Key(7, 1, 2, 3, 4, 65, 0).flags = kVirtualKeyInUse | kVirtualKeyVisible;
  IO_GetVirtualKey(7)->u = -9;
  CBuffer buffer(64, 1, 1);
  IO_SaveVirtualKeys(&buffer);
  // Two 32-bit words, version and count, then 44 bytes for each key.
  EXPECT_EQ(buffer.m_UsedSize, 8 + VIRTUAL_KEY_COUNT * 44);
  const SVirtualKey saved = *IO_GetVirtualKey(7);
  IO_ClearVirtualKeys();
  // A value that differs from the saved one, so a load that wrote nothing would fail the
  // comparison.
  IO_GetVirtualKey(7)->x = 99;
  buffer.Seek(0, 0);
  ASSERT_TRUE(IO_LoadVirtualKeys(&buffer));
  EXPECT_EQ(std::memcmp(IO_GetVirtualKey(7), &saved, sizeof saved), 0);

  // Other counts, a wrong version and a cut block change nothing.
  for (int32_t count : {0, 127, 129, 1 << 20}) {
    CBuffer foreign(64, 1, 1);
    SValue v{};
    // The version is the right one and no keys follow the count.
    for (int32_t word : {VIRTUAL_KEYS_SAVE_VERSION, count}) {
      SValue_SetReal(v, word);
      foreign.Write(BUFFER_S32, v);
    }
    foreign.Seek(0, 0);
    EXPECT_FALSE(IO_LoadVirtualKeys(&foreign)) << count;
  }
  CBuffer cut(64, 1, 1);
  IO_SaveVirtualKeys(&cut);
  // The last key is now incomplete, though the version and count are still right.
  cut.m_UsedSize -= 3;
  cut.Seek(0, 0);
  IO_GetVirtualKey(7)->x = 55;
  EXPECT_FALSE(IO_LoadVirtualKeys(&cut));
  // The saved x is 1: a load that stored keys as it read them would have replaced the 55 before
  // reaching the cut.
  EXPECT_EQ(IO_GetVirtualKey(7)->x, 55);
}

}  }  // namespace
