// Texture values as sprites, backgrounds and scripts hold them: -1 (none), a
// texture id (a slot of the rendering core's texture table) or the handle of
// a live texture-page entry (rendering/texture_page_handles.h). A number that
// is neither is never taken for an entry's address.
#pragma once

#include <cstdint>

// The texture-table slot a texture value names, or -1 when it names none:
// -1 itself, an id outside the table or of an empty slot, a handle of no
// live entry, or any other number.
int32_t Texture_ResolveSlot(int64_t value);
