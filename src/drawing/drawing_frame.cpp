#include "drawing/drawing_frame.h"

void Particle_UpdateAll() {}
void Particle_ClearEffects() {}
void Particle_EndRoom() {}

int32_t Font_TexturePageSize = 1024;
