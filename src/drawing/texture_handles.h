// Texture values as sprites, backgrounds and scripts hold them: -1 (none), a
// texture id (a slot of the rendering core's texture table) or the handle of
// a texture-page entry. Handles are looked up among the entries registered
// here, so an unknown number is never taken for an entry's address.
#pragma once

#include <cstdint>

// Registers / forgets a texture-page entry handle and the texture id it names.
void TexturePage_RegisterEntry(const void* entry, int32_t textureId);
void TexturePage_UnregisterEntry(const void* entry);
void TexturePage_ClearEntries();

// The texture-table slot a texture value names, or -1 when it names none:
// -1 itself, an id outside the table or of an empty slot, or a number that
// is neither an id nor a registered entry handle.
int32_t Texture_ResolveSlot(int64_t value);
