/*
 * Turns physics shapes, given in metres, into pixel calls on the GR primitives, along two separate
 * paths. For a whole world, PhysicsDebug_DrawWorld sets the library's flags and Box2D calls back
 * into the CPhysicsDebugDraw methods, which set their own colour and divide by the world's
 * m_scale. For one object, PhysicsDebug_DrawObject walks the body's fixtures and joints itself,
 * multiplies by a factor and draws in the current colour. The callbacks change that colour and do
 * not put it back.
 */
#include "physics/physics_debug_draw.h"

#include <cmath>

#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "rendering/graphics_device.h"
#include "rendering/primitives.h"

namespace {

// The library's colours are three fractions below 1.
void SetColour(const b2Color& c) {
  // A fraction of 0.5 gives 128; 1.0 would give 256, which the mask turns into 0, hence the need
  // to stay below 1.
  GR_SetColour(GR_MakeColour(int32_t(c.r * 256) & 0xFF, int32_t(c.g * 256) & 0xFF, int32_t(c.b * 256) & 0xFF));
}

}  // namespace

void CPhysicsDebugDraw::DrawPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  // Metres per pixel, so lengths are divided by it: at 0.1 a point at 3 m lands on pixel 30.
  const float s = m_pWorld->m_scale;
  for (int32 i = 0; i < count; ++i) {
    const b2Vec2& a = v[i];
    const b2Vec2& b = v[(i + 1) % count];
    GR_DrawLine(a.x / s, a.y / s, b.x / s, b.y / s);
  }
}

void CPhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& colour) {
  SetColour(colour);
  const float s = m_pWorld->m_scale;
  // A fan from the first corner, which fills the outline only if it is convex: four corners give
  // triangles 0 1 2 and 0 2 3, and fewer than three give none.
  for (int32 i = 1; i + 1 < count; ++i)
    GR_DrawTriangle(false, v[0].x / s, v[0].y / s, v[i].x / s, v[i].y / s, v[i + 1].x / s, v[i + 1].y / s);
}

void CPhysicsDebugDraw::DrawCircle(const b2Vec2& c, float radius, const b2Color& colour) {
  SetColour(colour);
  const float s = m_pWorld->m_scale;
  GR_DrawEllipse(true, (c.x - radius) / s, (c.y - radius) / s, (c.x + radius) / s, (c.y + radius) / s);
}

// The axis goes undrawn, so a body's turn does not show on its disc.
void CPhysicsDebugDraw::DrawSolidCircle(const b2Vec2& c, float radius, const b2Vec2&, const b2Color& colour) {
  SetColour(colour);
  const float s = m_pWorld->m_scale;
  GR_DrawEllipse(false, (c.x - radius) / s, (c.y - radius) / s, (c.x + radius) / s, (c.y + radius) / s);
}

void CPhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
  SetColour(colour);
  const float s = m_pWorld->m_scale;
  GR_DrawLine(p1.x / s, p1.y / s, p2.x / s, p2.y / s);
}

void CPhysicsDebugDraw::DrawTransform(const b2Transform& xf) {
  const float s = m_pWorld->m_scale;
  constexpr float kAxis = 0.4f;
  const b2Vec2 p = xf.p;
  GR_SetColour(255);
  b2Vec2 end = p + kAxis * xf.q.GetXAxis();
  GR_DrawLine(p.x / s, p.y / s, end.x / s, end.y / s);
  GR_SetColour(0xFF0000);
  end = p + kAxis * xf.q.GetYAxis();
  GR_DrawLine(p.x / s, p.y / s, end.x / s, end.y / s);
}

// A square of size pixels about the point.
void CPhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& colour) {
  SetColour(colour);
  const float s = m_pWorld->m_scale;
  const float h = size * 0.5f;
  // The size is in pixels already and is not scaled. At pixel 10 with size 4 the corners are 8 and
  // 11, four pixels with both ends counted.
  GR_DrawRectangle(false, p.x / s - h, p.y / s - h, p.x / s + h - 1, p.y / s + h - 1);
}

uint32_t PhysicsDebug_LibraryFlags(uint32_t flags) {
  uint32_t library = 0;
  if (flags & 1) library |= b2Draw::e_shapeBit;
  if (flags & 2) library |= b2Draw::e_jointBit;
  if (flags & 4) library |= b2Draw::e_centerOfMassBit;
  if (flags & 8) library |= b2Draw::e_aabbBit;
  if (flags & 64) library |= b2Draw::e_pairBit;
  return library;
}

void PhysicsDebug_DrawWorld(CPhysicsWorld* world, uint32_t flags) {
  CPhysicsDebugDraw& draw = world->DebugDraw();
  draw.SetFlags(PhysicsDebug_LibraryFlags(flags));
  world->m_world.DebugDraw();
  draw.SetFlags(0);
}

void PhysicsDebug_DrawObject(const CPhysicsObject* object, float factor) {
  const b2Body* body = object ? object->m_pBody : nullptr;
  if (!body) return;
  const b2Transform& xf = body->GetTransform();
  for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
    const b2Shape* shape = f->GetShape();
    if (shape->GetType() == b2Shape::e_polygon) {
      const auto* polygon = static_cast<const b2PolygonShape*>(shape);
      const int32 n = polygon->m_count;
      for (int32 i = 0; i < n; ++i) {
        const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
        const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % n]);
        GR_DrawLine(a.x * factor, a.y * factor, b.x * factor, b.y * factor);
      }
    } else if (shape->GetType() == b2Shape::e_circle) {
      const float r = shape->m_radius;
      GR_DrawEllipse(true, (xf.p.x - r) * factor, (xf.p.y - r) * factor, (xf.p.x + r) * factor,
                     (xf.p.y + r) * factor);
    }
  }
  for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
    b2Joint* joint = edge->joint;
    const CPhysicsJoint* record = PhysicsJoint_FindByJoint(joint);
    // A joint with a record is drawn by the record's kind, whatever type the library gives; the
    // library's type serves only joints without one.
    const int32_t kind = record ? record->m_kind : joint->GetType();
    const b2Vec2 a = factor * joint->GetAnchorA();
    const b2Vec2 b = factor * joint->GetAnchorB();
    switch (kind) {
      case e_revoluteJoint:
        GR_DrawLine(a.x - 2, a.y - 2, a.x + 2, a.y + 2);
        GR_DrawLine(a.x - 2, a.y + 2, a.x + 2, a.y - 2);
        break;
      case e_prismaticJoint:
        GR_DrawLine(a.x, a.y, xf.p.x * factor, xf.p.y * factor);
        break;
      case e_distanceJoint:
        GR_DrawLine(a.x, a.y, b.x, b.y);
        break;
      case e_pulleyJoint: {
        // The cast is unchecked: the pulley kind, even when it comes from a record, has to mean a
        // real b2PulleyJoint.
        auto* pulley = static_cast<b2PulleyJoint*>(joint);
        const b2Vec2 ga = factor * pulley->GetGroundAnchorA();
        const b2Vec2 gb = factor * pulley->GetGroundAnchorB();
        // Each body draws the rope on its own side, so the whole pulley shows only once both
        // objects are drawn.
        if (joint->GetBodyA() == body) GR_DrawLine(a.x, a.y, ga.x, ga.y);
        else GR_DrawLine(b.x, b.y, gb.x, gb.y);
        GR_DrawLine(ga.x, ga.y, gb.x, gb.y);
        break;
      }
      default:
        break;
    }
  }
}
