#include "physics/physics_values.h"

#include <cmath>

namespace {
// The centred inertia must stay this share of the inertia about the origin:
// the library's float subtraction loses about 1e-7 of it, and the sign must hold.
constexpr double kCentredShare = 1e-6;
// The least centred inertia whose inverse the library's floats hold with room.
constexpr double kMinCentred = 1e-24;
}  // namespace

bool Physics_MassDataFits(float mass, b2Vec2 centre, float inertia) {
  if (!std::isfinite(mass) || !std::isfinite(inertia) || !std::isfinite(centre.x) || !std::isfinite(centre.y))
    return false;
  // No mass at all (a chain or an edge, or an area too small for the floats).
  if (mass == 0 && inertia == 0) return true;
  if (mass < PHYSICS_MIN_MASS || mass > PHYSICS_MAX_MASS || inertia > PHYSICS_MAX_INERTIA) return false;
  const double centred =
      double(inertia) - double(mass) * (double(centre.x) * double(centre.x) + double(centre.y) * double(centre.y));
  return centred >= kCentredShare * double(inertia) && centred >= kMinCentred;
}

bool Physics_MassFits(const b2Shape& shape, float density) {
  if (density == 0) return true;
  b2MassData data;
  shape.ComputeMass(&data, density);
  return Physics_MassDataFits(data.mass, data.center, data.I);
}
