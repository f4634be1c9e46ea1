/*
 * Forwards vertex buffer queries to one replaceable hook; with none set, view stays untouched.
 */
#include "library/vertex_buffer_view.h"

namespace {
TVertexBufferViewHook Hook = nullptr;
}

void Buffer_SetVertexBufferHook(TVertexBufferViewHook hook) { Hook = hook; }

bool Buffer_ViewVertexBuffer(int32_t index, SVertexBufferView& view) { return Hook && Hook(index, view); }
