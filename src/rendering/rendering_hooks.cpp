/*
 * Connects rendering to other layers by handing them function pointers and small lambdas, so that
 * resource lookup, host prompts, error display and buffer code can call into it.
 */
#include "rendering/rendering_hooks.h"

#include "foundation/console.h"
#include "foundation/resource_names.h"
#include "library/buffer_files.h"
#include "library/vertex_buffer_view.h"
#include "rendering/dialog_prompt.h"
#include "rendering/gr_d3d.h"
#include "rendering/rendering_services.h"
#include "rendering/rendering_variables.h"
#include "rendering/surface_services.h"
#include "rendering/vertex_buffers.h"
#include "rendering/vertex_format.h"

void Rendering_RegisterHooks() {
  RenderingVariables_Bind();
  Resource_Register(RESOURCE_SHADER, {Shader_Find, Shader_Count, Shader_GetName});
  Host_SetPromptDrawer(DialogPrompt_Draw);
  Error_SetDisplayHook([] { GR_D3D_PrepareForMessage(0); });
  Buffer_SetSurfaceHooks({Surface_GetSize, Surface_ReadPixels, Surface_WritePixels});
  Buffer_SetVertexBufferHook([](int32_t index, SVertexBufferView& view) {
    const SVertexBuffer* vb = VertexBuffer_Get(index);
    // Returning false leaves the caller's view unwritten.
    if (!vb) return false;
    const SVertexFormat* format = VertexFormat_Find(vb->contentsFormat);
    // An unknown format gives a byte size of -1. The data pointer refers to the vertex buffer's
    // own storage, so it holds only until that storage is reallocated or freed.
    view = {vb->frozen, vb->vertexCount, vb->contentsFormat, format ? format->byteSize : -1, vb->data.data(),
            vb->length};
    return true;
  });
}
