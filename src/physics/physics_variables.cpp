/*
 * Turns reads and writes of the phy_ variables into queries and changes of the instance's library
 * body. Getters come from a macro or a small template; setters pass through Settable, which checks
 * world, body, number and lock before anything changes, and then convert units where the value
 * needs it. An accessor returns false when the body, or a world it needs, is missing; a value
 * refused with a message still counts as handled and returns true. The variable list is expanded
 * once to bind the accessors and once for each of the two tables, so one order serves them all.
 */
#include "physics/physics_variables.h"

#include <cmath>

#include "foundation/args.h"
#include "foundation/report_name.h"
#include "foundation/value.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"
#include "physics/physics_fixture.h"
#include "physics/physics_values.h"
#include "physics/physics_world.h"
#include "world/instance.h"
#include "world/object_types.h"

namespace {

bool ReturnReal(SValue* result, double value) {
  SValue_SetReal(*result, value);
  return true;
}

// The body of an instance, and the world when the value needs the scale.
b2Body* BodyOf(CGameInstance* i) {
  CPhysicsObject* object = Physics_ObjectOf(i);
  return object ? object->m_pBody : nullptr;
}

// A setter's checks: the world first when the value is scaled, then the body
// (both failures of the setter); the value must be a finite number and the
// world not inside its step, else a non-fatal message and nothing is set.
CPhysicsObject* Settable(CGameInstance* i, bool scaled, const SValue* value, float& number, bool& failed) {
  // Stays set until a body is found. The setters return !failed, so a missing world or body makes
  // them return false, while a refused number or a locked world further down makes them return
  // true.
  failed = true;
  if (scaled && !Physics_CurrentWorld()) {
    VM_Error("Can not set any physics properties as physics has not been in this room.");
    return nullptr;
  }
  CPhysicsObject* object = Physics_ObjectOf(i);
  if (!object) {
    const SReportName name =
        Error_ReportName(i ? Object_GetName(i->m_objectIndex) : "<undefined>", kMessageNameLimit);
    VM_Error(
        "Can not set the physics property for object \"%.*s%s\", as physics have not been enabled for this object.",
        name.length, name.text, name.marker);
    return nullptr;
  }
  failed = false;
  SValue copy = *value;
  number = float(SValue_ToReal(copy));
  // This bounds the script's own number, before scaling; NaN fails it because NaN does not equal
  // itself. Positions and velocities are checked again in metres by Fits.
  if (!Physics_ValueFits(number)) {
    const SReportName name = Error_ReportName(Object_GetName(i->m_objectIndex), kMessageNameLimit);
    Physics_Error("A physics property of \"%.*s%s\" must be a finite number within %g", name.length, name.text,
                  name.marker, double(PHYSICS_MAX_VALUE));
    return nullptr;
  }
  if (object->m_pBody->GetWorld()->IsLocked()) {
    Physics_Error("The physics world cannot change while it steps");
    return nullptr;
  }
  return object;
}

// 0 without a world. PHY_GET computes it for unscaled values too, but the getters that divide by
// it ask for a world first.
float Scale() {
  CPhysicsWorld* world = Physics_CurrentWorld();
  return world ? world->m_scale : 0;
}

// A position or velocity in the library's units, else a message and false.
bool Fits(CGameInstance* i, float value, bool length) {
  // Checked after scaling: at a scale of 0.1, a position of 20000000 pixels passes Settable's
  // limit of 1e12 but comes to 2e6 metres, over the 1e6 a position may have.
  if (length ? Physics_LengthFits(value) : Physics_ValueFits(value)) return true;
  const SReportName name = Error_ReportName(Object_GetName(i->m_objectIndex), kMessageNameLimit);
  Physics_Error("A physics %s of \"%.*s%s\" must be within %g %s", length ? "position" : "velocity", name.length,
                name.text, name.marker, double(length ? PHYSICS_MAX_LENGTH : PHYSICS_MAX_VALUE),
                length ? "metres" : "metres a second");
  return false;
}

// Builds one getter. The body and, if asked for, the world are tested before expr is evaluated, so
// expr may use body and scale freely.
#define PHY_GET(name, needsWorld, expr)                               \
  bool Get_##name(CGameInstance* i, int32_t, SValue* result) {        \
    b2Body* body = BodyOf(i);                                         \
    if (!body || ((needsWorld) && !Physics_CurrentWorld())) return false; \
    [[maybe_unused]] const float scale = Scale();                     \
    return ReturnReal(result, (expr));                                \
  }

// Library metres divided by the scale give pixels: 3.2 metres at a scale of 0.1 reads as 32. The
// phy_speed values also divide by the game speed to give pixels a frame: 6 metres a second at
// scale 0.1 and 60 frames a second reads as 1. phy_rotation keeps the library's sign, which is the
// opposite of the instance's image angle.
PHY_GET(phy_position_x, true, body->GetPosition().x / scale)
PHY_GET(phy_position_y, true, body->GetPosition().y / scale)
PHY_GET(phy_position_xprevious, true, Physics_ObjectOf(i)->m_previous.x / scale)
PHY_GET(phy_position_yprevious, true, Physics_ObjectOf(i)->m_previous.y / scale)
PHY_GET(phy_rotation, false, body->GetAngle() * PHYSICS_RAD_TO_DEG)
PHY_GET(phy_angular_velocity, false, body->GetAngularVelocity() * PHYSICS_RAD_TO_DEG)
PHY_GET(phy_linear_velocity_x, true, body->GetLinearVelocity().x / scale)
PHY_GET(phy_linear_velocity_y, true, body->GetLinearVelocity().y / scale)
PHY_GET(phy_speed_x, true, body->GetLinearVelocity().x / scale / float(Physics_GameSpeed()))
PHY_GET(phy_speed_y, true, body->GetLinearVelocity().y / scale / float(Physics_GameSpeed()))
PHY_GET(phy_speed, true, body->GetLinearVelocity().Length() / (scale * float(Physics_GameSpeed())))
PHY_GET(phy_angular_damping, false, body->GetAngularDamping())
PHY_GET(phy_linear_damping, false, body->GetLinearDamping())
PHY_GET(phy_bullet, false, body->IsBullet() ? 1 : 0)
PHY_GET(phy_fixed_rotation, false, body->IsFixedRotation() ? 1 : 0)
PHY_GET(phy_active, false, body->IsEnabled() ? 1 : 0)
PHY_GET(phy_mass, false, body->GetMass())
PHY_GET(phy_inertia, false, body->GetInertia())
PHY_GET(phy_com_x, true, body->GetWorldCenter().x / scale)
PHY_GET(phy_com_y, true, body->GetWorldCenter().y / scale)
PHY_GET(phy_dynamic, false, body->GetType() == b2_dynamicBody ? 1 : 0)
PHY_GET(phy_kinematic, false, body->GetType() == b2_kinematicBody ? 1 : 0)
PHY_GET(phy_sleeping, false, body->IsAwake() ? 0 : 1)

// The contact of the collision event that runs; 0 and nothing outside one.
bool Get_phy_collision_points(CGameInstance* i, int32_t, SValue* result) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) return false;
  return ReturnReal(result, world->GetContactPointCount(i));
}
// One reader for the four contact values: kNormal picks the manifold's normal over the point, kY
// the component. A negative index reads point 0, and an index past the last point reads 0 instead
// of failing.
template <bool kNormal, bool kY>
bool Get_contact(CGameInstance* i, int32_t index, SValue* result) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) return false;
  b2Vec2 v;
  if (!world->GetContactPoint(i, index < 0 ? 0 : index, kNormal, v)) return ReturnReal(result, 0);
  return ReturnReal(result, kY ? v.y : v.x);
}

// Moves one axis and hands the body's present value back for the other. A position out of range
// has been reported by Fits and leaves the body where it was.
bool Set_phy_position_x(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, true, v, n, failed);
  if (o && Fits(i, n * Scale(), true)) o->SetPosition(n * Scale(), o->m_pBody->GetPosition().y);
  return !failed;
}
bool Set_phy_position_y(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, true, v, n, failed);
  if (o && Fits(i, n * Scale(), true)) o->SetPosition(o->m_pBody->GetPosition().x, n * Scale());
  return !failed;
}
// Degrees in the library's direction: SetAngle does not negate them, so a rotation of 30 shows as
// an image angle of -30 after the next step.
bool Set_phy_rotation(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (o) o->SetAngle(n);
  return !failed;
}
bool Set_phy_angular_velocity(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (o) o->SetAngularVelocity(n);
  return !failed;
}
// Replaces one component of the velocity and keeps the other. kPerFrame takes pixels a frame
// instead of pixels a second.
template <bool kY, bool kPerFrame>
bool Set_velocity(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, true, v, n, failed);
  if (!o) return !failed;
  // 5 pixels a frame at a scale of 0.1 and 60 frames a second is 5 x 0.1 x 60 = 30 metres a
  // second.
  const float value = n * Scale() * (kPerFrame ? float(Physics_GameSpeed()) : 1.0f);
  if (!Fits(i, value, false)) return true;
  const b2Vec2 now = o->m_pBody->GetLinearVelocity();
  o->SetLinearVelocity(kY ? now.x : value, kY ? value : now.y);
  return true;
}
template <bool kAngular>
bool Set_damping(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (!o) return !failed;
  // Settable admits negative numbers, so the sign is checked here before the value reaches the
  // library.
  if (n < 0) {
    Physics_Error("Damping must not be negative");
    return true;
  }
  if (kAngular) o->m_pBody->SetAngularDamping(n);
  else o->m_pBody->SetLinearDamping(n);
  return true;
}
// Script truth values count as true above 0.5, here and in the two setters that follow: 0.5 itself
// is false.
bool Set_phy_bullet(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (o) o->m_pBody->SetBullet(n > 0.5f);
  return !failed;
}
bool Set_phy_fixed_rotation(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (o) o->m_pBody->SetFixedRotation(n > 0.5f);
  return !failed;
}
bool Set_phy_active(CGameInstance* i, int32_t, const SValue* v) {
  float n;
  bool failed;
  CPhysicsObject* o = Settable(i, false, v, n, failed);
  if (!o) return !failed;
  // Disabling takes the body out of collision and simulation but keeps its fixtures, so it can be
  // enabled again.
  o->m_pBody->SetEnabled(n > 0.5f);
  return !failed;
}

// The accessors of the templates under the names of the list.
constexpr TBuiltinSetter Set_phy_linear_velocity_x = Set_velocity<false, false>;
constexpr TBuiltinSetter Set_phy_linear_velocity_y = Set_velocity<true, false>;
// The second flag is the whole difference from phy_linear_velocity: these values are per frame,
// not per second.
constexpr TBuiltinSetter Set_phy_speed_x = Set_velocity<false, true>;
constexpr TBuiltinSetter Set_phy_speed_y = Set_velocity<true, true>;
constexpr TBuiltinSetter Set_phy_angular_damping = Set_damping<true>;
constexpr TBuiltinSetter Set_phy_linear_damping = Set_damping<false>;
// The first flag picks the normal, the second the y component.
constexpr TBuiltinGetter Get_phy_collision_x = Get_contact<false, false>;
constexpr TBuiltinGetter Get_phy_collision_y = Get_contact<false, true>;
constexpr TBuiltinGetter Get_phy_col_normal_x = Get_contact<true, false>;
constexpr TBuiltinGetter Get_phy_col_normal_y = Get_contact<true, true>;

}  // namespace

// The list header is included with its two macros defined to emit a bind call per entry, the
// variable's name becoming the script name. The macros are undefined afterwards because the tables
// below define them anew.
void Physics_BindVariables() {
#define VANTOR_PHYSICS_VARIABLE(name, getter, setter) Variable_BuiltIn_Bind(#name, getter, setter);
#define VANTOR_PHYSICS_READ_ONLY(name, getter) Variable_BuiltIn_Bind(#name, getter, nullptr);
#include "physics/physics_variable_list.h"
#undef VANTOR_PHYSICS_VARIABLE
#undef VANTOR_PHYSICS_READ_ONLY
}

// Index n here and in Physics_VariableSetters is the same variable, as both tables expand the same
// list. The array is static, so the pointer stays valid.
const TBuiltinGetter* Physics_VariableGetters() {
  static const TBuiltinGetter kGetters[] = {
#define VANTOR_PHYSICS_VARIABLE(name, getter, setter) getter,
#define VANTOR_PHYSICS_READ_ONLY(name, getter) getter,
#include "physics/physics_variable_list.h"
#undef VANTOR_PHYSICS_VARIABLE
#undef VANTOR_PHYSICS_READ_ONLY
  };
  return kGetters;
}

// Read-only variables still take a place, as null; without it the later indices would no longer
// match those of the getters.
const TBuiltinSetter* Physics_VariableSetters() {
  static const TBuiltinSetter kSetters[] = {
#define VANTOR_PHYSICS_VARIABLE(name, getter, setter) setter,
#define VANTOR_PHYSICS_READ_ONLY(name, getter) nullptr,
#include "physics/physics_variable_list.h"
#undef VANTOR_PHYSICS_VARIABLE
#undef VANTOR_PHYSICS_READ_ONLY
  };
  return kSetters;
}

#undef PHY_GET
