/*
 * Checks the readable texts that EventToString gives for an event type and subtype, and
 * KeyToString for a key code, including the fallbacks for values without a name.
 */
#include <gtest/gtest.h>

#include <string>

#include "world/events.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

TEST(EventNames, ReadableNamesOfEventsAndKeys) {
  struct Case {
    int32_t type, subtype;
    const char* name;
  };
  // Type 7 is split by its subtype: 25 becomes User Defined 15 (25 - 10), 47 becomes Outside View
  // 7 (47 - 40), and 62 is worded as an asynchronous event. The leading space of the step names is
  // part of the expected text.
  const Case cases[] = {
      {0, 0, "Create Event"},
      {14, 0, "PreCreate Event"},
      {2, 11, "Alarm Event for alarm 11"},
      {3, 1, " Step Event1"},
      {4, 3, " Step Event<undefined>"},
      {5, 65, "Keyboard Event for A-key Key"},
      {9, 112, "Key Press Event for F1 Key"},
      {10, 100, "Key Release Event for Keypad-4 Key"},
      {10, 200, "Key Release Event for <unknown> Key"},
      {6, 12, "Mouse Event for <unknown>"},
      {6, 28, "Mouse Event for Joystick 1 Button 8"},
      {6, 61, "Mouse Event for Mouse Wheel Down"},
      {6, 62, "Mouse Event for <unknown>"},
      {7, 62, "Async Event: HTTP"},
      {7, 64, "Async Event: <unknown>"},
      {7, 25, "Other Event: User Defined 15"},
      {7, 47, "Other Event: Outside View 7"},
      {7, 59, "Other Event: <unknown>"},
      {7, -1, "Other Event: <unknown>"},
      {12, 0, "<Unknown Event>"},
      {EVENT_TIMELINE_MOMENT, 3, "<Unknown Event>"},
  };
  for (const Case& c : cases) {
    // The std::string makes this compare characters, not pointers.
    EXPECT_EQ(std::string(EventToString(c.type, c.subtype)), c.name) << c.type << "/" << c.subtype;
  }
  EXPECT_STREQ(KeyToString(48), "0-key");
  EXPECT_STREQ(KeyToString(106), "Keypad *");
  EXPECT_STREQ(KeyToString(108), "<unknown>");
}

}  }  // namespace
