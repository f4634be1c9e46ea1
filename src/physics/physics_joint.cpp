/*
 * Keeps a table of joint records by id, each paired with a Box2D joint, and maps numbered value
 * codes to calls on the matching joint type. The table owns the record, the b2World owns the
 * joint, and the joint's user data points back to the record, so the two have to end together.
 * PhysicsJoint_Delete ends both and takes coupled gears first, whereas PhysicsJoint_ForgetWorld
 * drops the records alone. Spring settings stay in the record as frequency and damping ratio, and
 * PhysicsJoint_ApplySpring turns them into the library's stiffness and damping.
 */
#include "physics/physics_joint.h"

#include <map>
#include <memory>

#include "physics/physics_fixture.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"
#include "world/instance.h"

namespace {

std::map<int32_t, std::unique_ptr<CPhysicsJoint>>& JointTable() {
  // Made on first use and never freed, so the table can still be used by code that runs while the
  // program exits.
  static auto* table = new std::map<int32_t, std::unique_ptr<CPhysicsJoint>>();
  return *table;
}
// Shared by all worlds and raised before use: the first joint gets 1, so 0 is no joint's id.
int32_t g_lastJointId = 0;

// The library does not solve sleeping bodies, so a changed joint would have no effect on them
// until something else woke them.
void WakeBodies(b2Joint* joint) {
  joint->GetBodyA()->SetAwake(true);
  joint->GetBodyB()->SetAwake(true);
}

// The library's step as a rate: reaction forces and motor torques are its
// impulses over one step of the update speed.
float InverseStep(const CPhysicsWorld* world) {
  // At an update speed of 60 a step lasts 1/60 s, and an impulse of 0.5 reads as a force of 30.
  // With no world or a speed not above 0 the rate is 0, and so is the force.
  return world && world->m_updateSpeed > 0 ? float(world->m_updateSpeed) : 0.0f;
}

// A rigid distance joint holds its minimum and maximum at its length.
void SetDistanceLimits(b2DistanceJoint* joint, float minimum, float maximum) {
  // The library clamps the minimum to the current maximum and the maximum to the current minimum,
  // so the order matters. From 5..5 to 8..8 the maximum must move first, or the new minimum is cut
  // back to 5; from 5..5 to 3..3 the minimum must move first, or the maximum sticks at 5.
  if (maximum >= joint->GetMaxLength()) {
    joint->SetMaxLength(maximum);
    joint->SetMinLength(minimum);
  } else {
    joint->SetMinLength(minimum);
    joint->SetMaxLength(maximum);
  }
}

}  // namespace

// Makes the library joint and its record, then links them both ways. The world must not be
// stepping: CreateJoint then gives no joint, and the result is used at once.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind) {
  auto record = std::make_unique<CPhysicsJoint>();
  record->m_pWorld = world;
  record->m_pJoint = world->m_world.CreateJoint(def);
  record->m_id = ++g_lastJointId;
  // Kept apart from the library's type, because a rope is a b2DistanceJoint under a kind of its
  // own.
  record->m_kind = kind;
  // The record sits on the heap, so this address stays good when the unique_ptr moves into the
  // table.
  record->m_pJoint->GetUserData().pointer = reinterpret_cast<uintptr_t>(record.get());
  // Taken before the move, which leaves record empty.
  CPhysicsJoint* made = record.get();
  JointTable()[made->m_id] = std::move(record);
  return made;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
  auto found = JointTable().find(id);
  return found == JointTable().end() ? nullptr : found->second.get();
}

CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint) {
  // Works for joints made by PhysicsJoint_Create, and only while their record is in the table. The
  // cast is needed because GetUserData is not const.
  return joint ? reinterpret_cast<CPhysicsJoint*>(const_cast<b2Joint*>(joint)->GetUserData().pointer) : nullptr;
}

// In library units: radians for a revolute joint, metres for a prismatic one, 0 for other types.
float PhysicsJoint_Coordinate(const b2Joint* joint) {
  auto* j = const_cast<b2Joint*>(joint);
  if (j->GetType() == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(j)->GetJointAngle();
  if (j->GetType() == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(j)->GetJointTranslation();
  return 0;
}

// One marked instance on either end is enough. A body without a physics object is passed over.
bool PhysicsJoint_Going(const CPhysicsJoint* record) {
  for (b2Body* body : {record->m_pJoint->GetBodyA(), record->m_pJoint->GetBodyB()}) {
    const CPhysicsObject* object = Physics_ObjectOfBody(body);
    if (object && object->m_pInstance->m_marked) return true;
  }
  return false;
}

int32_t PhysicsJoint_Count() { return int32_t(JointTable().size()); }

int32_t PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
  CPhysicsJoint* record = PhysicsJoint_Find(id);
  // An id from another world is treated like an unknown one, so DestroyJoint is not called on a
  // world that does not own the joint.
  if (!record || record->m_pWorld != world) return 0;
  // A gear holds pointers to its joints: it goes first.
  const std::vector<int32_t> gears = record->m_gears;
  for (int32_t gear : gears) PhysicsJoint_Delete(world, gear);
  // Matters when the joint being deleted is itself a gear: the joints it couples must forget its
  // id.
  for (int32_t coupled : record->m_gearJoints)
    if (CPhysicsJoint* other = PhysicsJoint_Find(coupled))
      std::erase(other->m_gears, id);
  // Saved first, since erasing the table entry frees the record that holds the pointer.
  b2Joint* joint = record->m_pJoint;
  JointTable().erase(id);
  world->m_world.DestroyJoint(joint);
  return 1;
}

// Call this before the body is destroyed: the library destroys a body's joints along with it,
// which would leave records pointing at freed joints.
void PhysicsJoint_DeleteOfBody(CPhysicsWorld* world, b2Body* body) {
  // The ids are collected first because each deletion changes the body's joint list. A gear may
  // already have gone with an earlier joint; its id is then no longer found and the call does
  // nothing.
  std::vector<int32_t> ids;
  for (b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next)
    if (CPhysicsJoint* record = PhysicsJoint_FindByJoint(edge->joint)) ids.push_back(record->m_id);
  for (int32_t id : ids) PhysicsJoint_Delete(world, id);
}

// For a world that is going away: the joints are left to the b2World that owns them. Their user
// data is stale afterwards, so PhysicsJoint_FindByJoint must not be used on them.
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world) {
  for (auto it = JointTable().begin(); it != JointTable().end();) {
    if (it->second->m_pWorld == world) it = JointTable().erase(it);
    else ++it;
  }
}

void PhysicsJoint_EnableMotor(CPhysicsJoint* record, bool on) {
  b2Joint* joint = record->m_pJoint;
  switch (joint->GetType()) {
    case e_revoluteJoint:
      WakeBodies(joint);
      static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on);
      break;
    case e_prismaticJoint:
      WakeBodies(joint);
      static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on);
      break;
    case e_wheelJoint:
      WakeBodies(joint);
      static_cast<b2WheelJoint*>(joint)->EnableMotor(on);
      break;
    default:
      break;
  }
}

// Stiffness and damping are worked out from the masses the bodies have now, so a later change of
// mass has no effect until this runs again. Two dynamic bodies of mass 2 act as a mass of 1; at
// frequency 1 and ratio 0.5 that gives a stiffness of about 39.5 and a damping of about 6.28. A
// frequency not above 0 leaves both at 0.
void PhysicsJoint_ApplySpring(CPhysicsJoint* record) {
  b2Joint* joint = record->m_pJoint;
  float stiffness = 0, damping = 0;
  const float f = record->m_frequency, r = record->m_dampingRatio;
  switch (record->m_kind) {
    case e_distanceJoint: {
      auto* d = static_cast<b2DistanceJoint*>(joint);
      if (f > 0) {
        b2LinearStiffness(stiffness, damping, f, r, joint->GetBodyA(), joint->GetBodyB());
        // With the limits this wide apart only the spring pulls the joint to its length.
        SetDistanceLimits(d, 0, 100000.0f * b2_lengthUnitsPerMeter);  // a spring about its length
      } else {
        SetDistanceLimits(d, d->GetLength(), d->GetLength());  // rigid
      }
      d->SetStiffness(stiffness);
      d->SetDamping(damping);
      break;
    }
    case e_wheelJoint:
      if (f > 0) b2LinearStiffness(stiffness, damping, f, r, joint->GetBodyA(), joint->GetBodyB());
      static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
      static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
      break;
    case e_weldJoint:
      // A weld is soft in its angle, so its spring is computed from the bodies' inertia and not
      // their mass.
      if (f > 0) b2AngularStiffness(stiffness, damping, f, r, joint->GetBodyA(), joint->GetBodyB());
      static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
      static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
      break;
    default:
      break;
  }
}

// Reads one value by code, and gives 0 when the code is unknown or does not fit the joint's kind.
// Positions and lengths are divided by the scale of the joint's own world, so 3.2 m at a scale of
// 0.1 come back as 32 pixels.
float PhysicsJoint_GetValue(CPhysicsJoint* record, int32_t code) {
  b2Joint* joint = record->m_pJoint;
  const int32_t kind = record->m_kind;
  CPhysicsWorld* current = Physics_CurrentWorld();
  const float scale = record->m_pWorld->m_scale;
  switch (code) {
    case 0: return joint->GetAnchorA().x / scale;
    case 1: return joint->GetAnchorA().y / scale;
    case 2: return joint->GetAnchorB().x / scale;
    case 3: return joint->GetAnchorB().y / scale;
    // Codes 4 to 6 use the update speed of the current world and fall back to the joint's own; the
    // motor codes 9 and 13 use the joint's own world directly.
    case 4: return joint->GetReactionForce(InverseStep(current ? current : record->m_pWorld)).x;
    case 5: return joint->GetReactionForce(InverseStep(current ? current : record->m_pWorld)).y;
    case 6: return joint->GetReactionTorque(InverseStep(current ? current : record->m_pWorld));
    case 7:
      if (kind == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (kind == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      if (kind == e_wheelJoint) return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
      return 0;
    // Angles here are in radians as the library keeps them, while the limits in codes 19 and 20
    // are turned into degrees.
    case 8:
      if (kind == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (kind == e_weldJoint) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0;
    case 9:
      if (kind == e_revoluteJoint)
        return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(InverseStep(record->m_pWorld));
      if (kind == e_wheelJoint) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(InverseStep(record->m_pWorld));
      return 0;
    case 10:
      if (kind == e_revoluteJoint) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (kind == e_wheelJoint) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0;
    case 11:
      if (kind == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / scale;
      if (kind == e_wheelJoint) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / scale;
      return 0;
    case 12:
      if (kind == e_prismaticJoint) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (kind == e_wheelJoint) return static_cast<b2WheelJoint*>(joint)->GetJointLinearSpeed();
      return 0;
    case 13:
      if (kind == e_prismaticJoint)
        return static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(InverseStep(record->m_pWorld));
      return 0;
    case 14:
      return kind == e_prismaticJoint ? static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce() : 0;
    case 15:
      if (kind == e_distanceJoint) return static_cast<b2DistanceJoint*>(joint)->GetLength() / scale;
      if (kind == e_pulleyJoint) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / scale;
      return 0;
    case 16:
      return kind == e_pulleyJoint ? static_cast<b2PulleyJoint*>(joint)->GetLengthB() / scale : 0;
    case 17:
    // Answered from the record, because the library joint holds only the stiffness and damping
    // derived from them.
    case 18:
      if (kind == e_distanceJoint || kind == e_wheelJoint || kind == e_weldJoint)
        return code == 17 ? record->m_dampingRatio : record->m_frequency;
      return 0;
    case 19:
      return kind == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * PHYSICS_RAD_TO_DEG : 0;
    case 20:
      return kind == e_revoluteJoint ? static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * PHYSICS_RAD_TO_DEG : 0;
    case 21:
      return kind == e_revoluteJoint && static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1 : 0;
    case 22:
      return kind == PHYSICS_JOINT_ROPE ? static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / scale : 0;
    case 23:
      return kind == e_frictionJoint ? static_cast<b2FrictionJoint*>(joint)->GetMaxTorque() : 0;
    case 24:
      return kind == e_frictionJoint ? static_cast<b2FrictionJoint*>(joint)->GetMaxForce() : 0;
    default:
      return 0;
  }
}

// Checks range, lock and sign before it looks at the code, so a bad number is reported even when
// the joint's kind would ignore it. Lengths are written in metres though PhysicsJoint_GetValue
// returns pixels: at a scale of 0.1, writing 3.2 to code 15 reads back as 32.
void PhysicsJoint_SetValue(CPhysicsJoint* record, int32_t code, float value) {
  b2Joint* joint = record->m_pJoint;
  const int32_t kind = record->m_kind;
  // Lengths (metres, unscaled) and spring values have their own bounds.
  const bool length = code == 15 || code == 22;
  // A negative spring value is let through the test below, so that codes 17 and 18 can answer with
  // their own message; value == value is what stops a NaN.
  const bool spring = code == 17 || code == 18;
  if (length ? !Physics_LengthFits(value) : spring ? !(value == value && value <= PHYSICS_MAX_FREQUENCY)
                                                  : !Physics_ValueFits(value)) {
    Physics_Error("physics_joint_set_value: the value must be a finite number within %g",
                  double(length ? PHYSICS_MAX_LENGTH : spring ? PHYSICS_MAX_FREQUENCY : PHYSICS_MAX_VALUE));
    return;
  }
  if (record->m_pWorld->m_world.IsLocked()) {
    Physics_Error("The physics world cannot change while it steps");
    return;
  }
  const bool maximum = code == 10 || code == 14 || code == 23 || code == 24;
  if (maximum && value < 0) {
    Physics_Error("physics_joint_set_value: a maximum force or torque must not be negative");
    return;
  }
  switch (code) {
    case 7:
      if (kind != e_revoluteJoint && kind != e_prismaticJoint && kind != e_wheelJoint) return;
      WakeBodies(joint);
      if (kind == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
      else if (kind == e_prismaticJoint) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
      else static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
      return;
    case 10:
      if (kind == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
      else if (kind == e_wheelJoint) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
      return;
    case 14:
      if (kind == e_prismaticJoint) static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
      return;
    case 15:
      if (kind == e_distanceJoint) {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        // SetLength returns the length it really took after clamping, and the limits must match
        // that one. A spring keeps the wide limits it got from PhysicsJoint_ApplySpring.
        const float length = d->SetLength(value);
        if (record->m_frequency <= 0) SetDistanceLimits(d, length, length);
        WakeBodies(joint);
      }
      return;
    case 17:
    case 18:
      if (kind != e_distanceJoint && kind != e_wheelJoint && kind != e_weldJoint) return;
      if (value < 0) {
        Physics_Error("physics_joint_set_value: a frequency or damping ratio must not be negative");
        return;
      }
      (code == 17 ? record->m_dampingRatio : record->m_frequency) = value;
      // Both spring values are applied together. A damping ratio set while the frequency is 0
      // waits in the record until a frequency arrives.
      PhysicsJoint_ApplySpring(record);
      return;
    case 19:
    case 20: {
      if (kind != e_revoluteJoint) return;
      auto* r = static_cast<b2RevoluteJoint*>(joint);
      const float angle = value * PHYSICS_DEG_TO_RAD;
      const float lower = code == 19 ? angle : r->GetLowerLimit();
      const float upper = code == 20 ? angle : r->GetUpperLimit();
      // One limit moves at a time and is checked against the other. To go from 0..10 to 20..30
      // degrees, set the upper limit first, since a lower limit of 20 is refused while the upper
      // is still 10.
      if (lower > upper) {
        Physics_Error("physics_joint_set_value: the lower angle limit of a revolute joint must not be above its upper "
                      "limit");
        return;
      }
      r->SetLimits(lower, upper);
      return;
    }
    case 21:
      if (kind == e_revoluteJoint) static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
      return;
    case 22:
      if (kind == PHYSICS_JOINT_ROPE) {
        auto* d = static_cast<b2DistanceJoint*>(joint);
        const float length = d->SetLength(value);
        // The minimum of 0 lets the rope go slack; only the maximum holds the bodies.
        SetDistanceLimits(d, 0, length);
        WakeBodies(joint);
      }
      return;
    case 23:
      if (kind == e_frictionJoint) static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
      return;
    case 24:
      if (kind == e_frictionJoint) static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
      return;
    default:
      return;
  }
}
