#include "rendering/rendering_hooks.h"

void Rendering_RegisterHooks() {}
