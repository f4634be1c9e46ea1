// Services of the rendering core that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"
#include "rendering/shaders.h"
#include "rendering/texture_table.h"
#include "rendering/vertex_buffers.h"
#include "rendering/vertex_format.h"

void Window_ResetPorts();
void InitCameraFunctions();
void GR_SetBackbufferSize(int32_t width, int32_t height);
void GR_FreePlatformHandle();
void GR_Display_SetAll(int32_t a, int32_t b, int32_t c, int32_t d);
void InitD3DFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
// The vertex_ built-ins, and the switch between their checked and release-mode writers.
void InitVertexFunctions();
void Vertex_SetReleaseMode(int32_t checks);
void Window_SetColour(uint32_t colour);
void Window_SetCursor(int32_t cursor);
void CameraManager_Clear();
