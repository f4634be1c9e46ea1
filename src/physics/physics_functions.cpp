#include "physics/physics_functions.h"

#include "foundation/args.h"
#include "foundation/value.h"
#include "library/builtin_handler.h"
#include "physics/physics_fixture.h"
#include "physics/physics_handlers.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/instance_iterator.h"
#include "world/room.h"

namespace {

constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";

// The running room's world, or null with the messages of the world calls.
CPhysicsWorld* RoomWorld() {
  if (!Run_Room) {
    Physics_Error("%s", kNoRoom);
    return nullptr;
  }
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) Physics_Error("%s", kNoWorld);
  return world;
}

CPhysicsWorld* World() {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) Physics_Error("%s", kNoWorld);
  return world;
}

CPhysicsFixture* Fixture(SValue* args) {
  CPhysicsFixture* fixture = PhysicsFixture_Find(Arg_GetInt32(args, 0));
  if (!fixture) Physics_Error("%s", kNoFixture);
  return fixture;
}

// Numbers bound for the library: finite, else a message and nothing done.
bool Finite(std::initializer_list<float> values) {
  for (float v : values)
    if (!Physics_Finite(v)) {
      Physics_Error("A physics value must be a finite number");
      return false;
    }
  return true;
}

bool Unlocked(const CPhysicsWorld* world) {
  if (!world || !world->m_world.IsLocked()) return true;
  Physics_Error("The physics world cannot change while it steps");
  return false;
}

CPhysicsObject* Body(CGameInstance* self) {
  CPhysicsObject* object = Physics_ObjectOf(self);
  if (!object) Physics_Error("%s", kNoBody);
  return object;
}

bool Live(const CGameInstance* i) { return !i->m_marked && !i->m_deactivated; }

}  // namespace

// ---- the world ----

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Create, 1) {
  if (!Run_Room) {
    Physics_Error("%s", kNoRoom);
    return;
  }
  const float scale = Arg_GetFloat(args, 0);
  if (!Finite({scale}) || scale <= 0) {
    if (scale <= 0) Physics_Error("The pixels-to-metres scale of a physics world must be above 0");
    return;
  }
  Physics_CreateWorld(Run_Room, scale);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Gravity, 2) {
  if (CPhysicsWorld* world = RoomWorld()) world->SetGravity(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Update_Speed, 1) {
  if (CPhysicsWorld* world = RoomWorld()) world->m_updateSpeed = Arg_GetInt32(args, 0);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_World_Update_Iterations, 1) {
  if (CPhysicsWorld* world = RoomWorld()) world->m_iterations = Arg_GetInt32(args, 0);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Pause_Enable, 1) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("physics_pause_enable() %s", kNoWorld);
    return;
  }
  world->m_paused = Arg_GetBool(args, 0);
}

// ---- fixture templates ----

VANTOR_BUILTIN(F_PHYSICS_Fixture_Create) { SValue_SetReal(result, PhysicsFixture_Create()->m_id); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Delete, 1) { PhysicsFixture_Delete(Arg_GetInt32(args, 0)); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Circle_Shape, 2) {
  CPhysicsFixture* f = Fixture(args);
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
  if (CPhysicsFixture* f = Fixture(args)) f->SetPolygonShape();
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Chain_Shape, 2) {
  if (CPhysicsFixture* f = Fixture(args)) f->SetChainShape(Arg_GetBool(args, 1));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Add_Point, 3) {
  CPhysicsFixture* f = Fixture(args);
  CPhysicsWorld* world = f ? World() : nullptr;
  if (!world) return;
  if (!f->AddPoint(Arg_GetFloat(args, 1) * world->m_scale, Arg_GetFloat(args, 2) * world->m_scale))
    Physics_Error("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

#define FIXTURE_SETTER(name, field, get)                   \
  VANTOR_BUILTIN_ARGS(name, 2) {                           \
    if (CPhysicsFixture* f = Fixture(args)) f->field = get; \
  }
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Density, m_density, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Restitution, m_restitution, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Friction, m_friction, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Collision_Group, m_group, int16_t(Arg_GetInt32(args, 1)))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Sensor, m_sensor, Arg_GetBool(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Linear_Damping, m_linearDamping, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Angular_Damping, m_angularDamping, Arg_GetFloat(args, 1))
FIXTURE_SETTER(F_PHYSICS_Fixture_Set_Awake, m_awake, Arg_GetBool(args, 1))

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Set_Kinematic, 1) {
  if (CPhysicsFixture* f = Fixture(args)) f->m_kinematic = true;
}

namespace {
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
  if (!Finite({ox, oy}) || !Unlocked(world)) return;
  SInstanceIterator it;
  for (it.Begin(Arg_GetInt32(args, 0), self, self); CGameInstance* i = it.Current(); it.Next()) {
    if (!Live(i)) continue;
    SValue_SetReal(result, world->BindFixture(f, i, ox, oy));
  }
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Bind, 2) { Bind(result, self, args, 0, 0); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Fixture_Bind_Ext, 4) {
  Bind(result, self, args, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// ---- bodies ----

namespace {
enum EApply { APPLY_FORCE, APPLY_IMPULSE, APPLY_LOCAL_FORCE, APPLY_LOCAL_IMPULSE };
void Apply(CGameInstance* self, SValue* args, EApply kind) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  const float x = Arg_GetFloat(args, 0) * world->m_scale, y = Arg_GetFloat(args, 1) * world->m_scale;
  const float vx = Arg_GetFloat(args, 2), vy = Arg_GetFloat(args, 3);
  if (!Finite({x, y, vx, vy}) || !Unlocked(world)) return;
  b2Body* body = o->m_pBody;
  if (body->GetType() != b2_dynamicBody) return;
  b2Vec2 point(x, y), vector(vx, vy);
  if (kind == APPLY_LOCAL_FORCE || kind == APPLY_LOCAL_IMPULSE) {
    point = body->GetWorldPoint(point);
    vector = body->GetWorldVector(vector);
  }
  if (kind == APPLY_FORCE || kind == APPLY_LOCAL_FORCE) body->ApplyForce(vector, point, true);
  else body->ApplyLinearImpulse(vector, point, true);
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Force, 4) { Apply(self, args, APPLY_FORCE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Impulse, 4) { Apply(self, args, APPLY_IMPULSE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Local_Force, 4) { Apply(self, args, APPLY_LOCAL_FORCE); }
VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Local_Impulse, 4) { Apply(self, args, APPLY_LOCAL_IMPULSE); }

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Torque, 1) {
  CPhysicsObject* o = Body(self);
  const float torque = Arg_GetFloat(args, 0);
  if (!o || !Finite({torque}) || !Unlocked(Physics_CurrentWorld())) return;
  if (o->m_pBody->GetType() == b2_dynamicBody) o->m_pBody->ApplyTorque(torque, true);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Apply_Angular_Impulse, 1) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  const float impulse = Arg_GetFloat(args, 0);
  if (!world || !Finite({impulse}) || !Unlocked(world)) return;
  if (o->m_pBody->GetType() == b2_dynamicBody) o->m_pBody->ApplyAngularImpulse(impulse, true);
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Mass_Properties, 4) {
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  b2MassData data;
  data.mass = Arg_GetFloat(args, 0);
  data.center.Set(Arg_GetFloat(args, 1) * world->m_scale, Arg_GetFloat(args, 2) * world->m_scale);
  data.I = Arg_GetFloat(args, 3);
  if (!Finite({data.mass, data.center.x, data.center.y, data.I}) || !Unlocked(world)) return;
  // The library keeps the inertia about the centre: I - mass x |centre|^2 must stay positive.
  const float mass = data.mass > 0 ? data.mass : 1.0f;
  if (o->m_pBody->GetType() == b2_dynamicBody && !o->m_pBody->IsFixedRotation() && data.I > 0 &&
      data.I - mass * b2Dot(data.center, data.center) <= 0) {
    Physics_Error("The inertia given to physics_mass_properties must exceed the mass times the squared distance of "
                  "the centre");
    return;
  }
  o->m_pBody->SetMassData(&data);
}

namespace {
template <typename Read>
void GetFixtureValue(SValue& result, CGameInstance* self, SValue* args, Read read) {
  SValue_SetReal(result, -1);
  CPhysicsObject* o = Body(self);
  if (!o) return;
  b2Fixture* f = o->FindFixture(Arg_GetInt32(args, 0));
  SValue_SetReal(result, f ? read(f) : 0.0);
}
template <typename Write>
void SetFixtureValue(SValue& result, CGameInstance* self, SValue* args, Write write) {
  SValue_SetReal(result, 0);
  CPhysicsObject* o = Body(self);
  const float value = Arg_GetFloat(args, 1);
  if (!o || !Finite({value}) || !Unlocked(Physics_CurrentWorld())) return;
  if (b2Fixture* f = o->FindFixture(Arg_GetInt32(args, 0))) write(f, value);
}
}  // namespace

VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Friction, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetFriction()); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Density, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetDensity()); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Get_Restitution, 1) {
  GetFixtureValue(result, self, args, [](b2Fixture* f) { return double(f->GetRestitution()); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Friction, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) { f->SetFriction(v); });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Density, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) {
    if (v < 0) {
      Physics_Error("A density must not be negative");
      return;
    }
    f->SetDensity(v);
    f->GetBody()->ResetMassData();
  });
}
VANTOR_BUILTIN_ARGS(F_PHYSICS_Set_Restitution, 2) {
  SetFixtureValue(result, self, args, [](b2Fixture* f, float v) { f->SetRestitution(v); });
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Remove_Fixture, 2) {
  SValue_SetReal(result, -1);
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("physics_remove_fixture() %s", kNoWorld);
    return;
  }
  if (!Unlocked(world)) return;
  const int32_t id = Arg_GetInt32(args, 1);
  SInstanceIterator it;
  for (it.Begin(Arg_GetInt32(args, 0), self, other); CGameInstance* i = it.Current(); it.Next()) {
    if (!Live(i)) continue;
    if (CPhysicsObject* o = Physics_ObjectOf(i)) SValue_SetReal(result, o->RemoveFixture(id));
  }
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Test_Overlap, 4) {
  SValue_SetReal(result, 0);
  CPhysicsObject* o = Body(self);
  CPhysicsWorld* world = o ? World() : nullptr;
  if (!world) return;
  const float x = Arg_GetFloat(args, 0) * world->m_scale, y = Arg_GetFloat(args, 1) * world->m_scale;
  const float angle = Arg_GetFloat(args, 2) * PHYSICS_DEG_TO_RAD;
  if (!Finite({x, y, angle})) return;
  int32_t target = Arg_GetInt32(args, 3);
  if (target == -1) target = self->m_id;
  SInstanceIterator it;
  for (it.Begin(target, self, other); CGameInstance* i = it.Current(); it.Next()) {
    if (!Live(i)) continue;
    if (world->TestOverlap(self, i, x, y, angle)) {
      SValue_SetReal(result, 1);
      return;
    }
  }
}

void InitPhysicsFunctions() {
  static const SBuiltinRow kRows[] = {
      {"physics_world_create", F_PHYSICS_World_Create, 1, 1},
      {"physics_world_gravity", F_PHYSICS_World_Gravity, 2, 1},
      {"physics_world_update_speed", F_PHYSICS_World_Update_Speed, 1, 1},
      {"physics_world_update_iterations", F_PHYSICS_World_Update_Iterations, 1, 1},
      {"physics_world_draw_debug", F_PHYSICS_World_Draw_Debug, 1, 1},
      {"physics_pause_enable", F_PHYSICS_Pause_Enable, 1, 1},
      {"physics_fixture_create", F_PHYSICS_Fixture_Create, 0, 1},
      {"physics_fixture_set_kinematic", F_PHYSICS_Fixture_Set_Kinematic, 1, 1},
      {"physics_fixture_set_awake", F_PHYSICS_Fixture_Set_Awake, 2, 1},
      {"physics_fixture_set_density", F_PHYSICS_Fixture_Set_Density, 2, 1},
      {"physics_fixture_set_restitution", F_PHYSICS_Fixture_Set_Restitution, 2, 1},
      {"physics_fixture_set_friction", F_PHYSICS_Fixture_Set_Friction, 2, 1},
      {"physics_fixture_set_collision_group", F_PHYSICS_Fixture_Set_Collision_Group, 2, 1},
      {"physics_fixture_set_sensor", F_PHYSICS_Fixture_Set_Sensor, 2, 1},
      {"physics_fixture_set_linear_damping", F_PHYSICS_Fixture_Set_Linear_Damping, 2, 1},
      {"physics_fixture_set_angular_damping", F_PHYSICS_Fixture_Set_Angular_Damping, 2, 1},
      {"physics_fixture_set_circle_shape", F_PHYSICS_Fixture_Set_Circle_Shape, 2, 1},
      {"physics_fixture_set_box_shape", F_PHYSICS_Fixture_Set_Box_Shape, 3, 1},
      {"physics_fixture_set_edge_shape", F_PHYSICS_Fixture_Set_Edge_Shape, 5, 1},
      {"physics_fixture_set_polygon_shape", F_PHYSICS_Fixture_Set_Polygon_Shape, 1, 1},
      {"physics_fixture_set_chain_shape", F_PHYSICS_Fixture_Set_Chain_Shape, 2, 1},
      {"physics_fixture_add_point", F_PHYSICS_Fixture_Add_Point, 3, 1},
      {"physics_fixture_bind", F_PHYSICS_Fixture_Bind, 2, 1},
      {"physics_fixture_bind_ext", F_PHYSICS_Fixture_Bind_Ext, 4, 1},
      {"physics_fixture_delete", F_PHYSICS_Fixture_Delete, 1, 1},
      {"physics_apply_force", F_PHYSICS_Apply_Force, 4, 1},
      {"physics_apply_impulse", F_PHYSICS_Apply_Impulse, 4, 1},
      {"physics_apply_angular_impulse", F_PHYSICS_Apply_Angular_Impulse, 1, 1},
      {"physics_apply_local_force", F_PHYSICS_Apply_Local_Force, 4, 1},
      {"physics_apply_local_impulse", F_PHYSICS_Apply_Local_Impulse, 4, 1},
      {"physics_apply_torque", F_PHYSICS_Apply_Torque, 1, 1},
      {"physics_mass_properties", F_PHYSICS_Mass_Properties, 4, 1},
      {"physics_draw_debug", F_PHYSICS_Draw_Debug, 0, 1},
      {"physics_test_overlap", F_PHYSICS_Test_Overlap, 4, 1},
      {"physics_remove_fixture", F_PHYSICS_Remove_Fixture, 2, 1},
      {"physics_get_friction", F_PHYSICS_Get_Friction, 1, 1},
      {"physics_get_density", F_PHYSICS_Get_Density, 1, 1},
      {"physics_get_restitution", F_PHYSICS_Get_Restitution, 1, 1},
      {"physics_set_friction", F_PHYSICS_Set_Friction, 2, 1},
      {"physics_set_density", F_PHYSICS_Set_Density, 2, 1},
      {"physics_set_restitution", F_PHYSICS_Set_Restitution, 2, 1},
      {"physics_joint_distance_create", F_PHYSICS_Joint_Distance_Create, 7, 1},
      {"physics_joint_rope_create", F_PHYSICS_Joint_Rope_Create, 8, 1},
      {"physics_joint_revolute_create", F_PHYSICS_Joint_Revolute_Create, 11, 1},
      {"physics_joint_prismatic_create", F_PHYSICS_Joint_Prismatic_Create, 13, 1},
      {"physics_joint_pulley_create", F_PHYSICS_Joint_Pulley_Create, 12, 1},
      {"physics_joint_wheel_create", F_PHYSICS_Joint_Wheel_Create, 12, 1},
      {"physics_joint_gear_create", F_PHYSICS_Joint_Gear_Create, 5, 1},
      {"physics_joint_weld_create", F_PHYSICS_Joint_Weld_Create, 8, 1},
      {"physics_joint_friction_create", F_PHYSICS_Joint_Friction_Create, 7, 0},
      {"physics_joint_enable_motor", F_PHYSICS_Joint_Enable_Motor, 2, 1},
      {"physics_joint_get_value", F_PHYSICS_Joint_Get_Value, 2, 1},
      {"physics_joint_set_value", F_PHYSICS_Joint_Set_Value, 3, 1},
      {"physics_joint_delete", F_PHYSICS_Joint_Delete, 1, 1},
      {"physics_particle_create", F_PHYSICS_Particle_Create, 8, 1},
      {"physics_particle_delete", F_PHYSICS_Particle_Delete, 1, 1},
      {"physics_particle_delete_region_circle", F_PHYSICS_Particle_Delete_Region_Circle, 3, 0},
      {"physics_particle_delete_region_box", F_PHYSICS_Particle_Delete_Region_Box, 4, 0},
      {"physics_particle_delete_region_poly", F_PHYSICS_Particle_Delete_Region_Poly, 1, 0},
      {"physics_particle_set_flags", F_PHYSICS_Particle_Set_Flags, 2, 0},
      {"physics_particle_set_category_flags", F_PHYSICS_Particle_Set_Category_Flags, 2, 0},
      {"physics_particle_draw", F_PHYSICS_Particle_Draw, 4, 1},
      {"physics_particle_draw_ext", F_PHYSICS_Particle_Draw_Ext, 9, 1},
      {"physics_particle_count", F_PHYSICS_Particle_Count, 0, 1},
      {"physics_particle_get_data", F_PHYSICS_Particle_Get_Data, 2, 1},
      {"physics_particle_get_data_particle", F_PHYSICS_Particle_Get_Data_Particle, 2, 1},
      {"physics_particle_group_begin", F_PHYSICS_Particle_Group_Begin, 12, 1},
      {"physics_particle_group_circle", F_PHYSICS_Particle_Group_Circle, 2, 1},
      {"physics_particle_group_box", F_PHYSICS_Particle_Group_Box, 3, 1},
      {"physics_particle_group_polygon", F_PHYSICS_Particle_Group_Polygon, 1, 1},
      {"physics_particle_group_add_point", F_PHYSICS_Particle_Group_Add_Point, 3, 1},
      {"physics_particle_group_end", F_PHYSICS_Particle_Group_End, 0, 1},
      {"physics_particle_group_join", F_PHYSICS_Particle_Group_Join, 2, 1},
      {"physics_particle_group_delete", F_PHYSICS_Particle_Group_Delete, 1, 1},
      {"physics_particle_group_count", F_PHYSICS_Particle_Group_Count, 1, 1},
      {"physics_particle_group_get_data", F_PHYSICS_Particle_Group_Get_Data, 3, 1},
      {"physics_particle_group_get_mass", F_PHYSICS_Particle_Group_Get_Mass, 1, 0},
      {"physics_particle_group_get_inertia", F_PHYSICS_Particle_Group_Get_Inertia, 1, 0},
      {"physics_particle_group_get_centre_x", F_PHYSICS_Particle_Group_Get_Centre_X, 1, 0},
      {"physics_particle_group_get_centre_y", F_PHYSICS_Particle_Group_Get_Centre_Y, 1, 0},
      {"physics_particle_group_get_vel_x", F_PHYSICS_Particle_Group_Get_Vel_X, 1, 0},
      {"physics_particle_group_get_vel_y", F_PHYSICS_Particle_Group_Get_Vel_Y, 1, 0},
      {"physics_particle_group_get_ang_vel", F_PHYSICS_Particle_Group_Get_Ang_Vel, 1, 0},
      {"physics_particle_group_get_x", F_PHYSICS_Particle_Group_Get_X, 1, 0},
      {"physics_particle_group_get_y", F_PHYSICS_Particle_Group_Get_Y, 1, 0},
      {"physics_particle_group_get_angle", F_PHYSICS_Particle_Group_Get_Angle, 1, 0},
      {"physics_particle_set_group_flags", F_PHYSICS_Particle_Set_Group_Flags, 2, 0},
      {"physics_particle_get_group_flags", F_PHYSICS_Particle_Get_Group_Flags, 1, 0},
      {"physics_particle_get_max_count", F_PHYSICS_Particle_Get_Max_Count, 0, 0},
      {"physics_particle_get_radius", F_PHYSICS_Particle_Get_Radius, 0, 0},
      {"physics_particle_get_density", F_PHYSICS_Particle_Get_Density, 0, 0},
      {"physics_particle_get_damping", F_PHYSICS_Particle_Get_Damping, 0, 0},
      {"physics_particle_get_gravity_scale", F_PHYSICS_Particle_Get_Gravity_Scale, 0, 0},
      {"physics_particle_set_max_count", F_PHYSICS_Particle_Set_Max_Count, 1, 0},
      {"physics_particle_set_radius", F_PHYSICS_Particle_Set_Radius, 1, 0},
      {"physics_particle_set_density", F_PHYSICS_Particle_Set_Density, 1, 0},
      {"physics_particle_set_damping", F_PHYSICS_Particle_Set_Damping, 1, 0},
      {"physics_particle_set_gravity_scale", F_PHYSICS_Particle_Set_Gravity_Scale, 1, 0},
  };
  static_assert(sizeof kRows / sizeof kRows[0] == 98);
  Code_Function_RegisterRows(kRows);
}
