#include "rendering/rendering_hooks.h"

#include "library/buffer_files.h"
#include "rendering/surface_services.h"

void Rendering_RegisterHooks() {
  Buffer_SetSurfaceHooks({Surface_GetSize, Surface_ReadPixels, Surface_WritePixels});
}
