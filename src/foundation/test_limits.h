// Limits of the runner that a test run sets smaller than their real sizes,
// so that a test shows what happens at a bound without building a crowd, a
// depth or a size of the real one (under the sanitizers that takes minutes;
// the benches measure the real sizes). Test tooling, not a user option:
// they come only from the environment variable VANTOR_TEST_LIMITS, read
// once, "name=count" items separated by commas, e.g.
// "physics_pairs=4096,physics_contacts=4096,recursion=1360". The names:
//   physics_pairs           fixture pairs a physics step gathers
//   physics_contacts        contacts a physics world holds
//   particle_contacts       the floor of the contacts a particle step makes
//   particle_fixture_pairs  the floor of the particle-fixture pairs a step makes
//   recursion               the script levels an object-runtime game nests
// A count past the real size is the real size. An unknown name or a count
// that is not a whole number above 0 is said on standard error (once) and
// the real size kept.
#pragma once

#include <cstdint>

// The limit of that name for this run: real unless the setting makes it smaller.
int64_t TestLimits_Get(const char* name, int64_t real);
