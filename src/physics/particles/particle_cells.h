// Cells of a square grid for the particle step: a coordinate saturated into
// 31 bits (so that a neighbour never leaves 32), and a key that sorts cells
// row by row (y, then x).
#pragma once

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

inline bool Particle_Finite(b2Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

// The cell coordinate of v in cells of the size, biased to be unsigned: 1 .. 2^31
// (NaN in the cell of 0).
inline uint64_t Particle_CellCoordinate(double v, double size) {
  const double c = std::floor(v / size);
  const double bounded = std::isnan(c) ? 0.0 : std::clamp(c, -1073741824.0, 1073741823.0);
  return uint64_t(int64_t(bounded) + 1073741825);
}

inline uint64_t Particle_CellKey(uint64_t cx, uint64_t cy) { return (cy << 32) | cx; }
