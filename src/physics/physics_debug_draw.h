// Debug drawing of the physics state in pixels through the rendering
// primitives: the library's own drawing of a whole world (its colours), and
// an instance's fixtures and joints outlined in the draw colour.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;
class CPhysicsObject;

class CPhysicsDebugDraw : public b2Draw {
 public:
  explicit CPhysicsDebugDraw(CPhysicsWorld* world) : m_pWorld(world) {}
  void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
  void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
  void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis, const b2Color& colour) override;
  void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
  void DrawTransform(const b2Transform& transform) override;
  void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;

  CPhysicsWorld* m_pWorld;
};

// The library's draw flags of the script's debug flags (4 -> 16, 8 -> 4,
// 64 -> 8; 16 and 32 draw nothing).
uint32_t PhysicsDebug_LibraryFlags(uint32_t flags);
// The world drawn with those flags; the flags are 0 again afterwards.
void PhysicsDebug_DrawWorld(CPhysicsWorld* world, uint32_t flags);
// An instance's fixtures and joints in the draw colour, metres times factor.
void PhysicsDebug_DrawObject(const CPhysicsObject* object, float factor);
