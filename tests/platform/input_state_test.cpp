// The input state's own rules: the keyboard string's bound, the key map,
// double taps on the device words under a fake clock, and record and
// playback of whole steps.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gl_view_touches.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "platform/window_events.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs the input state the way a frame loop does: a test queues events or sets device words,
// IO_Update turns them into one step of down, pressed and released state, and the test reads that
// step. FakeNow is the time the double tap rule sees, in microseconds, and moves only when a test
// sets it. Recording and playback are chosen between IO_End and IO_Init, so those tests close the
// fixture's state and open it again.
int64_t FakeNow = 0;
int64_t FakeClock() { return FakeNow; }

class InputRulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IO_SetInputSource(nullptr);
    IO_SetRecordPlayback(nullptr, false, false);
    IO_SetDoubleTapEnabled(true);
    IO_SetDoubleTapClock(FakeClock);
    GLView_ResetTouches();
    WindowEvents_Reset();
    // Comes last, so the state starts with no input source, no recording or playback, and the fake
    // clock already in place.
    IO_Init();
  }
  void TearDown() override {
    IO_End();
    IO_SetDoubleTapClock(nullptr);
    IO_SetDoubleTapEnabled(true);
    IO_SetRecordPlayback(nullptr, false, false);
    GLView_ResetTouches();
    WindowEvents_Reset();
  }
};

TEST_F(InputRulesTest, TheKeyboardStringKeepsItsFirst1024Characters) {
  IO_SetKeyboardString(std::string(1500, 'k').c_str());
  EXPECT_EQ(IO_GetKeyboardString(), std::string(1024, 'k'));
  IO_SetKeyboardString("h\xC3\xA9");
  EXPECT_EQ(IO_GetKeyboardString(), "h\xC3\xA9");
  IO_SetKeyboardString(nullptr);
  EXPECT_EQ(IO_GetKeyboardString(), "");
}

TEST_F(InputRulesTest, TheKeyMapIsAnsweredButNeverApplied) {
  IO_SetKeyMap(65, 66);
  EXPECT_EQ(IO_GetKeyMap(65), 66);
  // A key without an entry maps to itself, even one beyond 255.
  EXPECT_EQ(IO_GetKeyMap(300), 300);
  IO_QueueSourceKeyEvent(0, 65);
  IO_Update();
  EXPECT_TRUE(IO_KeyDown(65));
  EXPECT_FALSE(IO_KeyDown(66));
  IO_ResetKeyMap();
  EXPECT_EQ(IO_GetKeyMap(65), 65);
  // The current key takes 0..255 only; the last key anything.
  IO_SetCurrentKey(40);
  IO_SetCurrentKey(300);
  EXPECT_EQ(IO_GetCurrentKey(), 40);
  IO_SetLastKey(-7);
  EXPECT_EQ(IO_GetLastKey(), -7);
}

TEST_F(InputRulesTest, TranslatedKeysOutsideTheArraysAreIgnored) {
  IO_QueueKeyEvent(0, 21);
  IO_QueueKeyEvent(0, 4000);
  IO_QueueKeyEvent(0, -3);
  IO_Update();
  // Source key 21 arrives as 37. The count below shows that 4000 and -3 did not mark some other
  // key instead.
  EXPECT_TRUE(IO_KeyPressed(37));
  int32_t held = 0;
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k) held += IO_KeyDown(k) ? 1 : 0;
  EXPECT_EQ(held, 1);
}

// Two taps of device 0 through the window's delivery: the second one's
// buttons in its first step.
struct STapCase {
  // The time from the start of the first tap to the start of the second.
  int64_t gapMicros;
  bool setting;
  bool right;
};

TEST_F(InputRulesTest, ASecondTapSoonAfterTheFirstIsTheRightButtonUntilItEnds) {
  // The limit itself is outside: a gap of 299999 gives the right button, 300000 the left one
  // again. With the setting off, even a short gap stays left.
  const std::vector<STapCase> cases = {{200000, true, true}, {400000, true, false}, {200000, false, false},
                                       {299999, true, true}, {300000, true, false}};
  for (const STapCase& c : cases) {
    SCOPED_TRACE(c.gapMicros);
    // Each case needs a fresh state, or the last tap of the case before could pair with this one's
    // first. SetUp also switches double taps on, so the case's own setting has to follow it.
    SetUp();
    IO_SetDoubleTapEnabled(c.setting);
    auto tap = [&](int64_t at) {
      // The clock moves before the delivery and the update, so both see the time of this tap.
      FakeNow = at;
      GLView_DeviceWords[0] = 1;
      WindowEvents_DeliverDevices();
      IO_Update();
    };
    auto lift = [] {
      GLView_DeviceWords[0] = 0;
      WindowEvents_DeliverDevices();
      IO_Update();
    };
    tap(1000000);
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0));
    lift();
    tap(1000000 + c.gapMicros);
    EXPECT_EQ(IO_MouseButtonPressed(2, 0), c.right);
    EXPECT_EQ(IO_MouseButtonDown(2, 0), c.right);
    EXPECT_EQ(IO_MouseButtonPressed(1, 0), !c.right);
    // A step without a new event: the button stays down, but pressed lasted for one step only.
    IO_Update();
    EXPECT_EQ(IO_MouseButtonDown(2, 0), c.right);
    EXPECT_FALSE(IO_MouseButtonPressed(2, 0));
    lift();
    // The lift releases the button the tap pressed, so a right tap does not leave a release of the
    // left one.
    EXPECT_EQ(IO_MouseButtonReleased(2, 0), c.right);
    EXPECT_EQ(IO_MouseButtonReleased(1, 0), !c.right);
    TearDown();
  }
}

std::string TempName(const char* tag) {
  // The process id keeps test runs that share the directory from using the same file.
  return ::testing::TempDir() + "vantor_record_" + tag + "_" + std::to_string(::getpid()) + ".bin";
}

// What the scripts can see of a step, as one text.
std::string Snapshot() {
  std::string s = IO_GetKeyboardString() + "|" + std::to_string(IO_GetLastKey()) + "|" +
                  std::to_string(IO_GetMouseButton(0)) + "|" + std::to_string(Device_GetRawMouseX(0)) + "," +
                  std::to_string(Device_GetRawMouseY(0)) + "|";
  // Only keys with something to tell are written, as down, pressed and released side by side: a
  // key just pressed reads 65:110.
  for (int32_t k = 0; k < IO_KEY_COUNT; ++k)
    if (IO_KeyDown(k) || IO_KeyPressed(k) || IO_KeyReleased(k))
      s += std::to_string(k) + ":" + std::to_string(IO_KeyDown(k)) + std::to_string(IO_KeyPressed(k)) +
           std::to_string(IO_KeyReleased(k)) + " ";
  for (int32_t d = 0; d < IO_DEVICE_COUNT; ++d)
    for (int32_t b = 1; b <= 3; ++b)
      if (IO_MouseButtonDown(b, d) || IO_MouseButtonPressed(b, d) || IO_MouseButtonReleased(b, d))
        s += "m" + std::to_string(d) + "." + std::to_string(b) + ":" + std::to_string(IO_MouseButtonDown(b, d)) +
             std::to_string(IO_MouseButtonPressed(b, d)) + std::to_string(IO_MouseButtonReleased(b, d)) + " ";
  return s + (IO_MouseWheelUp(0) ? "wu" : "") + (IO_MouseWheelDown(0) ? "wd" : "");
}

// The events of step k of a small scripted run (counted from the first update it feeds).
int64_t FirstUpdate = -1;
void Feed(int64_t update) {
  if (FirstUpdate < 0) FirstUpdate = update;
  // The first update fed counts as 1 whatever its number: if it is 7, then 7 - 7 + 1 = 1 and
  // update 8 is step 2. Steps after the fourth queue nothing, so the recording also holds quiet
  // ones.
  switch (update - FirstUpdate + 1) {
    case 1: IO_QueueSourceKeyEvent(0, 65); IO_QueueTypedText("ab"); break;
    case 2: IO_QueueButtonEvent(0, 1, 0); IO_SetRawPosition(0, 12, 34); break;
    case 3: IO_QueueSourceKeyEvent(1, 65); IO_QueueWheel(0, true); IO_QueueButtonEvent(0, 3, 2); break;
    case 4: IO_QueueButtonEvent(1, 1, 0); IO_SetLastKey(90); IO_SetMouseButton(0, 1); break;
    default: break;
  }
}

TEST_F(InputRulesTest, APlayedBackRunSeesTheRecordedStateStepByStep) {
  const std::string file = TempName("round");
  std::vector<std::string> recorded, played;
  IO_End();
  IO_SetRecordPlayback(file.c_str(), true, false);
  IO_Init();
  FirstUpdate = -1;
  IO_SetInputSource(Feed);
  for (int step = 0; step < 6; ++step) {
    IO_Update();
    recorded.push_back(Snapshot());
  }
  IO_End();
  // From here on the scripted events are gone, so whatever playback shows has to come from the
  // file.
  IO_SetInputSource(nullptr);
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  // One record of fixed size for each update, quiet steps included, and nothing besides them.
  EXPECT_EQ(int64_t(in.tellg()), 6 * IO_RECORD_FRAME_BYTES);

  IO_SetRecordPlayback(file.c_str(), false, true);
  IO_Init();
  // Clears the position left by the recording, so that 12,34 in a played step can only have been
  // read from the file.
  IO_SetRawPosition(0, 0, 0);
  // Events during playback change nothing: the file gives every step.
  IO_QueueSourceKeyEvent(0, 70);
  // Two steps more than were recorded, to run past the end of the file.
  for (int step = 0; step < 8; ++step) {
    IO_Update();
    played.push_back(Snapshot());
  }
  for (int step = 0; step < 6; ++step) EXPECT_EQ(played[size_t(step)], recorded[size_t(step)]) << "step " << step;
  // The file's end leaves the last step in place.
  EXPECT_EQ(played[6], recorded[5]);
  EXPECT_EQ(played[7], recorded[5]);
  // If the snapshots were all alike, the comparison above would prove nothing.
  EXPECT_NE(recorded[1], recorded[2]);
  std::remove(file.c_str());
}

TEST_F(InputRulesTest, APlaybackFileShorterThanAStepEndsPlaybackQuietly) {
  const std::string file = TempName("short");
  { std::ofstream(file, std::ios::binary) << std::string(100, '\x7F'); }
  IO_End();
  IO_SetRecordPlayback(file.c_str(), false, true);
  IO_Init();
  IO_Update();
  // A part of a step is not applied: the 0x7F bytes show up neither as a key nor as typed text.
  EXPECT_FALSE(IO_KeyDown(0x7F));
  EXPECT_EQ(IO_GetKeyboardString(), "");
  // As at the end of a longer file: nothing more is read, and events do not
  // take the file's place.
  IO_QueueSourceKeyEvent(0, 66);
  IO_Update();
  EXPECT_FALSE(IO_KeyPressed(66));
  std::remove(file.c_str());
}

}  }  // namespace
