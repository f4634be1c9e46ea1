/*
 * Defines three services with empty bodies: calling them has no effect.
 */
#include "rendering/rendering_services.h"

void GR_FreePlatformHandle() {}
void GR_Display_SetAll(int32_t a, int32_t b, int32_t c, int32_t d) {}
void Window_SetCursor(int32_t cursor) {}
