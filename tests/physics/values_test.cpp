// The numbers the physics folder lets reach the library: a fixture's mass
// and inertia, whose part about the centre of mass the library's float
// subtraction (I - mass x |centre|^2) must not lose, within the bounds.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "physics/physics_values.h"

namespace { namespace VANTOR_UNITY_ID {

// A square of the side at (x, y) from the body's origin.
b2PolygonShape Square(float x, float y, float side) {
  b2PolygonShape shape;
  shape.SetAsBox(side / 2, side / 2, b2Vec2(x, y), 0);
  return shape;
}

TEST(PhysicsBounds, AFixturesMassAndInertiaFitTheFloats) {
  const struct {
    const char* name;
    b2PolygonShape shape;
    float density;
    bool fits;
  } kCases[] = {
      {"square on its origin", Square(0, 0, 1.6f), 1, true},
      {"no density", Square(0, 0, 1.6f), 0, true},
      // 0.1 m at 20 m: the library holds its centred inertia with room...
      {"small square at 20 m", Square(20, 20, 0.1f), 1, true},
      // ...at 100 m it loses it (its check fails).
      {"small square at 100 m", Square(100, 100, 0.1f), 1, false},
      {"huge density", Square(0, 0, 1.6f), 1e30f, false},
      {"tiny density", Square(0, 0, 1.6f), 1e-30f, false},
      {"heavy square", Square(0, 0, 1e6f), 1e6f, false},  // 1e18 kg
  };
  for (const auto& c : kCases) EXPECT_EQ(Physics_MassFits(c.shape, c.density), c.fits) << c.name;
  b2CircleShape circle;
  circle.m_radius = 1e19f;  // its area overflows
  EXPECT_FALSE(Physics_MassFits(circle, 1));
}

TEST(PhysicsBounds, LengthsAndValuesWithinTheirBounds) {
  EXPECT_TRUE(Physics_LengthFits(-1e6f));
  EXPECT_FALSE(Physics_LengthFits(2e6f));
  EXPECT_FALSE(Physics_LengthFits(b2_maxFloat * 2));
  EXPECT_TRUE(Physics_ValueFits(1e12f));
  EXPECT_FALSE(Physics_ValueFits(-1e13f));
  EXPECT_FALSE(Physics_ValueFits(0.0f / 0.0f));
}

}  }  // namespace
