#include "drawing/drawing_hooks.h"

void Drawing_RegisterHooks() {}
