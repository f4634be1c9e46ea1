// The physics handlers kept outside physics_functions.cpp, for its
// registration table.
#pragma once

#include "foundation/builtins.h"

// What a physics built-in reports when the room has no physics world.
inline constexpr const char* kPhysicsNoWorld = "The current room does not have a physics world representation";

// These are declarations only. The tables in physics_functions.cpp name each handler of the
// function list as a plain identifier, so one that is neither declared here nor defined there
// stops the build at the table, while one declared here without a definition fails at link time.
// Keep each name spelled the same in the list, here and at its definition.
VANTOR_BUILTIN(F_PHYSICS_World_Draw_Debug);
VANTOR_BUILTIN(F_PHYSICS_Draw_Debug);
// The joint handlers, from here down to F_PHYSICS_Joint_Delete, are written out one by one, unlike
// the particle names, which come from a macro list. The joint records, their ids and the rules for
// deleting them live in physics_joint.cpp.
VANTOR_BUILTIN(F_PHYSICS_Joint_Distance_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Rope_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Revolute_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Prismatic_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Pulley_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Wheel_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Gear_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Weld_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Friction_Create);
VANTOR_BUILTIN(F_PHYSICS_Joint_Enable_Motor);
// What a joint value code means, and its unit, is settled in PhysicsJoint_GetValue and
// PhysicsJoint_SetValue. The two do not use the same units throughout: a length is read in pixels
// but written in metres.
VANTOR_BUILTIN(F_PHYSICS_Joint_Get_Value);
VANTOR_BUILTIN(F_PHYSICS_Joint_Set_Value);
VANTOR_BUILTIN(F_PHYSICS_Joint_Delete);

// The liquid-particle names: the no-world message with each name's prefix.
#define PHYSICS_PARTICLE_HANDLERS(X)                                                                        \
  X(F_PHYSICS_Particle_Create, "physics_particle_create", true)                                             \
  X(F_PHYSICS_Particle_Delete, "physics_particle_delete", false)                                            \
  X(F_PHYSICS_Particle_Delete_Region_Circle, "physics_particle_delete_region_circle", false)                \
  X(F_PHYSICS_Particle_Delete_Region_Box, "physics_particle_delete_region_box", false)                      \
  X(F_PHYSICS_Particle_Delete_Region_Poly, "physics_particle_delete_region_poly", false)                    \
  X(F_PHYSICS_Particle_Set_Flags, "physics_particle_set_flags", false)                                      \
  X(F_PHYSICS_Particle_Set_Category_Flags, "physics_particle_set_category_flags", false)                    \
  X(F_PHYSICS_Particle_Draw, "physics_particles_draw", false)                                               \
  X(F_PHYSICS_Particle_Draw_Ext, "physics_particles_draw", false)                                           \
  X(F_PHYSICS_Particle_Count, "physics_particle_count", true)                                               \
  X(F_PHYSICS_Particle_Get_Data, "physics_particle_data", false)                                            \
  X(F_PHYSICS_Particle_Get_Data_Particle, "physics_particle_get_data_particle", false)                      \
  X(F_PHYSICS_Particle_Group_Begin, "physics_particle_group_begin", false)                                  \
  X(F_PHYSICS_Particle_Group_Circle, "physics_particle_group_circle", false)                                \
  X(F_PHYSICS_Particle_Group_Box, "physics_particle_group_box", false)                                      \
  X(F_PHYSICS_Particle_Group_Polygon, "physics_particle_group_polygon", false)                              \
  X(F_PHYSICS_Particle_Group_Add_Point, "physics_particle_group_add_point", false)                          \
  X(F_PHYSICS_Particle_Group_End, "physics_particle_group_end", true)                                       \
  X(F_PHYSICS_Particle_Group_Join, "physics_particle_group_join", false)                                    \
  X(F_PHYSICS_Particle_Group_Delete, "physics_particle_group_delete", false)                                \
  X(F_PHYSICS_Particle_Group_Count, "physics_particle_group_count", true)                                   \
  X(F_PHYSICS_Particle_Group_Get_Data, "physics_particle_group_get_data", false)                            \
  X(F_PHYSICS_Particle_Group_Get_Mass, "physics_particle_group_get_mass", true)                             \
  X(F_PHYSICS_Particle_Group_Get_Inertia, "physics_particle_group_get_inertia", true)                       \
  X(F_PHYSICS_Particle_Group_Get_Centre_X, "physics_particle_group_get_centre_x", true)                     \
  X(F_PHYSICS_Particle_Group_Get_Centre_Y, "physics_particle_group_get_centre_y", true)                     \
  X(F_PHYSICS_Particle_Group_Get_Vel_X, "physics_particle_group_get_vel_x", true)                           \
  X(F_PHYSICS_Particle_Group_Get_Vel_Y, "physics_particle_group_get_vel_y", true)                           \
  X(F_PHYSICS_Particle_Group_Get_Ang_Vel, "physics_particle_group_get_ang_vel", true)                       \
  X(F_PHYSICS_Particle_Group_Get_X, "physics_particle_group_get_x", true)                                   \
  X(F_PHYSICS_Particle_Group_Get_Y, "physics_particle_group_get_y", true)                                   \
  X(F_PHYSICS_Particle_Group_Get_Angle, "physics_particle_group_get_angle", true)                           \
  X(F_PHYSICS_Particle_Set_Group_Flags, "physics_particle_set_group_flags", false)                          \
  X(F_PHYSICS_Particle_Get_Group_Flags, "physics_particle_get_group_flags", true)                           \
  X(F_PHYSICS_Particle_Get_Max_Count, "physics_particle_max_count", true)                                   \
  X(F_PHYSICS_Particle_Get_Radius, "physics_particle_radius", true)                                         \
  X(F_PHYSICS_Particle_Get_Density, "physics_particle_density", true)                                       \
  X(F_PHYSICS_Particle_Get_Damping, "physics_particle_damping", true)                                       \
  X(F_PHYSICS_Particle_Get_Gravity_Scale, "physics_particle_gravity_scale", true)                           \
  X(F_PHYSICS_Particle_Set_Max_Count, "physics_particle_set_max_count", false)                              \
  X(F_PHYSICS_Particle_Set_Radius, "physics_particle_set_radius", false)                                    \
  X(F_PHYSICS_Particle_Set_Density, "physics_particle_set_density", false)                                  \
  X(F_PHYSICS_Particle_Set_Damping, "physics_particle_set_damping", false)                                  \
  X(F_PHYSICS_Particle_Set_Gravity_Scale, "physics_particle_set_gravity_scale", false)
// Takes only the first field of an entry; prefix and result are there for other expansions of the
// list. The entry for F_PHYSICS_Particle_Create becomes VANTOR_BUILTIN(F_PHYSICS_Particle_Create);
// and the semicolon belongs to this macro because the entries have no separator between them.
#define PHYSICS_DECLARE_HANDLER(name, prefix, result) VANTOR_BUILTIN(name);
// Produces 44 declarations. Adding an entry to the list declares a handler but does not register
// it: that also takes a row in physics_function_list.h and a new count in InitPhysicsFunctions.
// The helper macro is undefined straight after, while PHYSICS_PARTICLE_HANDLERS stays defined, so
// that an including file can expand the same names in another way.
PHYSICS_PARTICLE_HANDLERS(PHYSICS_DECLARE_HANDLER)
#undef PHYSICS_DECLARE_HANDLER
