// The run values at the start and the end of a run.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "rendering/rendering_frame.h"
#include "runner/game_header.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/runner_areas.h"
#include "runner/step.h"

namespace { namespace VANTOR_UNITY_ID {

// Most values are first moved away from their starting value, the switches to the opposite one, so
// that the checks after Command_Init show that it really assigns them. Lives start at -1 and
// health at 100, not at 0.
TEST(CommandValues, ARunStartsWithTheInitialValuesAndEndsWithoutCaptions) {
  Run_GameScore = 12;
  Run_GameLives = 3;
  Run_GameHealth = 5;
  Run_ShowScore = false;
  Run_ShowHealth = true;
  Run_CurrentView = 4;
  Run_CursorSprite = 2;
  Run_DrawEnabled = false;
  Run_TransitionKind = 9;
  SValue text{};
  SValue_InitString(text, "Points: ");
  // The text value is not freed afterwards: that would give up a reference which now belongs to
  // the caption.
  Run_CaptionScore = text.pRefString;  // the value's reference moves to the caption
  Command_Init();
  EXPECT_EQ(Run_GameScore, 0);
  EXPECT_EQ(Run_GameLives, -1);
  EXPECT_EQ(Run_GameHealth, 100.0);
  EXPECT_TRUE(Run_ShowScore);
  EXPECT_FALSE(Run_ShowLives);
  EXPECT_FALSE(Run_ShowHealth);
  EXPECT_EQ(Run_CurrentView, 0);
  EXPECT_EQ(Run_CursorSprite, -1);
  EXPECT_EQ(Run_CursorImage, 0);
  EXPECT_TRUE(Run_DrawEnabled);
  EXPECT_EQ(Run_TransitionKind, 0);
  EXPECT_EQ(Run_CaptionScore, nullptr);
  EXPECT_EQ(Run_CaptionLives, nullptr);
  // Of the three captions only health starts with a text. A count of 1 means the global holds the
  // sole reference, which Command_Free then gives up, leaving the pointer null.
  ASSERT_NE(Run_CaptionHealth, nullptr);
  EXPECT_STREQ(Run_CaptionHealth->m_pString, "Health: ");
  EXPECT_EQ(Run_CaptionHealth->m_refCount, 1);
  Command_Free();
  EXPECT_EQ(Run_CaptionHealth, nullptr);
  EXPECT_EQ(Run_GameId, 0);
}

}  }  // namespace
