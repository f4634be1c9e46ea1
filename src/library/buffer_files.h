// Buffer files in the save area, and the surfaces buffers copy pixels with.
#pragma once

#include <cstdint>

// The surfaces of buffer_get_surface and buffer_set_surface; the rendering
// registers them. Unset, no id names a surface.
struct SBufferSurfaceHooks {
  // The size in pixels of the surface an id names; false when it names none.
  bool (*size)(int32_t surface, int32_t* width, int32_t* height);
  // A new memory-manager block of width x height x 4 RGBA bytes read from the
  // surface (the caller frees it); null when it cannot be read.
  uint8_t* (*read)(int32_t surface, int32_t width, int32_t height);
  // Writes width x height x 4 RGBA bytes into the surface.
  void (*write)(int32_t surface, const uint8_t* pixels, int32_t width, int32_t height);
};
void Buffer_SetSurfaceHooks(const SBufferSurfaceHooks& hooks);
// True when the id names a surface.
bool Buffer_SurfaceExists(int32_t surface);
