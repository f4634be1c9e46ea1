// The display and window built-ins: this platform's fixed answers, the
// display reset, the frame timing, the window colour and caption, the vector
// anti-aliasing switches, and the read-backs screen_save, screen_save_part,
// draw_getpixel and draw_getpixel_ext.
#pragma once

#include <cstdint>

#include "foundation/builtins.h"

// The run state these built-ins switch, owned by the runner (registered at
// start-up; unset, the switches are kept here and nothing reads them).
struct SDisplayRunState {
  bool* drawEnabled = nullptr;
  int32_t* sleepMargin = nullptr;
};
void Display_SetRunState(const SDisplayRunState& state);

// The vector anti-aliasing switch and level (0..1, 1 at start).
extern bool Display_VectorAntialias;
extern float Display_VectorAntialiasLevel;

// screen_save_part's clipping: the rectangle moved inside width x height;
// false when nothing of it is left.
bool Display_ClipScreenRect(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w, int32_t* h);

VANTOR_BUILTIN(F_DISPLAY_Get_Width);
VANTOR_BUILTIN(F_DISPLAY_Get_Height);
VANTOR_BUILTIN(F_DISPLAY_Get_Colordepth);
VANTOR_BUILTIN(F_DISPLAY_Get_Frequency);
VANTOR_BUILTIN(F_DISPLAY_Get_Orientation);
VANTOR_BUILTIN(F_DISPLAY_Set_Size);
VANTOR_BUILTIN(F_DISPLAY_Test_All);
VANTOR_BUILTIN(F_DISPLAY_Reset);
VANTOR_BUILTIN(F_DISPLAY_Nothing);
VANTOR_BUILTIN(F_DISPLAY_Set_Timing_Method);
VANTOR_BUILTIN(F_DISPLAY_Get_Timing_Method);
VANTOR_BUILTIN(F_DISPLAY_Set_Sleep_Margin);
VANTOR_BUILTIN(F_DISPLAY_Get_Sleep_Margin);
VANTOR_BUILTIN(F_DRAW_Enable_Drawevent);
VANTOR_BUILTIN(F_DRAW_Enable_Swf_Aa);
VANTOR_BUILTIN(F_DRAW_Set_Swf_Aa_Level);
VANTOR_BUILTIN(F_DRAW_Get_Swf_Aa_Level);
VANTOR_BUILTIN(F_WINDOW_One);
VANTOR_BUILTIN(F_WINDOW_Set_Caption);
VANTOR_BUILTIN(F_WINDOW_Get_Caption);
VANTOR_BUILTIN(F_WINDOW_Set_Color);
VANTOR_BUILTIN(F_WINDOW_Get_Color);
VANTOR_BUILTIN(F_WINDOW_Get_Visible_Rects);
VANTOR_BUILTIN(F_WINDOW_Mouse_Get_X);
VANTOR_BUILTIN(F_WINDOW_Mouse_Get_Y);
VANTOR_BUILTIN(F_WINDOW_View_Mouse_Get_X);
VANTOR_BUILTIN(F_WINDOW_View_Mouse_Get_Y);
VANTOR_BUILTIN(F_WINDOW_Views_Mouse_Get_X);
VANTOR_BUILTIN(F_WINDOW_Views_Mouse_Get_Y);
VANTOR_BUILTIN(F_SCREEN_Save);
VANTOR_BUILTIN(F_SCREEN_Save_Part);
VANTOR_BUILTIN(F_DRAW_Getpixel);
VANTOR_BUILTIN(F_DRAW_Getpixel_Ext);
