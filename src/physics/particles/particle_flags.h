// The bits of particle flags and particle-group flags that our particle
// system acts on. Scripts pass flag words through unchanged, so a game made
// with other values gets other behaviours. A particle whose flags are 0 is
// plain water.
#pragma once

#include <cstdint>

// Particle flags.
constexpr uint32_t PARTICLE_WATER = 0;
// Marked for removal: the particle goes at the start of the next step.
constexpr uint32_t PARTICLE_ZOMBIE = 1u << 1;
// Never moves; other particles press against it.
constexpr uint32_t PARTICLE_WALL = 1u << 2;
// Takes on its neighbours' velocities (thick liquid).
constexpr uint32_t PARTICLE_VISCOUS = 1u << 5;

// Group flags: the particles of a rigid group move as one body.
constexpr uint32_t PARTICLE_GROUP_RIGID = 1u << 1;
