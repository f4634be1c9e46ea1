#include "rendering/rendering_services.h"

void GR_FreePlatformHandle() {}
void GR_Display_SetAll(int32_t a, int32_t b, int32_t c, int32_t d) {}
void InitD3DFunctions() {}
void InitShaderFunctions() {}
void InitVertexFormatFunctions() {}
void Window_SetCursor(int32_t cursor) {}
int32_t SHDR_Load(uint8_t* chunk, uint32_t size, uint8_t* file) { return 1; }
int32_t Shader_Find(const char* name) { return -1; }
int32_t Shader_Count() { return 0; }
const char* Shader_GetName(int32_t index) { return nullptr; }
