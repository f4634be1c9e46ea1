// Services of the rendering core that the runner calls (least bodies until it lands).
#pragma once

#include <cstdint>

#include "rendering/batch.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"
#include "rendering/texture_table.h"
#include "rendering/vertex_format.h"

void Window_ResetPorts();
void InitCameraFunctions();
void GR_SetBackbufferSize(int32_t width, int32_t height);
void GR_FreePlatformHandle();
void GR_Display_SetAll(int32_t a, int32_t b, int32_t c, int32_t d);
void InitD3DFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void Window_SetColour(uint32_t colour);
void Window_SetCursor(int32_t cursor);
int32_t SHDR_Load(uint8_t* chunk, uint32_t size, uint8_t* file);
void CameraManager_Clear();
// Lookup by exact name for identifier resolution: -1 while no shaders load.
int32_t Shader_Find(const char* name);
// The shader table (empty until shaders are loaded).
int32_t Shader_Count();
const char* Shader_GetName(int32_t index);
