// The display and window built-ins: this platform's fixed answers, the
// switches they keep, the caption and colour, the empty visible-rectangle
// row, and the clipping of screen_save_part.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing/display_functions.h"
#include "foundation/builtins.h"
#include "foundation/value.h"
#include "rendering/graphics_device.h"
#include "rendering/rendering_frame.h"

namespace { namespace VANTOR_UNITY_ID {

// Overwrites the kind and number of an undefined value. The result holds no reference, so the
// tests can drop it without SValue_Clear.
SValue Real(double v) {
  SValue value = SValue_MakeUndefined();
  value.kind = VALUE_REAL;
  value.val = v;
  return value;
}

// The result starts as real 0, so a handler that writes nothing reads as 0. Both pointers handed
// over are null, which limits this helper to handlers that can do without them. The caller must
// clear a string or array answer itself.
SValue Call(TBuiltinHandler handler, std::vector<SValue> args = {}) {
  SValue result = Real(0);
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  return result;
}

TEST(DisplayFunctions, FixedAnswersAndKeptSwitches) {
  struct Case {
    const char* what;
    TBuiltinHandler handler;
    std::vector<double> args;
    double expected;
  };
  const Case cases[] = {
      {"colour depth", F_DISPLAY_Get_Colordepth, {}, 32},
      {"frequency", F_DISPLAY_Get_Frequency, {}, 60},
      {"display width", F_DISPLAY_Get_Width, {}, double(GR_Display_GetWidth())},
      {"display test", F_DISPLAY_Test_All, {1, 2, 3, 4}, 1},
      {"nothing to act on", F_DISPLAY_Nothing, {5}, 0},
      {"window visible", F_WINDOW_One, {}, 1},
  };
  for (const Case& c : cases) {
    std::vector<SValue> args;
    for (double a : c.args) args.push_back(Real(a));
    EXPECT_EQ(Call(c.handler, args).val, c.expected) << c.what;
  }
}

TEST(DisplayFunctions, TimingMethodAndVectorAntialiasLevel) {
  Call(F_DISPLAY_Set_Timing_Method, {Real(1)});
  EXPECT_FALSE(Display_SleepTiming);
  EXPECT_EQ(Call(F_DISPLAY_Get_Timing_Method).val, 1);
  Call(F_DISPLAY_Set_Timing_Method, {Real(2)});  // any other value: unchanged
  // Still false from the call with 1: had 2 been taken like 0, this would be true.
  EXPECT_FALSE(Display_SleepTiming);
  Call(F_DISPLAY_Set_Timing_Method, {Real(0)});
  EXPECT_TRUE(Display_SleepTiming);
  EXPECT_EQ(Call(F_DISPLAY_Get_Timing_Method).val, 0);

  // The level is clamped to the range 0 to 1: 1.5 comes back as 1, -3 as 0, and 0.25 passes
  // through unchanged.
  for (const auto& [level, expected] : std::vector<std::pair<double, double>>{{1.5, 1}, {-3, 0}, {0.25, 0.25}}) {
    Call(F_DRAW_Set_Swf_Aa_Level, {Real(level)});
    EXPECT_EQ(Call(F_DRAW_Get_Swf_Aa_Level).val, expected) << level;
  }
  Call(F_DRAW_Set_Swf_Aa_Level, {Real(1)});

  Call(F_DISPLAY_Set_Sleep_Margin, {Real(-1)});
  // The margin is kept as an unsigned 32-bit number, so -1 wraps to 2^32 - 1.
  EXPECT_EQ(Call(F_DISPLAY_Get_Sleep_Margin).val, 4294967295.0);
  Call(F_DISPLAY_Set_Sleep_Margin, {Real(10)});

  // display_reset with its one registered argument only marks the reset.
  Display_ResetPending = 0;
  Call(F_DISPLAY_Reset, {Real(0)});
  EXPECT_EQ(Display_ResetPending, 1);
  Display_ResetPending = 0;
}

TEST(DisplayFunctions, CaptionColourAndVisibleRects) {
  SValue empty = SValue_MakeUndefined();
  SValue_SetString(empty, "");
  Call(F_WINDOW_Set_Caption, {empty});
  SValue caption = Call(F_WINDOW_Get_Caption);
  // Only the low 24 bits of kind are compared with the type. The check is an ASSERT because the
  // next line follows the string pointer.
  ASSERT_EQ(caption.kind & 0xFFFFFF, uint32_t(VALUE_STRING));
  EXPECT_STREQ(caption.pRefString->m_pString, "");
  SValue_Clear(caption);
  SValue_Clear(empty);

  Call(F_WINDOW_Set_Color, {Real(0x00FF80)});
  EXPECT_EQ(Call(F_WINDOW_Get_Color).val, 65408);
  Call(F_WINDOW_Set_Color, {Real(0xFFFFFF)});

  SValue rects = Call(F_WINDOW_Get_Visible_Rects, {Real(0), Real(0), Real(10), Real(10)});
  ASSERT_EQ(rects.kind & 0xFFFFFF, uint32_t(VALUE_ARRAY));
  EXPECT_EQ(rects.pRefArray->rowCount, 1);
  EXPECT_EQ(rects.pRefArray->rows[0].length, 0);
  SValue_Clear(rects);
}

TEST(DisplayFunctions, ScreenSavePartClipsToTheFramebuffer) {
  struct Case {
    int32_t x, y, w, h;
    bool kept;
    int32_t cx, cy, cw, ch;
  };
  // Each row is a requested rectangle, whether anything of it remains, and the clipped result. At
  // x -10 a width of 20 ends at 10, leaving x 0 and width 10; a width of 5 ends at -5, leaving
  // nothing. Column 640 is already outside.
  const Case cases[] = {
      {-10, 0, 20, 5, true, 0, 0, 10, 5},
      {-10, 0, 5, 5, false, 0, 0, 0, 0},
      {630, 470, 20, 20, true, 630, 470, 10, 10},
      {0, -3, 640, 4, true, 0, 0, 640, 1},
      {640, 0, 1, 1, false, 0, 0, 0, 0},
      {0, 0, 640, 480, true, 0, 0, 640, 480},
  };
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y, w = c.w, h = c.h;
    // The rectangle is clipped in place, so copies are passed and the row stays intact for the
    // failure messages.
    const bool kept = Display_ClipScreenRect(640, 480, &x, &y, &w, &h);
    EXPECT_EQ(kept, c.kept) << c.x << "," << c.y << " " << c.w << "x" << c.h;
    if (kept) {
      EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{c.cx, c.cy, c.cw, c.ch}))
          << c.x << "," << c.y << " " << c.w << "x" << c.h;
    }
  }
}

}  }  // namespace
