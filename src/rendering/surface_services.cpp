/*
 * Answers surface calls as if no surface existed: lookups fail, sizes and textures are -1, pixel
 * reads give null and uploads do nothing.
 */
#include "rendering/surface_services.h"

bool Surface_Exists(int32_t) { return false; }
int32_t Surface_GetWidth(int32_t) { return -1; }
int32_t Surface_GetHeight(int32_t) { return -1; }
int32_t Surface_GetTexture(int32_t) { return -1; }
uint8_t* GR_ReadSurfacePixels(int32_t, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
void GR_UpdateTextureRegion(const uint8_t*, int32_t, int32_t, int32_t, int32_t, int32_t) {}

// When the surface is not found, width and height stay untouched, so callers must test the result
// before using them.
bool Surface_GetSize(int32_t id, int32_t* width, int32_t* height) {
  if (!Surface_Exists(id)) return false;
  *width = Surface_GetWidth(id);
  *height = Surface_GetHeight(id);
  return true;
}

uint8_t* Surface_ReadPixels(int32_t id, int32_t width, int32_t height) {
  return GR_ReadSurfacePixels(Surface_GetTexture(id), 0, 0, width, height);
}

void Surface_WritePixels(int32_t id, const uint8_t* pixels, int32_t width, int32_t height) {
  GR_UpdateTextureRegion(pixels, Surface_GetTexture(id), 0, 0, width, height);
}
