// Test settings: environment variables a test run sets to reach what a game
// cannot reach cheaply (a refused request, a bound met at a small size, a
// collection at every catch). Test tooling, never a user option: they exist
// only in builds that build the tests or the fuzz targets (the CMake option
// VANTOR_TEST_SETTINGS, on with VANTOR_TESTS or VANTOR_FUZZ and off in a
// build of the runner alone). In a build without them every look-up below
// answers "unset" at compile time: the program reads none of the variables
// and keeps none of the markers they need.
//
// Every setting is one line of VANTOR_TEST_SETTING_LIST (its name in code,
// its variable) and is read through TestSetting_Text, here only; its owner
// gives it its meaning:
//   VANTOR_TEST_FAIL_ALLOC  requests refused on a script's path
//                           (foundation/memory.h, MemoryManager::Init)
//   VANTOR_TEST_LIMITS      limits set smaller than their real sizes
//                           (TestLimits_Get below)
//   VANTOR_GC_STRESS        a collection at every catch, each collection
//                           checked (interpreter/vm_gc.h)
//   VANTOR_GC_REPORT        each collection at a catch said on standard
//                           error (interpreter/vm_gc.h)
//   VANTOR_TYPES_CHECK      the object types' lists and pairs checked against
//                           a rebuild after every change (world/object_types_check.h)
//   VANTOR_AREA_WALK_ONLY   save-area paths walked part by part alone, as
//                           where the kernel refuses to resolve beneath a
//                           folder (foundation/area_walk.h)
//   VANTOR_AREA_REPORT      how save-area paths are resolved said on standard
//                           error: once "area: resolved by the kernel" or
//                           "area: walked part by part (why)", and "area:
//                           walk of PATH" (below the area's folder) for
//                           each use the walk takes
//                           (foundation/area_walk.h)
// Code kept for a setting alone sits under "if constexpr (kTestSettings)" or
// "#if VANTOR_TEST_SETTINGS". Included by the engine's sources (the build
// header lies in the engine's own generated folder), not by the tests.
#pragma once

#include <cstdint>

#include "test_settings_build.h"  // VANTOR_TEST_SETTINGS: 1 in builds with the settings, else 0

#define VANTOR_TEST_SETTING_LIST(X)             \
  X(kFailAlloc, "VANTOR_TEST_FAIL_ALLOC")       \
  X(kLimits, "VANTOR_TEST_LIMITS")              \
  X(kCollectorStress, "VANTOR_GC_STRESS")       \
  X(kCollectorReport, "VANTOR_GC_REPORT")      \
  X(kTypesCheck, "VANTOR_TYPES_CHECK")          \
  X(kAreaWalkOnly, "VANTOR_AREA_WALK_ONLY")    \
  X(kAreaReport, "VANTOR_AREA_REPORT")

enum class ETestSetting {
#define VANTOR_TEST_SETTING_ENUM(name, variable) name,
  VANTOR_TEST_SETTING_LIST(VANTOR_TEST_SETTING_ENUM)
#undef VANTOR_TEST_SETTING_ENUM
};

// Whether this build reads the test settings.
constexpr bool kTestSettings = VANTOR_TEST_SETTINGS != 0;

#if VANTOR_TEST_SETTINGS
// The setting's text as the environment holds it now (owners read it once,
// at start-up), or null when it is unset or empty.
const char* TestSetting_Text(ETestSetting setting);
// The limit of that name for this run: real unless VANTOR_TEST_LIMITS makes
// it smaller. The setting is "name=count" items separated by commas, read
// at the first look-up, e.g. "physics_pairs=4096,recursion=1360":
//   physics_pairs           fixture pairs a physics step gathers
//   physics_contacts        contacts a physics world holds
//   particle_contacts       the floor of the contacts a particle step makes
//   particle_fixture_pairs  the floor of the particle-fixture pairs a step makes
//   recursion               the script levels a run nests: in an object-runtime
//                           game the levels of calls and of runs started by
//                           built-ins; in any other game the runs started
//                           inside runs (action_execute_script, event_user, a
//                           script run by a function value), each weighing
//                           VM_NATIVE_LEVEL_COST of it
// A count past the real size is the real size. An unknown name or a count
// that is not a whole number above 0 is said on standard error (once) and
// the real size kept.
int64_t TestLimits_Get(const char* name, int64_t real);
// Whether a switch setting is on: set, and not "0".
bool TestSetting_On(ETestSetting setting);
#else
constexpr const char* TestSetting_Text(ETestSetting) { return nullptr; }
constexpr int64_t TestLimits_Get(const char*, int64_t real) { return real; }
constexpr bool TestSetting_On(ETestSetting) { return false; }
#endif
