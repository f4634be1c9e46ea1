#include "drawing/text_draw.h"

void Text_Draw(const char*, int32_t, int32_t, float, float) {}
