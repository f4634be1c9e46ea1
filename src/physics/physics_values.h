// Which numbers a script may hand to the library. Its floats must hold the
// products it makes of them (mass from density and area, inertia from mass
// and the square of a distance, momentum, torque arms), and a failed check
// inside it ends the process. Lengths are in metres, after the world's scale.
#pragma once

#include <box2d/box2d.h>

// Positions, sizes, shape points, anchors and joint lengths.
constexpr float PHYSICS_MAX_LENGTH = 1e6f;
// The least liquid-particle radius. Neighbours are found on a grid of cells
// one diameter wide numbered in 31 bits each way: positions within
// PHYSICS_MAX_LENGTH then keep their own cells (5e8 of them to either side).
constexpr float PHYSICS_MIN_PARTICLE_RADIUS = 1e-3f;
// Every other number: velocities, forces, impulses, torques, gravity,
// densities, friction, restitution, damping, angles, motor speeds and maxima,
// joint ratios.
constexpr float PHYSICS_MAX_VALUE = 1e12f;
// Spring frequencies (the stiffness is the mass times the frequency squared).
constexpr float PHYSICS_MAX_FREQUENCY = 1e6f;
// A fixture's or a body's mass and rotational inertia, when not 0.
constexpr float PHYSICS_MIN_MASS = 1e-12f;
constexpr float PHYSICS_MAX_MASS = 1e15f;
constexpr float PHYSICS_MAX_INERTIA = 1e24f;

inline bool Physics_LengthFits(float v) { return v == v && v >= -PHYSICS_MAX_LENGTH && v <= PHYSICS_MAX_LENGTH; }
inline bool Physics_ValueFits(float v) { return v == v && v >= -PHYSICS_MAX_VALUE && v <= PHYSICS_MAX_VALUE; }

// Whether mass data (about the body's origin) keeps a body's mass and inertia
// within the floats, its inertia about its centre of mass clear of the
// rounding of the library's subtraction (I - mass x |centre|^2), which must
// stay above 0. A fixture that passes keeps every set of such fixtures on a
// body passing: the centred inertias add up, and the spread between their
// centres only adds to them.
bool Physics_MassDataFits(float mass, b2Vec2 centre, float inertia);
// The same for a fixture of the shape at the density (0: no mass, passes).
bool Physics_MassFits(const b2Shape& shape, float density);
