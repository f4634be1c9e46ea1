/*
 * Defines the shared font texture page size, starting at 1024.
 */
#include "drawing/drawing_frame.h"

int32_t Font_TexturePageSize = 1024;
