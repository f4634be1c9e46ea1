// Particle services the step and the room life cycle call (least bodies until drawing lands).
#pragma once

#include <cstdint>

void Particle_UpdateAll();
// Clears the two effect particle systems.
void Particle_ClearEffects();
// Ends the particle systems of the room being left.
void Particle_EndRoom();

// Size of the texture pages fonts are packed into (`font_texture_page_size`).
extern int32_t Font_TexturePageSize;
