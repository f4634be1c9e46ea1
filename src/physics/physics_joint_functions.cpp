// The joint built-ins and the debug drawing built-ins.
#include "foundation/args.h"
#include "foundation/value.h"
#include "library/builtin_handler.h"
#include "physics/physics_debug_draw.h"
#include "physics/physics_fixture.h"
#include "physics/physics_handlers.h"
#include "physics/physics_joint.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/room.h"

namespace {

// Shared by Joint and the gear creator, so an unknown id reads the same from either.
constexpr const char* kNoJoint = "A joint does not exist";

// -1 the calling instance, -2 the other, an object index its first own
// instance, else the instance of that id.
CGameInstance* FindInstance(int32_t target, CGameInstance* self, CGameInstance* other) {
  if (target == -1) return self;
  if (target == -2) return other;
  // The -1 and -2 cases are settled above, so 0 to 99999 are object indexes. Everything else,
  // including other negatives such as -3, is looked up as an instance id.
  if (target >= 0 && target < 100000) {
    CGameObject* object = Object_Get(target);
    if (!object) return nullptr;
    // Destroyed instances stay in the list until they are freed, so marked ones are passed over.
    // An object whose instances are all marked, or that has none, gives null.
    for (auto* node = object->m_Instances.head; node; node = node->next)
      if (!node->item->m_marked) return node->item;
    return nullptr;
  }
  return Instance_Find(target);
}

// The two bodies of a creator, with the creator's messages; the world they
// are in (the current room's), or null.
CPhysicsWorld* Bodies(const char* name, CGameInstance* self, CGameInstance* other, SValue* args, b2Body*& a,
                      b2Body*& b) {
  // Both targets are resolved before any body is looked at, so a missing instance is reported
  // ahead of a missing body. The marked test in the loop is still needed after FindInstance, which
  // filters marked instances only for object indexes and not for -1, -2 or ids.
  CGameInstance* instances[2];
  for (int k = 0; k < 2; ++k) {
    const int32_t target = Arg_GetInt32(args, k);
    instances[k] = FindInstance(target, self, other);
    if (!instances[k]) {
      Physics_Error("Unable to find instance: %d", target);
      return nullptr;
    }
    // A destroyed instance's body goes with its joints when the instance is
    // freed: a joint made on it now would outlive nothing.
    if (instances[k]->m_marked) {
      Physics_Error("%s: The instance %d has been destroyed", name, instances[k]->m_id);
      return nullptr;
    }
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  CPhysicsObject* oa = Physics_ObjectOf(instances[0]);
  CPhysicsObject* ob = Physics_ObjectOf(instances[1]);
  // A body in another world is refused like a missing one, since a library joint cannot span two
  // worlds. The inner test only picks the message, telling a room without a world from an instance
  // without a body in it.
  if (!oa || !ob || oa->m_pWorld != world || ob->m_pWorld != world) {
    if (world) Physics_Error("%s: An instance does not have an associated physics representation", name);
    else Physics_Error("%s", kPhysicsNoWorld);
    return nullptr;
  }
  // The outputs are written only once everything has passed, so on a null return the caller's
  // pointers keep their old values.
  a = oa->m_pBody;
  b = ob->m_pBody;
  return world;
}

// Indexes count from 0. In the creators 0 and 1 name the two instances, so a joint's own values
// start at 2.
float F(SValue* args, int index) { return Arg_GetFloat(args, index); }
bool B(SValue* args, int index) { return Arg_GetBool(args, index); }

// Reports an unknown id itself, so callers need only test for null. The lookup takes no world, so
// it is not limited to joints of the current room's world.
CPhysicsJoint* Joint(SValue* args) {
  CPhysicsJoint* joint = PhysicsJoint_Find(Arg_GetInt32(args, 0));
  if (!joint) Physics_Error("%s", kNoJoint);
  return joint;
}

}  // namespace

// The result starts at -1, so a refusal in Bodies leaves that as the answer. The call argument is
// pasted in as an expression that uses the local names world, a, b and args; it is evaluated only
// after Bodies has filled them. Renaming one of these locals breaks the uses below.
#define JOINT_CREATOR(handler, count, name, call)                  \
  VANTOR_BUILTIN_ARGS(handler, count) {                            \
    SValue_SetReal(result, -1);                                    \
    b2Body *a = nullptr, *b = nullptr;                             \
    CPhysicsWorld* world = Bodies(name, self, other, args, a, b);  \
    if (world) SValue_SetReal(result, call);                       \
  }

// The count is one more than the last index the call reads: distance takes 7 and reads 0 to 6,
// with the anchors in 2 to 5 and the collide flag in 6. Changing a creator's parameters means
// changing both its count and its indexes.
JOINT_CREATOR(F_PHYSICS_Joint_Distance_Create, 7, "physics_joint_distance_create",
              PhysicsJoint_CreateDistance(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)))
JOINT_CREATOR(F_PHYSICS_Joint_Rope_Create, 8, "physics_rope_distance_create",
              PhysicsJoint_CreateRope(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                      B(args, 7)))
JOINT_CREATOR(F_PHYSICS_Joint_Revolute_Create, 11, "physics_joint_revolute_create",
              PhysicsJoint_CreateRevolute(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                          F(args, 7), F(args, 8), B(args, 9), B(args, 10)))
JOINT_CREATOR(F_PHYSICS_Joint_Prismatic_Create, 13, "physics_joint_prismatic_create",
              PhysicsJoint_CreatePrismatic(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                           F(args, 7), B(args, 8), F(args, 9), F(args, 10), B(args, 11),
                                           B(args, 12)))
JOINT_CREATOR(F_PHYSICS_Joint_Pulley_Create, 12, "physics_joint_pulley_create",
              PhysicsJoint_CreatePulley(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                        F(args, 7), F(args, 8), F(args, 9), F(args, 10), B(args, 11)))
JOINT_CREATOR(F_PHYSICS_Joint_Wheel_Create, 12, "physics_joint_wheel_create",
              PhysicsJoint_CreateWheel(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6),
                                       F(args, 7), F(args, 8), F(args, 9), F(args, 10), B(args, 11)))
JOINT_CREATOR(F_PHYSICS_Joint_Weld_Create, 8, "physics_joint_weld_create",
              PhysicsJoint_CreateWeld(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                      B(args, 7)))
JOINT_CREATOR(F_PHYSICS_Joint_Friction_Create, 7, "physics_joint_friction_create",
              PhysicsJoint_CreateFriction(world, a, b, F(args, 2), F(args, 3), F(args, 4), F(args, 5), B(args, 6)))
#undef JOINT_CREATOR

VANTOR_BUILTIN_ARGS(F_PHYSICS_Joint_Gear_Create, 5) {
  // Written out instead of using JOINT_CREATOR because two joint ids must be resolved between
  // finding the bodies and making the gear.
  SValue_SetReal(result, -1);
  b2Body *a = nullptr, *b = nullptr;
  CPhysicsWorld* world = Bodies("physics_joint_gear_create", self, other, args, a, b);
  if (!world) return;
  CPhysicsJoint* joint1 = PhysicsJoint_Find(Arg_GetInt32(args, 2));
  CPhysicsJoint* joint2 = PhysicsJoint_Find(Arg_GetInt32(args, 3));
  // Joints of destroyed instances go with their bodies: a gear over them
  // would be left holding joints that are gone.
  if (!joint1 || !joint2 || PhysicsJoint_Going(joint1) || PhysicsJoint_Going(joint2)) {
    Physics_Error("%s", kNoJoint);
    return;
  }
  // This can still give -1 without a message, when either joint is neither revolute nor prismatic.
  SValue_SetReal(result, PhysicsJoint_CreateGear(world, a, b, joint1, joint2, F(args, 4)));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Joint_Enable_Motor, 2) {
  if (CPhysicsJoint* joint = Joint(args)) PhysicsJoint_EnableMotor(joint, B(args, 1));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Joint_Get_Value, 2) {
  // Stays -1 when the id is unknown, after Joint has reported it.
  SValue_SetReal(result, -1);
  if (CPhysicsJoint* joint = Joint(args)) SValue_SetReal(result, PhysicsJoint_GetValue(joint, Arg_GetInt32(args, 1)));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Joint_Set_Value, 3) {
  if (CPhysicsJoint* joint = Joint(args)) PhysicsJoint_SetValue(joint, Arg_GetInt32(args, 1), F(args, 2));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Joint_Delete, 1) {
  // Deleting goes through the current world, unlike the motor and value built-ins, which find a
  // joint by id alone.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("%s", kPhysicsNoWorld);
    return;
  }
  world->DeleteJoint(Arg_GetInt32(args, 0));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Draw_Debug, 1) {
  // The flags are read as unsigned bits and handed on unchanged to the drawing code.
  const uint32_t flags = Arg_GetUInt32(args, 0);
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("%s", kPhysicsNoWorld);
    return;
  }
  PhysicsDebug_DrawWorld(world, flags);
}

VANTOR_BUILTIN(F_PHYSICS_Draw_Debug) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  // The world is needed even to draw a single object, because its scale is used below.
  if (!world) {
    Physics_Error("%s", kPhysicsNoWorld);
    return;
  }
  // The inverse of the scale turns metres back into pixels: a scale of 0.1 gives 10 pixels to a
  // metre. An instance without a physics object draws nothing and raises no error.
  if (CPhysicsObject* object = Physics_ObjectOf(self)) PhysicsDebug_DrawObject(object, 1.0f / world->m_scale);
}
