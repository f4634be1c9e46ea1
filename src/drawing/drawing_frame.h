// Particle services the step and the room life cycle call (drawing/particle_draw.cpp).
#pragma once

#include <cstdint>

void Particle_UpdateAll();
// Clears the two effect particle systems.
void Particle_ClearEffects();
// Ends the particle systems of the room being left.
void Particle_EndRoom();
// Gives the particle systems their elements in the room being started.
void Particle_StartRoom();

// Size of the texture pages fonts are packed into (`font_texture_page_size`).
extern int32_t Font_TexturePageSize;
