#include "rendering/rendering_hooks.h"

#include "foundation/console.h"
#include "foundation/resource_names.h"
#include "library/buffer_files.h"
#include "rendering/gr_d3d.h"
#include "rendering/rendering_services.h"
#include "rendering/rendering_variables.h"
#include "rendering/surface_services.h"

void Rendering_RegisterHooks() {
  RenderingVariables_Bind();
  Resource_Register(RESOURCE_SHADER, {Shader_Find, Shader_Count, Shader_GetName});
  Error_SetDisplayHook([] { GR_D3D_PrepareForMessage(0); });
  Buffer_SetSurfaceHooks({Surface_GetSize, Surface_ReadPixels, Surface_WritePixels});
}
