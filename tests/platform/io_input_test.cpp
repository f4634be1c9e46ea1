// The input state: what one update makes of the events delivered since the
// last one, what a clear keeps, and the scripted source that feeds it.
#include "platform/io_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input_script.h"

namespace { namespace VANTOR_UNITY_ID {

// Queues input events by hand, lets IO_Update fold them into the state and reads the answers back.
// Pressed, released and wheel answers last for one update while held lasts until the up event, so
// the number of updates between queueing and checking matters. The fixture removes the input
// source and initialises the state before a test, and ends it afterwards. The script tests at the
// end use no fixture: they hand text to InputScript_Parse and check the events or the error it
// gives back.
class InputStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_SetInputSource(nullptr);
    IO_Init();
  }
  void TearDown() override { IO_End(); }
};

TEST_F(InputStateTest, KeysArePressedHeldAndReleasedByTheirEvents) {
  // The first argument is 0 for down and 1 for up, the second is the key code.
  IO_QueueSourceKeyEvent(0, 65);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyDown(65));
  // No event came for this update: pressed lapses, held stays.
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed(65));
  EXPECT_TRUE(IO_KeyDown(65));
  IO_QueueSourceKeyEvent(1, 65);
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(65));
  EXPECT_FALSE(IO_KeyDown(65));
  // Down and up within one step: pressed and released, not held.
  IO_QueueSourceKeyEvent(0, 66);
  IO_QueueSourceKeyEvent(1, 66);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(66));
  EXPECT_TRUE(IO_KeyReleased(66));
  EXPECT_FALSE(IO_KeyDown(66));
  // Keys outside 0..255 are neither stored nor read.
  IO_QueueSourceKeyEvent(0, 300);
  IO_Update();
  EXPECT_FALSE(IO_KeyDown(300));
  EXPECT_FALSE(IO_KeyDown(-1));
}

TEST_F(InputStateTest, PostedKeyEventsTranslateDeviceCodes) {
  // This entry takes a device code and stores the key it translates to: 21 arrives as key 37, so
  // key 21 itself stays up.
  IO_QueueKeyEvent(0, 21);
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(37));
  EXPECT_FALSE(IO_KeyDown(21));
  IO_QueueKeyEvent(1, 21);
  IO_Update();
  EXPECT_TRUE(IO_KeyReleased(37));
  EXPECT_FALSE(IO_KeyDown(37));
}

TEST_F(InputStateTest, AClearKeepsWhatIsStillHeldForTheNextUpdate) {
  IO_QueueSourceKeyEvent(0, 70);
  IO_QueueButtonEvent(0, 1, 0);
  IO_Update();
  // The clear empties the answers at once, but no up event has come, so the next update reports
  // key and button as held again, without a second press.
  IO_Clear();
  EXPECT_FALSE(IO_KeyDown(70));
  EXPECT_FALSE(IO_MouseButtonDown(1, 0));
  IO_Update();
  EXPECT_TRUE(IO_KeyDown(70));
  EXPECT_FALSE(IO_KeyPressed(70));
  EXPECT_TRUE(IO_MouseButtonDown(1, 0));
}

TEST_F(InputStateTest, ButtonsWheelsAndPositionsBelongToTheirDevice) {
  // Down, button 2, device 4.
  IO_QueueButtonEvent(0, 2, 4);
  IO_QueueWheel(4, true);
  IO_SetRawPosition(4, 30, 40);
  IO_Update();
  EXPECT_TRUE(IO_MouseButtonPressed(2, 4));
  EXPECT_TRUE(IO_MouseButtonDown(2, 4));
  EXPECT_FALSE(IO_MouseButtonDown(2, 0));
  EXPECT_TRUE(IO_MouseWheelUp(4));
  EXPECT_FALSE(IO_MouseWheelDown(4));
  EXPECT_EQ(Device_GetRawMouseX(4), 30);
  EXPECT_EQ(Device_GetRawMouseY(4), 40);
  IO_Update();
  EXPECT_FALSE(IO_MouseWheelUp(4));
  EXPECT_FALSE(IO_MouseButtonPressed(2, 4));
  EXPECT_TRUE(IO_MouseButtonDown(2, 4));
  // Buttons 0 and 4, and devices -1 and 10, name nothing that can be held, so both queries answer
  // false.
  for (auto [button, device] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {4, 0}, {1, -1}, {1, 10}}) {
    EXPECT_FALSE(IO_MouseButtonDown(button, device));
    EXPECT_FALSE(IO_MouseButtonPressed(button, device));
  }
  EXPECT_EQ(Device_GetRawMouseX(10), 0);
  EXPECT_FALSE(IO_MouseWheelUp(10));
}

TEST_F(InputStateTest, TheSourceFeedsEachUpdateWithItsNumber) {
  // Static, so the lambda can use it without a capture; cleared because it outlives one run of the
  // test.
  static std::vector<int64_t> seen;
  seen.clear();
  IO_SetInputSource([](int64_t update) {
    seen.push_back(update);
    // Queued during the second call and seen by that same update: the source runs before the
    // update takes in its events.
    if (seen.size() == 2) IO_QueueSourceKeyEvent(0, 90);
  });
  IO_Update();
  EXPECT_FALSE(IO_KeyDown(90));
  IO_Update();
  EXPECT_TRUE(IO_KeyPressed(90));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], seen[0] + 1);
  IO_SetInputSource(nullptr);
}

TEST(InputScript, StatementsBecomeEventsOfTheirStep) {
  std::vector<SInputScriptEvent> events;
  std::string error;
  ASSERT_TRUE(InputScript_Parse("key down 65   # comment\nframe 3\nbutton click 2 1\nframe +2\ntouch 3 10 20\n"
                                "wheel down\nlift 3 11 21\nmove 0 -5 7\nkey tap 0x20\nanswer no\n",
                                "in", events, error))
      << error;
  using K = SInputScriptEvent;
  // Step, kind, code, device. Statements before the first frame belong to step 1; "frame 3" sets
  // the step and "frame +2" adds to it, giving 5. A click or tap becomes a down and an up, a touch
  // or lift is preceded by a move to its position, and 0x20 is read as 32.
  const std::vector<std::tuple<int64_t, K::EKind, int32_t, int32_t>> expected = {
      {1, K::KeyDown, 65, 0},   {3, K::ButtonDown, 2, 1}, {3, K::ButtonUp, 2, 1}, {5, K::Move, 0, 3},
      {5, K::Touch, 0, 3},      {5, K::WheelDown, 0, 0},  {5, K::Move, 0, 3},     {5, K::Lift, 0, 3},
      {5, K::Move, 0, 0},       {5, K::KeyDown, 32, 0},   {5, K::KeyUp, 32, 0},  {5, K::Answer, 0, 0},
  };
  ASSERT_EQ(events.size(), expected.size());
  for (size_t k = 0; k < events.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(events[k].update, std::get<0>(expected[k]));
    EXPECT_EQ(events[k].kind, std::get<1>(expected[k]));
    // The code of a move is not compared; the 0 in the table is a filler.
    if (events[k].kind != K::Move) { EXPECT_EQ(events[k].code, std::get<2>(expected[k])); }
    EXPECT_EQ(events[k].device, std::get<3>(expected[k]));
  }
  EXPECT_EQ(events[3].x, 10);
  EXPECT_EQ(events[6].y, 21);
  EXPECT_EQ(events[8].x, -5);
}

TEST(InputScript, FaultsNameTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"frame 0\n", "f:1: bad step number 0"},
      {"frame\n", "f:1: frame needs one step number"},
      {"\n\nkey press 5\n", "f:3: key needs down, up or tap"},
      {"wheel sideways\n", "f:1: wheel needs up or down"},
      {"move 1 2\n", "f:1: move needs a device and x y"},
      {"touch 1 2 x\n", "f:1: bad position 2 x"},
      {"move 1 2 1000001\n", "f:1: bad position 2 1000001"},
      {"lift 1 2\n", "f:1: lift needs a device and x y"},
      {"button down 1 99999999999999999999\n", "f:1: bad device"},
      {"answer maybe\n", "f:1: answer needs yes or no"},
      {"answer\n", "f:1: answer needs yes or no"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    std::vector<SInputScriptEvent> events;
    std::string error;
    EXPECT_FALSE(InputScript_Parse(text, "f", events, error));
    // Searching backwards from position 0 can match only at the start, so the message is a prefix
    // and more text may follow it.
    EXPECT_EQ(error.rfind(message, 0), 0u) << error;
  }
}

}  }  // namespace
