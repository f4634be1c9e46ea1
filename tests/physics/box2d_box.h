// A box body of one fixture for the broad phase's tests on the library
// stepped directly: dynamic ones weigh 1 a unit of area.
#pragma once

#include <box2d/box2d.h>

inline b2Body* Box(b2World& world, b2BodyType type, b2Vec2 at, float half, bool sensor = false, uint16 mask = 0xFFFF) {
  b2BodyDef def;
  def.type = type;
  def.position = at;
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(half, half);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = type == b2_dynamicBody ? 1.0f : 0.0f;
  fixture.isSensor = sensor;
  fixture.filter.maskBits = mask;
  body->CreateFixture(&fixture);
  return body;
}
