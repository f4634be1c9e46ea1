// Joints between the bodies of two instances: each library joint the engine
// makes is wrapped in a CPhysicsJoint record that scripts know by id (from
// 1, never reused). Records go with physics_joint_delete, with either body
// and with their world; a gear goes before the joints it couples.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

class CPhysicsWorld;

// The kind a rope keeps in its record: the library makes it a distance joint
// with a free minimum.
constexpr int32_t PHYSICS_JOINT_ROPE = 10;

class CPhysicsJoint {
 public:
  CPhysicsWorld* m_pWorld = nullptr;
  b2Joint* m_pJoint = nullptr;
  int32_t m_id = 0;
  int32_t m_kind = 0;  // the library's joint type, or PHYSICS_JOINT_ROPE
  // The spring of distance, wheel and weld joints as scripts gave it; the
  // library takes a stiffness and damping worked out from the bodies.
  float m_frequency = 0, m_dampingRatio = 0;
  // A gear's two joints, and the gears over a joint.
  int32_t m_gearJoints[2] = {0, 0};
  std::vector<int32_t> m_gears;
};

// A revolute joint's angle or a prismatic joint's translation (a gear's
// coordinates), else 0.
float PhysicsJoint_Coordinate(const b2Joint* joint);

// The library joint made from the definition and its new record.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def, int32_t kind);
// 1 when a record of that world had the id (its gears go first), else 0.
int32_t PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByJoint(const b2Joint* joint);
// Whether either body of the joint belongs to a destroyed instance (the
// joint goes when the instance is freed).
bool PhysicsJoint_Going(const CPhysicsJoint* joint);
// The joints of a body go before the body (with the gears over them).
void PhysicsJoint_DeleteOfBody(CPhysicsWorld* world, b2Body* body);
// Records of a world being freed whose joints the library frees with it.
void PhysicsJoint_ForgetWorld(CPhysicsWorld* world);
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool on);
float PhysicsJoint_GetValue(CPhysicsJoint* joint, int32_t code);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t code, float value);
// The spring of a distance, wheel or weld joint from its frequency and ratio.
void PhysicsJoint_ApplySpring(CPhysicsJoint* joint);
int32_t PhysicsJoint_Count();

// The creators: pixels at the world's scale; each refuses (a non-fatal error,
// -1) what the library would stop the process on: the same body twice,
// non-finite numbers, limits in the wrong order, negative maxima, a pulley
// ratio not above the library's epsilon, a gear ratio of 0. A joint id, or -1.
int32_t PhysicsJoint_CreateDistance(CPhysicsWorld* world, b2Body* a, b2Body* b, float x1, float y1, float x2,
                                    float y2, bool collide);
int32_t PhysicsJoint_CreateRope(CPhysicsWorld* world, b2Body* a, b2Body* b, float x1, float y1, float x2, float y2,
                                float maxLength, bool collide);
int32_t PhysicsJoint_CreateRevolute(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float lower,
                                    float upper, bool limit, float maxTorque, float speed, bool motor, bool collide);
int32_t PhysicsJoint_CreatePrismatic(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float axisX,
                                     float axisY, float lower, float upper, bool limit, float maxForce, float speed,
                                     bool motor, bool collide);
int32_t PhysicsJoint_CreatePulley(CPhysicsWorld* world, b2Body* a, b2Body* b, float groundX1, float groundY1,
                                  float groundX2, float groundY2, float localX1, float localY1, float localX2,
                                  float localY2, float ratio, bool collide);
int32_t PhysicsJoint_CreateWheel(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float axisX,
                                 float axisY, bool motor, float maxTorque, float speed, float frequency,
                                 float dampingRatio, bool collide);
// The reference angle in degrees, turned like body angles (x -0.017453292).
int32_t PhysicsJoint_CreateWeld(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float referenceAngle,
                                float frequency, float dampingRatio, bool collide);
int32_t PhysicsJoint_CreateFriction(CPhysicsWorld* world, b2Body* a, b2Body* b, float x, float y, float maxForce,
                                    float maxTorque, bool collide);
// -1 without a message when the joints are not both revolute or prismatic.
int32_t PhysicsJoint_CreateGear(CPhysicsWorld* world, b2Body* a, b2Body* b, CPhysicsJoint* joint1,
                                CPhysicsJoint* joint2, float ratio);
