/*
 * Gives the particle start-up and shutdown services bodies that do nothing.
 */
#include "drawing/drawing_services.h"

void Particle_Init() {}
void Particle_Free() {}
void Particle_CreateShapeTextures() {}
void Particle_BindShapes() {}
void InitParticleFunctions() {}
