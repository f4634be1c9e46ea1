#include "rendering/rendering_hooks.h"

#include "rendering/rendering_variables.h"

void Rendering_RegisterHooks() {
  RenderingVariables_Bind();
}
