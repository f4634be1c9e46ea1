#include "drawing/drawing_hooks.h"

#include "drawing/drawing_variables.h"

void Drawing_RegisterHooks() {
  DrawingVariables_Bind();
}
