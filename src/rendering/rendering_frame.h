// Display state the frame tick reads (least bodies until the rendering core lands).
#pragma once

#include <cstdint>

#include "rendering/graphics_device.h"

// Set by display_reset: the next tick resets the display.
extern int32_t Display_ResetPending;
// The vsync flag of display_reset: the display link's default frame interval.
extern uint8_t Display_VSync;
// display_set_timing_method: true (method 0) waits, false (method 1) lets the
// display link pace the frames.
extern bool Display_SleepTiming;

// The view being drawn (`view_current`) and the application surface.
extern int32_t Run_CurrentView;
extern int32_t Run_ApplicationSurface;
// The application surface's use flag (application_surface_enable; on at
// start) and whether the room draw shows it in the window by itself
// (application_surface_draw_enable; on at start).
extern bool Run_ApplicationSurfaceEnabled;
extern bool Run_ApplicationSurfaceDrawEnabled;
