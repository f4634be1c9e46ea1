// Fixture templates: a shape and the material of one library fixture, kept
// by id (from 1, never reused) until deleted, bound to instances any number
// of times. Sizes are in metres.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <vector>

enum EPhysicsShape : int32_t { PHYSICS_SHAPE_NONE, PHYSICS_SHAPE_CIRCLE, PHYSICS_SHAPE_BOX, PHYSICS_SHAPE_EDGE,
                               PHYSICS_SHAPE_POLYGON, PHYSICS_SHAPE_CHAIN };

class CPhysicsFixture {
 public:
  explicit CPhysicsFixture(int32_t id) : m_id(id) {}

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // 1 when the point was taken; a concave or anti-clockwise polygon raises its error.
  int32_t AddPoint(float x, float y);
  // The library shape for a bind, or null with the reason reported (a
  // non-fatal error) when the shape is missing or the library would refuse it.
  std::unique_ptr<b2Shape> MakeShape(const char* objectName) const;
  // How many points the array holds room for (the chain's growth).
  size_t Capacity() const { return m_capacity; }
  size_t PointCount() const { return m_points.size(); }

  int32_t m_id;
  EPhysicsShape m_shape = PHYSICS_SHAPE_NONE;
  float m_radius = 0;
  b2Vec2 m_centre{0, 0};
  float m_halfWidth = 0, m_halfHeight = 0;
  bool m_loop = false;
  std::vector<b2Vec2> m_points;
  size_t m_capacity = 0;

  float m_linearDamping = 0, m_angularDamping = 0;
  bool m_awake = true;
  bool m_kinematic = false;
  float m_friction = 0.2f, m_restitution = 0, m_density = 0;
  bool m_sensor = false;
  int16_t m_group = 0;
};

CPhysicsFixture* PhysicsFixture_Create();
CPhysicsFixture* PhysicsFixture_Find(int32_t id);
int32_t PhysicsFixture_Delete(int32_t id);
void PhysicsFixture_DeleteAll();

// Whether a number may reach the library.
inline bool Physics_Finite(float v) { return v == v && v - v == 0; }
// A non-fatal runtime error with a printf-style message.
void Physics_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
