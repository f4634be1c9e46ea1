// Handles of texture-page entries. Texture values that scripts give and
// receive are a texture id, -1, or the handle of a live page entry, never an
// address: entries of the game file and those owned by run-time sprites,
// backgrounds, fonts and surfaces are registered here, and a value is looked
// up among them, so a number that names no live entry is refused. Handles
// start at kTexturePageHandleBase, above every texture id and every other
// threshold that texture arguments are compared with; they are not reused, so
// the handle of a freed owner stays refused. Main thread only.
#pragma once

#include <cstdint>

constexpr int64_t kTexturePageHandleBase = 0x40000000;

// The owner of the game file's entries (the TPAG chunk).
extern const void* const kTexturePageFileOwner;

// Registers a live entry (its 22 bytes) for an owner and answers its handle;
// an entry already registered keeps its handle.
int64_t TexturePageHandle_Register(uint8_t* entry, const void* owner);
// Forgets every entry of the owner (when the owner is freed).
void TexturePageHandle_ReleaseOwner(const void* owner);
// Forgets every entry (the game is unloaded).
void TexturePageHandle_Clear();

// Whether the value lies in the handle range (live or not).
inline bool TexturePageHandle_InRange(int64_t value) { return value >= kTexturePageHandleBase; }
// The entry of a live handle, or null for any other value.
uint8_t* TexturePageHandle_Entry(int64_t value);
// The handle of a registered entry, or -1.
int64_t TexturePageHandle_Find(const uint8_t* entry);
// Live handles.
int32_t TexturePageHandle_Count();
