/*
 * Implements the display, window, screen-capture and pixel-reading built-ins. Most handlers read
 * their arguments, call the platform or graphics layer once and put the answer in result; several
 * give fixed answers instead. The draw switch and sleep margin live wherever Display_SetRunState
 * points, or in local fallbacks while those pointers are null. Both screenshot calls end in
 * SaveScreen, and both pixel reads go through PixelAtRoom.
 */
#include "drawing/display_functions.h"

#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "platform/gl_view.h"
#include "platform/io_input.h"
#include "platform/io_state.h"
#include "rendering/graphics_device.h"
#include "rendering/pixel_readback.h"
#include "rendering/png_writer.h"
#include "rendering/rendering_frame.h"
#include "rendering/window_mapping.h"

bool Display_VectorAntialias = false;
float Display_VectorAntialiasLevel = 1.0f;

namespace {

SDisplayRunState RunState;
bool OwnDrawEnabled = true;
int32_t OwnSleepMargin = 10;

// Returning a reference lets one accessor serve both reading and writing. A value stored in the
// fallback is not carried over when a pointer is registered later.
bool& DrawEnabled() { return RunState.drawEnabled ? *RunState.drawEnabled : OwnDrawEnabled; }
int32_t& SleepMargin() { return RunState.sleepMargin ? *RunState.sleepMargin : OwnSleepMargin; }

// Reads the window's pixels of the rectangle, makes them opaque and writes them.
void SaveScreen(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The loop and the PNG writer use readW and readH, which the read may change, so they follow the
  // buffer's real size and not the size asked for.
  int32_t readW = w, readH = h;
  uint8_t* pixels = GR_ReadScreenPixels(w, h, x, y, &readW, &readH);
  if (!pixels) return;
  // The 64-bit product keeps a large capture from overflowing the count. Pixels are four bytes
  // with alpha last, hence the + 3.
  for (int64_t i = 0; i < int64_t(readW) * readH; ++i) pixels[i * 4 + 3] = 255;
  write_png_file(name, pixels, readW, readH);
  // The buffer belongs to this function once the read returns, so it is freed after the file is
  // written.
  MemoryManager::Free(pixels);
}

uint32_t PixelAtRoom(SValue* args) {
  int32_t wx = 0, wy = 0;
  Window_FromRoom(Run_CurrentView, &wx, &wy, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
  return GR_GetScreenPixel(wx, wy);
}

}  // namespace

void Display_SetRunState(const SDisplayRunState& state) { RunState = state; }

bool Display_ClipScreenRect(int32_t width, int32_t height, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
  // The size must shrink before the origin is zeroed, as it needs the old origin: x = -10, w = 50
  // becomes w = 40, x = 0.
  if (*x < 0) *w += *x, *x = 0;
  if (*y < 0) *h += *y, *y = 0;
  // The sum is taken in 64 bits so a huge x + w cannot wrap. A rectangle wholly to the right ends
  // up negative: width 640, x 700, w 50 gives w = -60, and the final test returns false.
  if (int64_t(*x) + *w > width) *w = width - *x;
  if (int64_t(*y) + *h > height) *h = height - *y;
  return *w >= 1 && *h >= 1;
}

VANTOR_BUILTIN(F_DISPLAY_Get_Width) { SValue_SetReal(result, GR_Display_GetWidth()); }
VANTOR_BUILTIN(F_DISPLAY_Get_Height) { SValue_SetReal(result, GR_Display_GetHeight()); }
VANTOR_BUILTIN(F_DISPLAY_Get_Colordepth) { SValue_SetReal(result, 32); }
VANTOR_BUILTIN(F_DISPLAY_Get_Frequency) { SValue_SetReal(result, 60); }
VANTOR_BUILTIN(F_DISPLAY_Get_Orientation) { SValue_SetReal(result, CurrentDisplayOrientation()); }
VANTOR_BUILTIN(F_DISPLAY_Set_Size) {
  SValue_SetReal(result, 1);
  GR_D3D_ResetDisplay();
}
VANTOR_BUILTIN(F_DISPLAY_Test_All) { SValue_SetReal(result, 1); }
// Only raises the pending flag; the reset itself does not happen inside this call.
VANTOR_BUILTIN(F_DISPLAY_Reset) {
  // Registered with one argument: the vsync flag is read only when passed.
  if (argc > 1) GR_Display_SetVsync(Arg_GetBool(args, 1));
  Display_ResetPending = 1;
}
VANTOR_BUILTIN(F_DISPLAY_Nothing) { SValue_SetReal(result, 0); }
VANTOR_BUILTIN(F_DISPLAY_Set_Timing_Method) {
  // Values other than 0 and 1 leave the current method as it is.
  const int32_t method = Arg_GetInt32(args, 0);
  if (method == 0) Display_SleepTiming = true;
  else if (method == 1) Display_SleepTiming = false;
}
// Numbered as display_set_timing_method takes it: 0 the sleeping wait.
VANTOR_BUILTIN(F_DISPLAY_Get_Timing_Method) { SValue_SetReal(result, Display_SleepTiming ? 0 : 1); }
VANTOR_BUILTIN(F_DISPLAY_Set_Sleep_Margin) { SleepMargin() = Arg_GetInt32(args, 0); }
// Read back as unsigned, so a stored -1 comes out as 4294967295.
VANTOR_BUILTIN(F_DISPLAY_Get_Sleep_Margin) { SValue_SetReal(result, double(uint32_t(SleepMargin()))); }
VANTOR_BUILTIN(F_DRAW_Enable_Drawevent) { DrawEnabled() = Arg_GetBool(args, 0); }
VANTOR_BUILTIN(F_DRAW_Enable_Swf_Aa) { Display_VectorAntialias = Arg_GetBool(args, 0); }
VANTOR_BUILTIN(F_DRAW_Set_Swf_Aa_Level) {
  const float level = Arg_GetFloat(args, 0);
  Display_VectorAntialiasLevel = level < 0 ? 0.0f : (level > 1 ? 1.0f : level);
}
VANTOR_BUILTIN(F_DRAW_Get_Swf_Aa_Level) { SValue_SetReal(result, Display_VectorAntialiasLevel); }

VANTOR_BUILTIN(F_WINDOW_One) { SValue_SetReal(result, 1); }
VANTOR_BUILTIN(F_WINDOW_Set_Caption) { Window_SetCaption(Arg_GetString(args, 0)); }
VANTOR_BUILTIN(F_WINDOW_Get_Caption) {
  const char* caption = Window_GetCaption();
  SValue_SetString(result, caption ? caption : "");
}
VANTOR_BUILTIN(F_WINDOW_Set_Color) { Window_SetColour(Arg_GetUInt32(args, 0)); }
VANTOR_BUILTIN(F_WINDOW_Get_Color) { SValue_SetReal(result, Window_GetColour()); }
VANTOR_BUILTIN(F_WINDOW_Get_Visible_Rects) {
  // One empty row: the platform reports no rectangles.
  SValue_SetReal(result, 0);
  SRefArray* array = SRefArray_Create(&result);
  result.pRefArray = array;
  result.kind = VALUE_ARRAY;
  array->rowCount = 1;
  array->rows = static_cast<SRefArrayRow*>(MemoryManager::Alloc(sizeof(SRefArrayRow), __FILE__, __LINE__, true));
}
VANTOR_BUILTIN(F_WINDOW_Mouse_Get_X) { SValue_SetReal(result, Device_GetRawMouseX(0)); }
VANTOR_BUILTIN(F_WINDOW_Mouse_Get_Y) { SValue_SetReal(result, Device_GetRawMouseY(0)); }
VANTOR_BUILTIN(F_WINDOW_View_Mouse_Get_X) {
  int32_t x = 0, y = 0;
  Window_ToRoom(Arg_GetInt32(args, 0), Device_GetRawMouseX(0), Device_GetRawMouseY(0), &x, &y);
  SValue_SetReal(result, x);
}
VANTOR_BUILTIN(F_WINDOW_View_Mouse_Get_Y) {
  int32_t x = 0, y = 0;
  Window_ToRoom(Arg_GetInt32(args, 0), Device_GetRawMouseX(0), Device_GetRawMouseY(0), &x, &y);
  SValue_SetReal(result, y);
}
VANTOR_BUILTIN(F_WINDOW_Views_Mouse_Get_X) { SValue_SetReal(result, Window_ViewsMouseGetX(0)); }
VANTOR_BUILTIN(F_WINDOW_Views_Mouse_Get_Y) { SValue_SetReal(result, Window_ViewsMouseGetY(0)); }

VANTOR_BUILTIN(F_SCREEN_Save) {
  SaveScreen(Arg_GetString(args, 0), 0, 0, Window_GetFramebufferWidth(), Window_GetFramebufferHeight());
}
VANTOR_BUILTIN(F_SCREEN_Save_Part) {
  int32_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2), w = Arg_GetInt32(args, 3), h = Arg_GetInt32(args, 4);
  // When clipping leaves nothing, no file is written.
  if (!Display_ClipScreenRect(Window_GetFramebufferWidth(), Window_GetFramebufferHeight(), &x, &y, &w, &h)) return;
  SaveScreen(Arg_GetString(args, 0), x, y, w, h);
}
// Drops the top byte, so 0xFF336699 is returned as 0x336699; the Ext form keeps all 32 bits as a
// positive number.
VANTOR_BUILTIN(F_DRAW_Getpixel) { SValue_SetReal(result, PixelAtRoom(args) & 0xFFFFFFu); }
VANTOR_BUILTIN(F_DRAW_Getpixel_Ext) { SValue_SetReal(result, double(PixelAtRoom(args))); }
