// The liquid-particle built-ins over the current room's world. Without a
// world each reports the no-world message after its prefix and leaves its
// default result (-1 for the handlers with a result).
#include <vector>

#include "foundation/args.h"
#include "foundation/value.h"
#include "library/buffer_table.h"
#include "library/builtin_handler.h"
#include "library/ds_list.h"
#include "physics/physics_fixture.h"
#include "physics/physics_handlers.h"
#include "physics/physics_particles.h"
#include "physics/physics_world.h"

namespace {

// The gate each handler passes before touching particles. A null return means the message has
// already been reported, so callers just leave. The pointer belongs to the world and is fetched
// again on each call, since the current room's world can change.
CPhysicsParticles* Particles(const char* prefix) {
  CPhysicsWorld* world = Physics_CurrentWorld();
  if (!world) {
    Physics_Error("%s() The current room does not have a physics world representation", prefix);
    return nullptr;
  }
  return &world->Particles();
}

// Reports a bad index itself, so a caller only has to skip its work on null.
IBuffer* BufferArg(const SValue* args, int32_t index) {
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, index));
  if (!buffer) Physics_Error("Illegal Buffer Index");
  return buffer;
}

void Real(SValue& result, double value) { SValue_SetReal(result, value); }

// A group query: -1 without a world, else the value (0 for an empty slot).
void GroupQuery(SValue& result, const SValue* args, const char* prefix, CPhysicsParticles::EGroupQuery what) {
  // The failure value is set first and overwritten only once a world is found, which lets a script
  // tell "no world" (-1) from an empty slot (0).
  Real(result, -1);
  if (CPhysicsParticles* p = Particles(prefix)) Real(result, p->GroupQuery(Arg_GetInt32(args, 0), what));
}

}  // namespace

// The result is what CreateParticle returns. Script order differs from the method's: the category
// comes last here but third there, so the arguments are read into named locals before the call.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Create, 8) {
  Real(result, -1);
  CPhysicsParticles* p = Particles("physics_particle_create");
  if (!p) return;
  const uint32_t flags = Arg_GetUInt32(args, 0);
  const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
  const float vx = Arg_GetFloat(args, 3), vy = Arg_GetFloat(args, 4);
  // Read as signed and cast to unsigned at the call, which keeps the bit pattern of the colour.
  const int32_t colour = Arg_GetInt32(args, 5);
  const float alpha = Arg_GetFloat(args, 6);
  const int32_t category = Arg_GetInt32(args, 7);
  Real(result, p->CreateParticle(flags, uint32_t(colour), category, x, y, vx, vy, alpha));
}

// The index goes through unchecked by this handler, and so does it through DeleteParticle,
// straight to the particle system.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Delete, 1) {
  if (CPhysicsParticles* p = Particles("physics_particle_delete")) p->DeleteParticle(Arg_GetInt32(args, 0));
}

// Centre and radius are in pixels; DeleteInCircle applies the world scale.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Delete_Region_Circle, 3) {
  if (CPhysicsParticles* p = Particles("physics_particle_delete_region_circle"))
    p->DeleteInCircle(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

// Arguments are the centre and then the half width and half height, so 10 and 5 cover a region of
// 20 by 10 pixels.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Delete_Region_Box, 4) {
  if (CPhysicsParticles* p = Particles("physics_particle_delete_region_box"))
    p->DeleteInBox(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// Reads the corners from a list of alternating x and y values in room pixels. The world is looked
// up before the list, so with both absent only the world message appears.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Delete_Region_Poly, 1) {
  CPhysicsParticles* p = Particles("physics_particle_delete_region_poly");
  if (!p) return;
  CDsList* list = DsList_Get(Arg_GetInt32(args, 0));
  if (!list) {
    Physics_Error("Data structure with index does not exist.");
    return;
  }
  const int32_t n = list->Size();
  if (n < 1) return;
  std::vector<float> xy;
  // Copies all but the last value; the last is added below only when the size is even. Six values
  // give three points, while five give two points and drop the unpaired x.
  for (int32_t i = 0; i + 1 < n; ++i) xy.push_back(float(SValue_ToReal(*list->Get(i))));
  if (n % 2 == 0) xy.push_back(float(SValue_ToReal(*list->Get(n - 1))));
  p->DeleteInPolygon(xy);
}

// Replaces the particle's whole flag word, so a script that wants to add one flag must pass the
// old ones too.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Set_Flags, 2) {
  if (CPhysicsParticles* p = Particles("physics_particle_set_flags"))
    p->SetFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

// Category 0 stands for all particles here, as it does when drawing.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Set_Category_Flags, 2) {
  if (CPhysicsParticles* p = Particles("physics_particle_set_category_flags"))
    p->SetCategoryFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

// Arguments are the flag mask, the category filter, the sprite and the frame. Position and colour
// come from the particles themselves.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Draw, 4) {
  CPhysicsParticles* p = Particles("physics_particles_draw");
  if (!p) return;
  p->Draw(Arg_GetUInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3));
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Draw_Ext, 9) {
  CPhysicsParticles* p = Particles("physics_particles_draw");
  if (!p) return;
  const uint32_t mask = Arg_GetUInt32(args, 0);
  const int32_t category = Arg_GetInt32(args, 1), sprite = Arg_GetInt32(args, 2), frame = Arg_GetInt32(args, 3);
  const float xscale = Arg_GetFloat(args, 4), yscale = Arg_GetFloat(args, 5);
  // Converted here because DrawExt takes radians. The group handlers differ: they pass degrees on
  // and GroupBegin converts them.
  const float angle = Arg_GetFloat(args, 6) * PHYSICS_DEG_TO_RAD;
  const int32_t colour = Arg_GetInt32(args, 7);
  const float alpha = Arg_GetFloat(args, 8);
  p->DrawExt(mask, category, sprite, frame, uint32_t(colour), xscale, yscale, angle, alpha);
}

VANTOR_BUILTIN(F_PHYSICS_Particle_Count) {
  Real(result, -1);
  if (CPhysicsParticles* p = Particles("physics_particle_count")) Real(result, p->Count());
}

// Writes every particle in index order. With no particles the range 0 to 0 is turned down by
// DataToBuffer and the buffer is left as it was. The result stays -1 after a successful write too.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Get_Data, 2) {
  Real(result, -1);
  CPhysicsParticles* p = Particles("physics_particle_data");
  if (!p) return;
  IBuffer* buffer = BufferArg(args, 0);
  if (buffer) p->DataToBuffer(buffer, Arg_GetUInt32(args, 1), 0, p->Count());
}

VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Get_Data_Particle, 3) {
  Real(result, -1);
  CPhysicsParticles* p = Particles("physics_particle_get_data_particle");
  if (!p) return;
  const int32_t index = Arg_GetInt32(args, 0);
  IBuffer* buffer = BufferArg(args, 1);
  // The end of the range is exclusive, so one particle is index to index + 1. The comparison keeps
  // that addition from overflowing at the largest int32; other out-of-range indices are dropped by
  // DataToBuffer.
  if (buffer && index < 2147483647) p->DataToBuffer(buffer, Arg_GetUInt32(args, 2), index, index + 1);
}

// Starts the sequence begin, shape, end. This call only stores settings in the world's particles
// object; no group exists until physics_particle_group_end.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Begin, 12) {
  CPhysicsParticles* p = Particles("physics_particle_group_begin");
  if (!p) return;
  const uint32_t flags = Arg_GetUInt32(args, 0), groupFlags = Arg_GetUInt32(args, 1);
  const float x = Arg_GetFloat(args, 2), y = Arg_GetFloat(args, 3), angle = Arg_GetFloat(args, 4);
  const float vx = Arg_GetFloat(args, 5), vy = Arg_GetFloat(args, 6), spin = Arg_GetFloat(args, 7);
  const int32_t colour = Arg_GetInt32(args, 8);
  const float alpha = Arg_GetFloat(args, 9), strength = Arg_GetFloat(args, 10);
  const int32_t category = Arg_GetInt32(args, 11);
  // The method takes colour and category directly after the flags, unlike the script, where they
  // follow the velocities and come last.
  p->GroupBegin(flags, groupFlags, uint32_t(colour), category, x, y, angle, vx, vy, spin, alpha, strength);
}

// Sets the pending shape, replacing whatever an earlier circle, box or polygon call left there.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Circle, 1) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_circle")) p->GroupCircle(Arg_GetFloat(args, 0));
}

// Takes half sizes in pixels; a zero is treated as 1 by GroupBox.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Box, 2) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_box"))
    p->GroupBox(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

// Starts an empty polygon and must come before the points, since it discards those already added.
VANTOR_BUILTIN(F_PHYSICS_Particle_Group_Polygon) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_polygon")) p->GroupPolygon();
}

// Appends one corner relative to the group's position. It does nothing unless a polygon or box is
// pending, or once the point limit is reached.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Add_Point, 2) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_add_point"))
    p->GroupAddPoint(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}

// Returns the slot that the other group handlers take. A result of -1 means either no world or a
// group that could not be created.
VANTOR_BUILTIN(F_PHYSICS_Particle_Group_End) {
  Real(result, -1);
  if (CPhysicsParticles* p = Particles("physics_particle_group_end")) Real(result, p->GroupEnd());
}

// The first slot receives the particles and stays valid; the second is emptied and may be handed
// out again by a later group end.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Join, 2) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_join"))
    p->GroupJoin(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

// An empty or out-of-range slot is ignored without a message.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Delete, 1) {
  if (CPhysicsParticles* p = Particles("physics_particle_group_delete")) p->DeleteGroup(Arg_GetInt32(args, 0));
}

// Gives 0 for a slot without a group, so -1 is left to mean that there is no world.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Count, 1) {
  Real(result, -1);
  if (CPhysicsParticles* p = Particles("physics_particle_group_count"))
    Real(result, p->GroupCount(Arg_GetInt32(args, 0)));
}

// The particle range comes from the group, so no index is needed; an empty slot leaves the buffer
// unwritten.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Group_Get_Data, 3) {
  Real(result, -1);
  CPhysicsParticles* p = Particles("physics_particle_group_get_data");
  if (!p) return;
  const int32_t group = Arg_GetInt32(args, 0);
  IBuffer* buffer = BufferArg(args, 1);
  if (buffer) p->GroupDataToBuffer(group, buffer, Arg_GetUInt32(args, 2));
}

// Each use defines one whole handler. The enumerator is passed bare because the macro adds the
// class scope itself.
#define PHYSICS_GROUP_QUERY(handler, prefix, what) \
  VANTOR_BUILTIN_ARGS(handler, 1) { GroupQuery(result, args, prefix, CPhysicsParticles::what); }
// Positions and velocities come back in pixels and angles in degrees, while mass and inertia stay
// in the physics system's own units.
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Mass, "physics_particle_group_get_mass", kMass)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Inertia, "physics_particle_group_get_inertia", kInertia)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Centre_X, "physics_particle_group_get_centre_x", kCentreX)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Centre_Y, "physics_particle_group_get_centre_y", kCentreY)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Vel_X, "physics_particle_group_get_vel_x", kVelX)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Vel_Y, "physics_particle_group_get_vel_y", kVelY)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Ang_Vel, "physics_particle_group_get_ang_vel", kAngularVel)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_X, "physics_particle_group_get_x", kX)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Y, "physics_particle_group_get_y", kY)
PHYSICS_GROUP_QUERY(F_PHYSICS_Particle_Group_Get_Angle, "physics_particle_group_get_angle", kAngle)
#undef PHYSICS_GROUP_QUERY

VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Set_Group_Flags, 2) {
  // Replaces the group's flag word as a whole. These flags are separate from those on the single
  // particles.
  if (CPhysicsParticles* p = Particles("physics_particle_set_group_flags"))
    p->SetGroupFlags(Arg_GetInt32(args, 0), Arg_GetUInt32(args, 1));
}

// An empty slot reads as 0, the same as a group with no flags set.
VANTOR_BUILTIN_ARGS(F_PHYSICS_Particle_Get_Group_Flags, 1) {
  Real(result, -1);
  if (CPhysicsParticles* p = Particles("physics_particle_get_group_flags"))
    Real(result, p->GetGroupFlags(Arg_GetInt32(args, 0)));
}

// The system settings: the getters report their short prefixes.
#define PHYSICS_SETTING(getter, setter, getPrefix, setPrefix, read, get, set) \
  VANTOR_BUILTIN(getter) {                                                    \
    Real(result, -1);                                                         \
    if (CPhysicsParticles* p = Particles(getPrefix)) Real(result, p->get());  \
  }                                                                           \
  VANTOR_BUILTIN_ARGS(setter, 1) {                                            \
    if (CPhysicsParticles* p = Particles(setPrefix)) p->set(read(args, 0));   \
  }
// Each use defines a getter and setter pair. The read parameter picks how the argument is fetched:
// the count as an integer, the others as floats. Setters write no result, and a value the system
// refuses leaves the old setting in place.
PHYSICS_SETTING(F_PHYSICS_Particle_Get_Max_Count, F_PHYSICS_Particle_Set_Max_Count, "physics_particle_max_count",
                "physics_particle_set_max_count", Arg_GetInt32, MaxCount, SetMaxCount)
PHYSICS_SETTING(F_PHYSICS_Particle_Get_Radius, F_PHYSICS_Particle_Set_Radius, "physics_particle_radius",
                "physics_particle_set_radius", Arg_GetFloat, Radius, SetRadius)
PHYSICS_SETTING(F_PHYSICS_Particle_Get_Density, F_PHYSICS_Particle_Set_Density, "physics_particle_density",
                "physics_particle_set_density", Arg_GetFloat, Density, SetDensity)
PHYSICS_SETTING(F_PHYSICS_Particle_Get_Damping, F_PHYSICS_Particle_Set_Damping, "physics_particle_damping",
                "physics_particle_set_damping", Arg_GetFloat, Damping, SetDamping)
PHYSICS_SETTING(F_PHYSICS_Particle_Get_Gravity_Scale, F_PHYSICS_Particle_Set_Gravity_Scale,
                "physics_particle_gravity_scale", "physics_particle_set_gravity_scale", Arg_GetFloat, GravityScale,
                SetGravityScale)
#undef PHYSICS_SETTING
