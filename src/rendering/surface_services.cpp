#include "rendering/surface_services.h"

bool Surface_Exists(int32_t) { return false; }
int32_t Surface_GetWidth(int32_t) { return -1; }
int32_t Surface_GetHeight(int32_t) { return -1; }
int32_t Surface_GetTexture(int32_t) { return -1; }
uint8_t* GR_ReadSurfacePixels(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void GR_UpdateTextureRegion(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {}
