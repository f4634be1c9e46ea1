// Gives the particle engine the running room: its size and speed, the
// particle-system elements of its layers, and its place in the room draw.
#pragma once

void ParticleRoom_RegisterHooks();
