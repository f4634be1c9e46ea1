/*
 * Turns script numbers into library joint definitions and returns the new record's id, or -1 when
 * a check refuses. A creator with positions scales them to metres, runs the checks, wakes both
 * bodies, fills the definition and only then has the joint and its record made. The checks come
 * first, so a refused call has changed neither body nor world. Most kinds finish in Made, which
 * also sets the spring; rope and gear make their records directly. The world and both bodies must
 * not be null, because they are used without a test.
 */
#include <initializer_list>

#include "physics/physics_fixture.h"
#include "physics/physics_joint.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"

namespace {

// What every creator checks before the library sees the definition: lengths
// in metres and the other values within what the library's floats hold.
bool Acceptable(const CPhysicsWorld* world, const b2Body* a, const b2Body* b, std::initializer_list<float> lengths,
                std::initializer_list<float> values) {
  // The library refuses new joints while it steps, for instance from a contact callback, so this
  // comes before the other tests and before Wake touches a body.
  if (world->m_world.IsLocked()) {
    Physics_Error("The physics world cannot change while it steps");
    return false;
  }
  if (a == b) {
    Physics_Error("A physics joint needs the bodies of two different instances");
    return false;
  }
  // Callers pass lengths already multiplied by the world's scale, so the bound is on metres: 5000
  // pixels at a scale of 0.1 are tested as 500. An empty list passes, which is how a gear skips
  // this test.
  for (float v : lengths)
    if (!Physics_LengthFits(v)) {
      Physics_Error("The values of a physics joint must be finite numbers (positions and lengths within %g metres)",
                    double(PHYSICS_MAX_LENGTH));
      return false;
    }
  for (float v : values)
    if (!Physics_ValueFits(v)) {
      Physics_Error("The values of a physics joint must be finite numbers within %g", double(PHYSICS_MAX_VALUE));
      return false;
    }
  return true;
}

// A spring's frequency and damping ratio: the library's stiffness is the mass
// times the frequency squared.
bool SpringFits(float frequency, float ratio) {
  // Squaring makes large inputs grow fast: going from 10 to 20 quadruples the stiffness. A NaN
  // fails the comparison and is refused. Negative numbers pass here, so callers run NotNegative
  // first.
  if (frequency <= PHYSICS_MAX_FREQUENCY && ratio <= PHYSICS_MAX_FREQUENCY) return true;
  Physics_Error("The frequency and damping ratio of a physics joint must not be above %g",
                double(PHYSICS_MAX_FREQUENCY));
  return false;
}

// A NaN is not below 0 and would pass, so the creators call this after Acceptable has looked at
// the same numbers. Zero is allowed.
bool NotNegative(std::initializer_list<float> values) {
  for (float v : values)
    if (v < 0) {
      Physics_Error("The maximum force, torque, frequency and damping of a physics joint must not be negative");
      return false;
    }
  return true;
}

// Equal limits pass and leave a single permitted position. The creators call this even when the
// limit is switched off, so the stored limits are in order if a limit is enabled later.
bool Ordered(float lower, float upper) {
  if (lower <= upper) return true;
  Physics_Error("The lower limit of a physics joint must not be above its upper limit");
  return false;
}

// The library does not wake bodies when a joint is made, and it leaves sleeping ones out of the
// solving. Without this, a joint between two resting bodies would do nothing until something else
// disturbed them.
void Wake(b2Body* a, b2Body* b) {
  a->SetAwake(true);
  b->SetAwake(true);
}

// The frequency and ratio must be in the record before PhysicsJoint_ApplySpring runs, since it
// works from them. Kinds without a spring leave both at 0. The record is used without a null test,
// so the checks in Acceptable must have passed beforehand.
int32_t Made(CPhysicsWorld* world, const b2JointDef& def, int32_t kind, float frequency = 0, float ratio = 0) {
  CPhysicsJoint* record = PhysicsJoint_Create(world, &def, kind);
  record->m_frequency = frequency;
  record->m_dampingRatio = ratio;
  PhysicsJoint_ApplySpring(record);
  return record->m_id;
}

}  // namespace

int32_t PhysicsJoint_CreateDistance(CPhysicsWorld* world, b2Body* a, b2Body* b, float x1, float y1, float x2,
                                    float y2, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x1 * s, y1 * s, x2 * s, y2 * s}, {})) return -1;
  Wake(a, b);
  b2DistanceJointDef def;
  // Initialize takes world points, stores them as local anchors and fixes the length at their
  // present distance. At a scale of 0.1, points (0, 0) and (30, 40) become (0, 0) and (3, 4), so
  // the joint holds 5 metres.
  def.Initialize(a, b, b2Vec2(x1 * s, y1 * s), b2Vec2(x2 * s, y2 * s));
  def.collideConnected = collide;
  return Made(world, def, e_distanceJoint);
}

int32_t PhysicsJoint_CreateRope(CPhysicsWorld* world, b2Body* a, b2Body* b, float x1, float y1, float x2, float y2,
                                float maxLength, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x1 * s, y1 * s, x2 * s, y2 * s, maxLength * s}, {}) || !NotNegative({maxLength}))
    return -1;
  Wake(a, b);
  b2DistanceJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  def.localAnchorA = a->GetLocalPoint(b2Vec2(x1 * s, y1 * s));
  def.localAnchorB = b->GetLocalPoint(b2Vec2(x2 * s, y2 * s));
  // The anchors are set by hand because Initialize would pin the minimum and maximum to the
  // present distance. With the minimum at 0 and the default stiffness of 0, the bodies move freely
  // until the maximum is reached: 200 pixels at a scale of 0.1 let them drift 20 metres apart.
  def.maxLength = maxLength * s;
  def.length = def.maxLength;
  def.minLength = 0;
  def.collideConnected = collide;
  // The record gets the rope kind instead of the library's distance type, so it can be told from a
  // plain distance joint. Its frequency and ratio stay 0.
  CPhysicsJoint* record = PhysicsJoint_Create(world, &def, PHYSICS_JOINT_ROPE);
  return record->m_id;
}

int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float lower,
                                    float upper, bool limit, float maxTorque, float speed, bool motor, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x * s, y * s}, {lower, upper, maxTorque, speed}) || !NotNegative({maxTorque}) ||
      !Ordered(lower, upper))
    return -1;
  Wake(a, b);
  b2RevoluteJointDef def;
  def.Initialize(a, b, b2Vec2(x * s, y * s));
  // Limits arrive in degrees and are not negated, unlike the weld's reference angle: 45 becomes
  // about 0.785 radians. Torque and motor speed go to the library as given.
  def.lowerAngle = lower * PHYSICS_DEG_TO_RAD;
  def.upperAngle = upper * PHYSICS_DEG_TO_RAD;
  def.enableLimit = limit;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Made(world, def, e_revoluteJoint);
}

int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float axisX,
                                     float axisY, float lower, float upper, bool limit, float maxForce, float speed,
                                     bool motor, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x * s, y * s, lower * s, upper * s}, {axisX, axisY, maxForce, speed}) ||
      !NotNegative({maxForce}) || !Ordered(lower, upper))
    return -1;
  Wake(a, b);
  b2PrismaticJointDef def;
  // The axis is a direction, so it is not scaled; the library normalises it. The limits below are
  // distances and are scaled: -50 to 50 pixels at 0.1 become -5 to 5 metres. Ordered compared them
  // unscaled, which gives the same answer for a positive scale.
  def.Initialize(a, b, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.lowerTranslation = lower * s;
  def.upperTranslation = upper * s;
  def.enableLimit = limit;
  def.maxMotorForce = maxForce;
  def.motorSpeed = speed;
  def.enableMotor = motor;
  def.collideConnected = collide;
  return Made(world, def, e_prismaticJoint);
}

int32_t PhysicsJoint_CreatePulley(CPhysicsWorld* world, b2Body* a, b2Body* b, float groundX1, float groundY1,
                                  float groundX2, float groundY2, float localX1, float localY1, float localX2,
                                  float localY2, float ratio, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {groundX1 * s, groundY1 * s, groundX2 * s, groundY2 * s, localX1, localY1, localX2, localY2},
                  {ratio}))
    return -1;
  // Written as a negated comparison so that a NaN would be refused too. Tiny positive ratios such
  // as 0.0000001 also fail, being below the library's epsilon.
  if (!(ratio > b2_epsilon)) {
    Physics_Error("The ratio of a pulley joint must be above 0");
    return -1;
  }
  Wake(a, b);
  b2PulleyJointDef def;
  // Initialize expects world anchors, so each local anchor is first carried through its body's
  // transform; only the ground anchors are scaled. The two rope lengths are taken from the present
  // distances between ground points and anchors, so the bodies must already be in place.
  def.Initialize(a, b, b2Vec2(groundX1 * s, groundY1 * s), b2Vec2(groundX2 * s, groundY2 * s),
                 b2Mul(a->GetTransform(), b2Vec2(localX1, localY1)), b2Mul(b->GetTransform(), b2Vec2(localX2, localY2)),
                 ratio);
  def.collideConnected = collide;
  return Made(world, def, e_pulleyJoint);
}

int32_t PhysicsJoint_CreateWheel(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float axisX,
                                 float axisY, bool motor, float maxTorque, float speed, float frequency,
                                 float dampingRatio, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x * s, y * s}, {axisX, axisY, maxTorque, speed, frequency, dampingRatio}) ||
      !NotNegative({maxTorque, frequency, dampingRatio}) || !SpringFits(frequency, dampingRatio))
    return -1;
  Wake(a, b);
  b2WheelJointDef def;
  def.Initialize(a, b, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.enableMotor = motor;
  def.maxMotorTorque = maxTorque;
  def.motorSpeed = speed;
  def.collideConnected = collide;
  // The definition's stiffness and damping stay at their defaults; the spring is set afterwards by
  // Made from the frequency and ratio.
  return Made(world, def, e_wheelJoint, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateWeld(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float referenceAngle,
                                float frequency, float dampingRatio, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x * s, y * s}, {referenceAngle, frequency, dampingRatio}) ||
      !NotNegative({frequency, dampingRatio}) || !SpringFits(frequency, dampingRatio))
    return -1;
  Wake(a, b);
  b2WeldJointDef def;
  def.Initialize(a, b, b2Vec2(x * s, y * s));
  // Must follow Initialize, which sets the reference angle from the bodies' present rotation. A
  // given 90 becomes about -1.571 radians.
  def.referenceAngle = referenceAngle * -PHYSICS_DEG_TO_RAD;
  def.collideConnected = collide;
  return Made(world, def, e_weldJoint, frequency, dampingRatio);
}

int32_t PhysicsJoint_CreateFriction(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float maxForce,
                                    float maxTorque, bool collide) {
  const float s = world->m_scale;
  if (!Acceptable(world, a, b, {x * s, y * s}, {maxForce, maxTorque}) || !NotNegative({maxForce, maxTorque}))
    return -1;
  Wake(a, b);
  b2FrictionJointDef def;
  def.Initialize(a, b, b2Vec2(x * s, y * s));
  // Both maxima go in unscaled. They cap how strongly the joint resists sliding and turning, and 0
  // is accepted for either.
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  return Made(world, def, e_frictionJoint);
}

int32_t PhysicsJoint_CreateGear(CPhysicsWorld* world, b2Body* a, b2Body* b, CPhysicsJoint* joint1,
                                CPhysicsJoint* joint2, float ratio) {
  auto coupled = [](const CPhysicsJoint* j) { return j->m_kind == e_revoluteJoint || j->m_kind == e_prismaticJoint; };
  // Tested before anything else so that unsuitable kinds return -1 with no message, even while the
  // world is stepping.
  if (!coupled(joint1) || !coupled(joint2)) return -1;
  if (!Acceptable(world, a, b, {}, {ratio})) return -1;
  // The library keeps coordinate1 + ratio * coordinate2 constant: with a ratio of 2, moving the
  // second joint by 1 moves the first by -2. At 0 the second joint would drop out. Negative ratios
  // are accepted.
  if (ratio == 0) {
    Physics_Error("The ratio of a gear joint must not be 0");
    return -1;
  }
  if (joint1 == joint2 || joint1->m_pWorld != world || joint2->m_pWorld != world) {
    Physics_Error("A gear joint needs two joints of the current room's world");
    return -1;
  }
  Wake(a, b);
  b2GearJointDef def;
  def.bodyA = a;
  def.bodyB = b;
  def.joint1 = joint1->m_pJoint;
  def.joint2 = joint2->m_pJoint;
  def.ratio = ratio;
  def.collideConnected = false;
  CPhysicsJoint* record = PhysicsJoint_Create(world, &def, e_gearJoint);
  // The link is kept both ways and by id: the gear names its joints and each joint lists the gear.
  // Deleting a joint relies on that list to remove the gear first, because the library's gear
  // holds pointers to both joints. A change that adds or drops one side must do the same to the
  // other.
  record->m_gearJoints[0] = joint1->m_id;
  record->m_gearJoints[1] = joint2->m_id;
  joint1->m_gears.push_back(record->m_id);
  joint2->m_gears.push_back(record->m_id);
  return record->m_id;
}
