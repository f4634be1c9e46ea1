/*
 * Turns a texture value into a slot of the texture table, first replacing a page handle by its
 * entry's texture id and then checking that id.
 */
#include "drawing/texture_handles.h"

#include <cstring>

#include "rendering/rendering_services.h"
#include "rendering/texture_page_handles.h"

int32_t Texture_ResolveSlot(int64_t value) {
  int64_t id = value;
  if (TexturePageHandle_InRange(value)) {
    const uint8_t* entry = TexturePageHandle_Entry(value);
    if (!entry) return -1;
    int16_t texture;
    // Copied bytewise, so the entry needs no particular alignment.
    std::memcpy(&texture, entry + 20, 2);
    id = texture;
  }
  if (id < 0 || id >= Texture_Count() || !Texture_SlotUsed(int32_t(id))) return -1;
  return int32_t(id);
}
