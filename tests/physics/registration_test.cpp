// The physics area's registration: its 98 names in order with their
// argument counts and registry flags.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "physics/physics_functions.h"

namespace { namespace VANTOR_UNITY_ID {

// Each row is compared with the registry slot at the same distance from where this area starts, so
// the order of the rows is part of what is tested. A function registered between two others needs
// its row at the same place here; otherwise every later row is compared with its neighbour and
// fails too.
TEST(PhysicsRegistration, NinetyEightNamesInOrder) {
  // The loop below runs to the literal 98 and not to the size of this array. A row added or
  // removed therefore means changing both 98s, in the count check and in the loop; with fewer rows
  // than the literal the loop would read past the end.
  const struct {
    const char* name;
    int32_t count;
  } kNames[] = {
      {"physics_world_create", 1},
      {"physics_world_gravity", 2},
      {"physics_world_update_speed", 1},
      {"physics_world_update_iterations", 1},
      {"physics_world_draw_debug", 1},
      {"physics_pause_enable", 1},
      {"physics_fixture_create", 0},
      {"physics_fixture_set_kinematic", 1},
      {"physics_fixture_set_awake", 2},
      {"physics_fixture_set_density", 2},
      {"physics_fixture_set_restitution", 2},
      {"physics_fixture_set_friction", 2},
      {"physics_fixture_set_collision_group", 2},
      {"physics_fixture_set_sensor", 2},
      {"physics_fixture_set_linear_damping", 2},
      {"physics_fixture_set_angular_damping", 2},
      {"physics_fixture_set_circle_shape", 2},
      {"physics_fixture_set_box_shape", 3},
      {"physics_fixture_set_edge_shape", 5},
      {"physics_fixture_set_polygon_shape", 1},
      {"physics_fixture_set_chain_shape", 2},
      {"physics_fixture_add_point", 3},
      {"physics_fixture_bind", 2},
      {"physics_fixture_bind_ext", 4},
      {"physics_fixture_delete", 1},
      {"physics_apply_force", 4},
      {"physics_apply_impulse", 4},
      {"physics_apply_angular_impulse", 1},
      {"physics_apply_local_force", 4},
      {"physics_apply_local_impulse", 4},
      {"physics_apply_torque", 1},
      {"physics_mass_properties", 4},
      {"physics_draw_debug", 0},
      {"physics_test_overlap", 4},
      {"physics_remove_fixture", 2},
      {"physics_get_friction", 1},
      {"physics_get_density", 1},
      {"physics_get_restitution", 1},
      {"physics_set_friction", 2},
      {"physics_set_density", 2},
      {"physics_set_restitution", 2},
      {"physics_joint_distance_create", 7},
      {"physics_joint_rope_create", 8},
      {"physics_joint_revolute_create", 11},
      {"physics_joint_prismatic_create", 13},
      {"physics_joint_pulley_create", 12},
      {"physics_joint_wheel_create", 12},
      {"physics_joint_gear_create", 5},
      {"physics_joint_weld_create", 8},
      {"physics_joint_friction_create", 7},
      {"physics_joint_enable_motor", 2},
      {"physics_joint_get_value", 2},
      {"physics_joint_set_value", 3},
      {"physics_joint_delete", 1},
      {"physics_particle_create", 8},
      {"physics_particle_delete", 1},
      {"physics_particle_delete_region_circle", 3},
      {"physics_particle_delete_region_box", 4},
      {"physics_particle_delete_region_poly", 1},
      {"physics_particle_set_flags", 2},
      {"physics_particle_set_category_flags", 2},
      {"physics_particle_draw", 4},
      {"physics_particle_draw_ext", 9},
      {"physics_particle_count", 0},
      {"physics_particle_get_data", 2},
      {"physics_particle_get_data_particle", 2},
      {"physics_particle_group_begin", 12},
      {"physics_particle_group_circle", 2},
      {"physics_particle_group_box", 3},
      {"physics_particle_group_polygon", 1},
      {"physics_particle_group_add_point", 3},
      {"physics_particle_group_end", 0},
      {"physics_particle_group_join", 2},
      {"physics_particle_group_delete", 1},
      {"physics_particle_group_count", 1},
      {"physics_particle_group_get_data", 3},
      {"physics_particle_group_get_mass", 1},
      {"physics_particle_group_get_inertia", 1},
      {"physics_particle_group_get_centre_x", 1},
      {"physics_particle_group_get_centre_y", 1},
      {"physics_particle_group_get_vel_x", 1},
      {"physics_particle_group_get_vel_y", 1},
      {"physics_particle_group_get_ang_vel", 1},
      {"physics_particle_group_get_x", 1},
      {"physics_particle_group_get_y", 1},
      {"physics_particle_group_get_angle", 1},
      {"physics_particle_set_group_flags", 2},
      {"physics_particle_get_group_flags", 1},
      {"physics_particle_get_max_count", 0},
      {"physics_particle_get_radius", 0},
      {"physics_particle_get_density", 0},
      {"physics_particle_get_damping", 0},
      {"physics_particle_get_gravity_scale", 0},
      {"physics_particle_set_max_count", 1},
      {"physics_particle_set_radius", 1},
      {"physics_particle_set_density", 1},
      {"physics_particle_set_damping", 1},
      {"physics_particle_set_gravity_scale", 1},
  };
  // Registry flag 0: the friction joint and the particle queries and settings.
  auto flagZero = [](const std::string& n) {
    // These are whole-name comparisons except for the region prefix, which takes in the circle,
    // box and poly variants. The plain physics_particle_delete does not start with that prefix and
    // keeps flag 1.
    if (n == "physics_joint_friction_create" || n.starts_with("physics_particle_delete_region_") ||
        n == "physics_particle_set_flags" || n == "physics_particle_set_category_flags" ||
        n == "physics_particle_set_group_flags" || n == "physics_particle_get_group_flags")
      return true;
    // Ten group queries match here, from get_mass to get_angle. The exception is get_data, which
    // has flag 1, and physics_particle_group_count lacks the "get_" part, so it stays at 1 as
    // well.
    if (n.starts_with("physics_particle_group_get_") && n != "physics_particle_group_get_data") return true;
    // Five settings with a getter and a setter each give ten names. The match is on the whole
    // name, so "max_count" does not catch physics_particle_count.
    for (const char* setting : {"max_count", "radius", "density", "damping", "gravity_scale"})
      if (n == std::string("physics_particle_get_") + setting || n == std::string("physics_particle_set_") + setting)
        return true;
    // With the one joint, three region deletions, four flag functions, ten group queries and ten
    // settings, 28 rows expect flag 0 and the other 70 come here and expect 1.
    return false;
  };
  // The registry is global and may already hold entries when this test runs, so the count is taken
  // before registering and every later index is relative to it.
  const int32_t first = Code_Function_Count;
  InitPhysicsFunctions();
  // An ASSERT and not an EXPECT: after a wrong count the loop would look at slots this call did
  // not fill, so the test has to stop here.
  ASSERT_EQ(Code_Function_Count - first, 98);
  for (int32_t i = 0; i < 98; ++i) {
    const SBuiltinEntry& entry = *Code_Function_Table[first + i];
    // Names the expected function in each failure message, since the checks below would otherwise
    // show just two differing values.
    SCOPED_TRACE(kNames[i].name);
    // Compares the characters; EXPECT_EQ on two char pointers would compare their addresses.
    EXPECT_STREQ(entry.name, kNames[i].name);
    EXPECT_EQ(entry.argumentCount, kNames[i].count);
    EXPECT_EQ(entry.flag, flagZero(kNames[i].name) ? 0 : 1);
    // Checks that a handler is present, not which one it is.
    EXPECT_NE(entry.handler, nullptr);
  }
}

}  }  // namespace
