/*
 * Defines the global display, view and application-surface settings with the values they start
 * with.
 */
#include "rendering/rendering_frame.h"

int32_t Display_ResetPending = 0;
uint8_t Display_VSync = 1;
bool Display_SleepTiming = true;

int32_t Run_CurrentView = 0;
int32_t Run_ApplicationSurface = int32_t(0xFEEEDEADu);  // none
bool Run_ApplicationSurfaceEnabled = true;
bool Run_ApplicationSurfaceDrawEnabled = true;
