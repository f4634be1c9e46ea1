/*
 * Turns script arguments into calls on the physics world, fixture templates and Box2D bodies.
 * RoomWorld, World, Fixture and Body find a handler's target, report a missing one and return
 * null, so the handler just stops. Script lengths become metres through the world's m_scale, and
 * calls that put numbers into a body pass Fit and Unlocked before they touch the library.
 * Templates collect shape and material first and reach bodies when Bind hands them to the world.
 * InitPhysicsFunctions and Physics_FunctionHandlers expand one shared list, so the registered rows
 * and the handler array keep the same order.
 */
#include "physics/physics_functions.h"

#include "foundation/args.h"
#include "foundation/value.h"
#include "library/builtin_handler.h"
#include "physics/physics_fixture.h"
#include "physics/physics_handlers.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/room.h"

namespace {

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

// The running room's world, or null with the messages of the world calls.
CPhysicsWorld* RoomWorld() {
  // The room is tested first, so with neither a room nor a world the message is the one about the
  // room.
  if (!Run_Room) {
    Physics_Error("%s", kNoRoom);
    return nullptr;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) Physics_Error("%s", kPhysicsNoWorld);
  return world;
}

// Does not look at Run_Room, unlike RoomWorld. A null return has already been reported, so callers
// leave without a second message.
CPhysicsWorld* World() {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) Physics_Error("%s", kPhysicsNoWorld);
  return world;
}

// Serves the handlers whose template id is argument 0. Bind has it in argument 1 and does its own
// lookup.
CPhysicsFixture* Fixture(SValue* args) {
  CPhysicsFixture* fixture = PhysicsFixture_Find(Arg_GetInt32(args, 0));
  if (!fixture) Physics_Error("%s", kNoFixture);
  return fixture;
}

// Numbers bound for the library, lengths in metres and other values: finite
// and within what its floats hold, else a message and nothing done.
bool Fit(std::initializer_list<float> lengths, std::initializer_list<float> values = {}) {
  // Lengths must arrive already scaled, because the bound is in metres: 500 pixels at a scale of
  // 0.1 are tested as 50. The first number that fails ends the check, so a call reports one
  // message at most.
  for (float v : lengths)
    if (!Physics_LengthFits(v)) {
      Physics_Error("A physics position or length must be a finite number within %g metres",
                    double(PHYSICS_MAX_LENGTH));
      return false;
    }
  for (float v : values)
    if (!Physics_ValueFits(v)) {
      Physics_Error("A physics value must be a finite number within %g", double(PHYSICS_MAX_VALUE));
      return false;
    }
  return true;
}

bool Unlocked(const CPhysicsWorld* world) {
  // No world counts as unlocked, which lets callers pass Physics_CurrentWorld() without a null
  // test. While the library steps, for example inside its contact callbacks, bodies and fixtures
  // must not be created, destroyed or given new mass.
  if (!world || !world->m_world.IsLocked()) return true;
  Physics_Error("The physics world cannot change while it steps");
  return false;
}

CPhysicsObject* Body(CGameInstance* self) {
  CPhysicsObject* object = Physics_ObjectOf(self);
  if (!object) Physics_Error("%s", kNoBody);
  return object;
}

// ---- the world ----

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Create, 1) {
  if (!Run_Room) {
    Physics_Error("%s", kNoRoom);
    return;
  }
  const float scale = Arg_GetFloat(args, 0);
  // A scale of 0 passes Fit and gets the message below; a NaN is reported by Fit and, not being <=
  // 0, adds no second message.
  if (!Fit({}, {scale}) || scale <= 0) {
    if (scale <= 0) Physics_Error("The pixels-to-metres scale of a physics world must be above 0");
    return;
  }
  Physics_CreateWorld(Run_Room, scale);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Gravity, 2) {
  // Gravity is handed over as given, without the pixel scale.
  if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Update_Speed, 1) {
  // Stored as given. InverseStep in physics_joint.cpp reads it as steps per second, and at 0 or
  // less the reaction forces and torques of joints read as 0.
  if (CPhysicsWorld* world = RoomWorld()) world->m_updateSpeed = Arg_GetInt32(args, 0);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Update_Iterations, 1) {
  if (CPhysicsWorld* world = RoomWorld()) world->m_iterations = Arg_GetInt32(args, 0);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Pause_Enable, 1) {
  // Looks the world up directly rather than through World(), so that the message can carry the
  // function's name.
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("physics_pause_enable() %s", kPhysicsNoWorld);
    return;
  }
  world->m_paused = Arg_GetBool(args, 0);
}

// ---- fixture templates ----

VANTOR_BUILTIN(F_PHYSICS_Fixture_Create) { SValue_SetReal(result, PhysicsFixture_Create()->m_id); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Delete, 1) { PhysicsFixture_Delete(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Circle_Shape, 2) {
  CPhysicsFixture* f = Fixture(args);
  // World() runs only when the template exists, so a bad id gives one error and not two. The scale
  // is applied now because templates hold metres: a radius of 32 at a scale of 0.1 is passed on as
  // 3.2, and a later world with another scale does not resize it.
  CPhysicsWorld* world = f ? World() : nullptr;
  if (world) f->SetCircleShape(Arg_GetFloat(args, 1) * world->m_scale);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Box_Shape, 3) {
  CPhysicsFixture* f = Fixture(args);
  CPhysicsWorld* world = f ? World() : nullptr;
  if (world) f->SetBoxShape(Arg_GetFloat(args, 1) * world->m_scale, Arg_GetFloat(args, 2) * world->m_scale);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Edge_Shape, 5) {
  CPhysicsFixture* f = Fixture(args);
  CPhysicsWorld* world = f ? World() : nullptr;
  if (!world) return;
  const float s = world->m_scale;
  f->SetEdgeShape(Arg_GetFloat(args, 1) * s, Arg_GetFloat(args, 2) * s, Arg_GetFloat(args, 3) * s,
                  Arg_GetFloat(args, 4) * s);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Polygon_Shape, 1) {
  // Needs no world, as choosing the shape involves no length; the points are scaled one by one in
  // F_PHYSICS_Fixture_Add_Point.
  if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Chain_Shape, 2) {
  if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(Arg_GetBool(args, 1));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Add_Point, 3) {
  CPhysicsFixture* f = Fixture(args);
  CPhysicsWorld* world = f ? World() : nullptr;
  if (!world) return;
  // AddPoint answers 0 for a refused point, and the one message covers every reason for it.
  if (!f->AddPoint(Arg_GetFloat(args, 1) * world->m_scale, Arg_GetFloat(args, 2) * world->m_scale))
    Physics_Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// The get argument is pasted into the handler body, where args is in scope, and runs only once the
// template is found. These values carry no length, so no world is needed. The template alone is
// written, not a b2Fixture; SetFixtureValue changes those.
#define FIXTURE_SETTER(name, field, get)                   \
  VANTOR_BUILTIN_ARGS(name, 2) {                           \
    if (CPhysicsFixture* f = Fixture(args)) f->field = get; \
  }
// The collision group below is narrowed to the 16 bits of m_group, so 65537 is stored as 1.
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Density, m_density, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Restitution, m_restitution, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Friction, m_friction, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Collision_Group, m_group, int16_t(Arg_GetInt32(args, 1)))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Sensor, m_sensor, Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Linear_Damping, m_linearDamping, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Angular_Damping, m_angularDamping, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Awake, m_awake, Arg_GetBool(args, 1))

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Kinematic, 1) {
  // One way: the call has no on/off argument, and a template starts out as not kinematic.
  if (CPhysicsFixture* f = Fixture(args)) f->m_kinematic = true;
}

// Attaches one template to each live instance that argument 0 selects. The result starts at -1 and
// is overwritten for each bind, so several instances leave the value of the last one and no live
// instance leaves -1.
void Bind(SValue& result, CGameInstance* self, SValue* args, float ox, float oy) {
  SValue_SetReal(result, -1);
  CPhysicsFixture* f = PhysicsFixture_Find(Arg_GetInt32(args, 1));
  if (!f) {
    Physics_Error("%s", kNoFixture);
    return;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!Run_Room || !world) {
    Physics_Error("Cannot bind a fixture if no physics world exists for the current room");
    return;
  }
  // The offsets are checked as plain values, not lengths, because they are still unscaled here and
  // go to BindFixture that way. The lock is tested once for the whole loop.
  if (!Fit({}, {ox, oy}) || !Unlocked(world)) return;
  SInstanceIterator it;
  for (it.Begin(Arg_GetInt32(args, 0), self, self); CGameInstance* i = it.Current(); it.Next()) {
    if (!Instance_Live(i)) continue;
    SValue_SetReal(result, world->BindFixture(f, i, ox, oy));
  }
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Bind, 2) { Bind(result, self, args, 0, 0); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Bind_Ext, 4) {
  Bind(result, self, args, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// ---- bodies ----

enum EApply { APPLY_FORCE, APPLY_IMPULSE, APPLY_LOCAL_FORCE, APPLY_LOCAL_IMPULSE };
// Shared by the four point-based handlers. Arguments 0 and 1 are the point and get the pixel
// scale; arguments 2 and 3 are the force or impulse vector and go over unscaled.
void Apply(CGameInstance* self, SValue* args, EApply kind) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  const float x = Arg_GetFloat(args, 0) * world->m_scale, y = Arg_GetFloat(args, 1) * world->m_scale;
  const float vx = Arg_GetFloat(args, 2), vy = Arg_GetFloat(args, 3);
  if (!Fit({x, y}, {vx, vy}) || !Unlocked(world)) return;
  b2Body* body = o->m_pBody;
  // Static and kinematic bodies do not respond to forces, so the call ends quietly, without an
  // error.
  if (body->GetType() != b2_dynamicBody) return;
  b2Vec2 point(x, y), vector(vx, vy);
  // Local input is in the body's own frame. For a body at (10, 0) turned by 90 degrees, point (1,
  // 0) becomes (10, 1), while vector (5, 0) is only rotated and becomes (0, 5).
  if (kind == APPLY_LOCAL_FORCE || kind == APPLY_LOCAL_IMPULSE) {
    point = body->GetWorldPoint(point);
    vector = body->GetWorldVector(vector);
  }
  // Forces go through the object, impulses straight to the body, where they change the velocity at
  // once; the true wakes a sleeping body.
  if (kind == APPLY_FORCE || kind == APPLY_LOCAL_FORCE) o->ApplyForce(vector, point);
  else body->ApplyLinearImpulse(vector, point, true);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Force, 4) { Apply(self, args, APPLY_FORCE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Impulse, 4) { Apply(self, args, APPLY_IMPULSE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Local_Force, 4) { Apply(self, args, APPLY_LOCAL_FORCE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Local_Impulse, 4) { Apply(self, args, APPLY_LOCAL_IMPULSE); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Torque, 1) {
  CPhysicsObject* o = Body(self);
  const float torque = Arg_GetFloat(args, 0);
  // Torque has no length to scale, so a world is not required; Unlocked accepts null.
  if (!o || !Fit({}, {torque}) || !Unlocked(Physics_CurrentWorld())) return;
  if (o->m_pBody->GetType() == b2_dynamicBody) o->ApplyTorque(torque);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Angular_Impulse, 1) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  const float impulse = Arg_GetFloat(args, 0);
  if (!world || !Fit({}, {impulse}) || !Unlocked(world)) return;
  if (o->m_pBody->GetType() == b2_dynamicBody) o->m_pBody->ApplyAngularImpulse(impulse, true);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Mass_Properties, 4) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  b2MassData data;
  data.mass = Arg_GetFloat(args, 0);
  // Of the four numbers only the centre is scaled; mass and inertia are taken as the library's own
  // units.
  data.center.Set(Arg_GetFloat(args, 1) * world->m_scale, Arg_GetFloat(args, 2) * world->m_scale);
  data.I = Arg_GetFloat(args, 3);
  if (!Fit({data.center.x, data.center.y}, {data.mass, data.I}) || !Unlocked(world)) return;
  // The library keeps the inertia about the centre: I - mass x |centre|^2 must
  // stay positive (a mass not above 0 counts as 1); mass and inertia within
  // what its floats hold.
  const float mass = data.mass > 0 ? data.mass : 1.0f;
  // With mass 2 and centre (3, 0) the product is 2 x 9 = 18: an inertia of 20 leaves 2, one of 18
  // leaves nothing and is refused. Bodies that are not dynamic or have fixed rotation, and an
  // inertia not above 0, skip this, since SetMassData then does not use the inertia.
  if (o->m_pBody->GetType() == b2_dynamicBody && !o->m_pBody->IsFixedRotation() && data.I > 0 &&
      !Physics_MassDataFits(mass, data.center, data.I)) {
    Physics_Error("The inertia given to physics_mass_properties must exceed the mass times the squared distance of "
                  "the centre, and mass and inertia stay within %g and %g",
                  double(PHYSICS_MAX_MASS), double(PHYSICS_MAX_INERTIA));
    return;
  }
  // Catches a heavy mass on the dynamic bodies that skipped the test above, such as one with fixed
  // rotation.
  if (o->m_pBody->GetType() == b2_dynamicBody && data.mass > PHYSICS_MAX_MASS) {
    Physics_Error("The mass given to physics_mass_properties must not be above %g", double(PHYSICS_MAX_MASS));
    return;
  }
  // Lasts until the mass is next computed from the fixtures, as F_PHYSICS_Set_Density does through
  // ResetMassData.
  o->m_pBody->SetMassData(&data);
}

// Gives -1 when the instance has no body but 0 when the body has no fixture with that id, so a
// script cannot tell a missing fixture from a value of 0.
template <typename Read>
void GetFixtureValue(SValue& result, CGameInstance* self, SValue* args, Read read) {
  SValue_SetReal(result, -1);
  CPhysicsObject* o = Body(self);
  if (!o) return;
  b2Fixture* f = o->FindFixture(Arg_GetInt32(args, 0));
  SValue_SetReal(result, f ? read(f) : 0.0);
}
// Runs the checks before the write, so the lambdas get a bounded number and an unlocked world. The
// result stays 0 on success and failure alike, and an unknown fixture id is passed over without a
// message.
template <typename Write>
void SetFixtureValue(SValue& result, CGameInstance* self, SValue* args, Write write) {
  SValue_SetReal(result, 0);
  CPhysicsObject* o = Body(self);
  const float value = Arg_GetFloat(args, 1);
  if (!o || !Fit({}, {value}) || !Unlocked(Physics_CurrentWorld())) return;
  if (b2Fixture* f = o->FindFixture(Arg_GetInt32(args, 0))) write(f, value);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Friction, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetFriction()); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Density, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetDensity()); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Restitution, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetRestitution()); });
}
// Contacts that already exist keep the friction they were given when they began.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Friction, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) { f->SetFriction(v); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Density, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) {
    if (v < 0) {
      Physics_Error("A density must not be negative");
      return;
    }
    // Only dynamic bodies have a mass, so the limit is not applied to others.
    if (f->GetBody()->GetType() == b2_dynamicBody && !Physics_MassFits(*f->GetShape(), v)) {
      Physics_Error("The density %g gives a physics fixture a mass or inertia the physics world cannot hold",
                    double(v));
      return;
    }
    // SetDensity alone leaves the body's mass as it was. ResetMassData has to follow it, to sum
    // the fixtures again with the new density.
    f->SetDensity(v);
    f->GetBody()->ResetMassData();
  });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Restitution, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) { f->SetRestitution(v); });
}

// Argument 0 selects the instances and argument 1 is the fixture id. The result is that of the
// last live instance with a body, or -1 when there was none; instances without a body are passed
// over quietly.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Remove_Fixture, 2) {
  SValue_SetReal(result, -1);
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("physics_remove_fixture() %s", kPhysicsNoWorld);
    return;
  }
  if (!Unlocked(world)) return;
  const int32_t id = Arg_GetInt32(args, 1);
  SInstanceIterator it;
  for (it.Begin(Arg_GetInt32(args, 0), self, other); CGameInstance* i = it.Current(); it.Next()) {
    if (!Instance_Live(i)) continue;
    if (CPhysicsObject* o = Physics_ObjectOf(i)) SValue_SetReal(result, o->RemoveFixture(id));
  }
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Test_Overlap, 4) {
  SValue_SetReal(result, 0);
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  const float x = Arg_GetFloat(args, 0) * world->m_scale, y = Arg_GetFloat(args, 1) * world->m_scale;
  // The script gives degrees, the overlap test takes radians: 180 becomes about 3.14.
  const float angle = Arg_GetFloat(args, 2) * PHYSICS_DEG_TO_RAD;
  if (!Fit({x, y}, {angle})) return;
  int32_t target = Arg_GetInt32(args, 3);
  // A target of -1 is swapped for the caller's own id before the iterator sees it.
  if (target == -1) target = self->m_id;
  SInstanceIterator it;
  for (it.Begin(target, self, other); CGameInstance* i = it.Current(); it.Next()) {
    if (!Instance_Live(i)) continue;
    // The first hit settles the answer, so the remaining instances are not tested.
    if (world->TestOverlap(self, i, x, y, angle)) {
      SValue_SetReal(result, 1);
      return;
    }
  }
}

}  // namespace

void InitPhysicsFunctions() {
  static const SBuiltinRow kRows[] = {
#define VANTOR_PHYSICS_FUNCTION(name, handler, count, flag) {name, handler, count, flag},
#include "physics/physics_function_list.h"
#undef VANTOR_PHYSICS_FUNCTION
  };
  // Guards the length of the included list. The 39 handlers of this file and the 15 and 44
  // declared in physics_handlers.h add up to 98, so a new function needs a list entry and a new
  // number here.
  static_assert(sizeof kRows / sizeof kRows[0] == 98);
  Code_Function_RegisterRows(kRows);
}

// Entry i belongs to row i of the table above, as both come from the same list. The array is
// static, so the pointer stays valid; its length is not returned, so the caller has to know it.
const TBuiltinHandler* Physics_FunctionHandlers() {
  static const TBuiltinHandler kHandlers[] = {
#define VANTOR_PHYSICS_FUNCTION(name, handler, count, flag) handler,
#include "physics/physics_function_list.h"
#undef VANTOR_PHYSICS_FUNCTION
  };
  return kHandlers;
}

#undef FIXTURE_SETTER
