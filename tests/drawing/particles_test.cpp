// The particle engine without a device: the type, system and emitter tables,
// type settings, seeded runs, life, gravity, spawns, region bursts and the
// statistics of the distributions, the built-in effects and the registration.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "drawing/particles.h"
#include "foundation/builtins.h"
#include "foundation/random.h"
#include "foundation/run_globals.h"

namespace { namespace VANTOR_UNITY_ID {

// Gives each test empty particle tables and a fixed random seed, so indexes start at 0 and the
// random checks repeat exactly. The tables, the generator and Run_Version2 are globals, which is
// why they are reset around each test.
class ParticlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Version-1 content (the effect systems' depths), whatever a game loaded
    // by an earlier test was.
    m_version2 = Run_Version2;
    Run_Version2 = false;
    // Empties the tables left by earlier tests; without it the first type or system made would not
    // be sure to get index 0.
    Particle_Init();
    Random_SetSeed(2101988);
  }
  // Drops what the test made, then puts the content version back for the tests that follow.
  void TearDown() override {
    Particle_Init();
    Run_Version2 = m_version2;
  }
  // Run_Version2 as it was before SetUp changed it.
  bool m_version2 = false;
  // A system with one type of the given life at (x, y).
  static SParticleSystem* OneParticle(int32_t& system, int32_t& type, float x, float y) {
    // The particle is made while its type still has default settings, so a caller that wants other
    // settings must change the type and create the particle again.
    system = ParticleSystem_Create(-1, true);
    type = ParticleType_Create();
    Particles_Create(system, type, 1, x, y);
    return ParticleSystem_Get(system);
  }
};

TEST_F(ParticlesTest, TablesTakeTheFirstEmptySlot) {
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ParticleType_Create(), i);
  ParticleType_Destroy(0);
  EXPECT_FALSE(ParticleType_Exists(0));
  EXPECT_EQ(ParticleType_Create(), 0);
  // Slot 0 was just filled again and 1 and 2 are still in use, so the table grows to a fourth
  // entry.
  EXPECT_EQ(ParticleType_Create(), 3);

  for (int i = 0; i < 3; ++i) ASSERT_EQ(ParticleSystem_Create(-1, true), i);
  ParticleSystem_Destroy(1);
  EXPECT_EQ(ParticleSystem_Create(-1, true), 1);

  const int32_t s = 0;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ParticleEmitter_Create(s), i);
  ParticleEmitter_Destroy(s, 1);
  EXPECT_FALSE(ParticleEmitter_Exists(s, 1));
  // A destroyed emitter keeps its slot: the region is refused, the stream taken.
  ParticleEmitter_Region(s, 1, 1, 0, 5, 6, 7, 8);
  ParticleEmitter_Stream(s, 1, 2, 3);
  // The region call asked for an xMax of 6; the 0 shows that none of it was stored for the
  // destroyed emitter.
  EXPECT_EQ(ParticleSystem_Get(s)->emitters[1].xMax, 0);
  EXPECT_EQ(ParticleSystem_Get(s)->emitters[1].streamNumber, 3);
  EXPECT_EQ(ParticleEmitter_Create(s), 1);
  ParticleEmitter_DestroyAll(s);
  // Destroying all the emitters frees the numbering as well, so the next one starts at 0 again.
  EXPECT_EQ(ParticleEmitter_Create(s), 0);
  // Invalid indexes are ignored.
  EXPECT_EQ(ParticleEmitter_Create(99), -1);
  EXPECT_EQ(Particles_Count(-1), 0);
  EXPECT_EQ(ParticleSystem_GetLayer(99), -1);
}

TEST_F(ParticlesTest, ClearingKeepsAdditiveAndTheLastColourRanges) {
  const int32_t t = ParticleType_Create();
  ParticleType_Blend(t, true);
  // Sets the six colour parameters as three ranges, 1 to 2, 3 to 4 and 5 to 6.
  ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
  ParticleType_Speed(t, 1, 2, 3, 4);
  ParticleType_Clear(t);
  const SParticleType* type = ParticleType_Get(t);
  EXPECT_TRUE(type->additive);
  EXPECT_EQ(type->colourMode, 0);
  // Clearing sets the first three parameters to white and leaves the last three alone, so 4, 5 and
  // 6 from the call above survive.
  const int32_t expected[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 4, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(type->colourParam[i], expected[i]) << i;
  EXPECT_EQ(type->speedMax, 0);
  EXPECT_EQ(type->lifeMin, 100);
  EXPECT_EQ(type->gravityDir, 270);

  // Only the two ends are given; the middle becomes their mean, (0 + 1) / 2 = 0.5.
  ParticleType_Alpha2(t, 0, 1);
  EXPECT_FLOAT_EQ(type->alphaStart, 0);
  EXPECT_FLOAT_EQ(type->alphaMiddle, 0.5f);
  EXPECT_FLOAT_EQ(type->alphaEnd, 1);
  // A new type in a freed slot starts with zero ranges and no blending.
  ParticleType_Destroy(t);
  // Slot t is the only empty one, so this is the same index with its content started afresh. The
  // older pointer named type is not used after the destroy.
  const SParticleType* fresh = ParticleType_Get(ParticleType_Create());
  EXPECT_FALSE(fresh->additive);
  EXPECT_EQ(fresh->colourParam[5], 0);
}

TEST_F(ParticlesTest, ASeededRunIsTheSameEveryTime) {
  // Resets the tables and the seed itself, because the second run would otherwise begin with the
  // state the first one left behind.
  const auto run = [] {
    Particle_Init();
    Random_SetSeed(2101988);
    const int32_t s = ParticleSystem_Create(-1, true), t = ParticleType_Create();
    ParticleType_Life(t, 5, 30);
    ParticleType_Speed(t, 1, 3, -0.01f, 0.5f);
    ParticleType_Direction(t, 0, 360, 1, 10);
    ParticleType_Gravity(t, 0.1f, 270);
    ParticleType_ColourRGB(t, 0, 255, 0, 255, 0, 255);
    const int32_t e = ParticleEmitter_Create(s);
    ParticleEmitter_Region(s, e, 1, 1, 0, 100, 0, 50);
    ParticleEmitter_Stream(s, e, t, 4);
    // The stream adds 4 particles per update and lives last 5 to 30 updates, so by the end births
    // and deaths are both taking place and their order affects the outcome.
    for (int i = 0; i < 60; ++i) ParticleSystem_Update(s);
    std::vector<float> state;
    const SParticleSystem* system = ParticleSystem_Get(s);
    for (int32_t i = 0; i < system->particleCount; ++i) {
      const SParticle& p = system->particles[size_t(i)];
      state.insert(state.end(), {p.x, p.y, float(p.colour), float(p.age)});
    }
    return state;
  };
  const std::vector<float> first = run();
  // Four numbers are kept per particle, so this asks for more than 40 live ones. Without it, two
  // empty runs would compare equal and prove nothing.
  EXPECT_GT(first.size(), 4u * 40);
  EXPECT_EQ(run(), first);
}

TEST_F(ParticlesTest, AParticleOfLifeTenIsGoneAfterTenUpdates) {
  int32_t s, t;
  OneParticle(s, t, 0, 0);
  ParticleType_Life(t, 10, 10);
  // Removes the particle that OneParticle made before the life was set, so that the one counted
  // below is created under the range 10 to 10.
  Particles_Clear(s);
  Particles_Create(s, t, 1, 0, 0);
  for (int i = 0; i < 9; ++i) ParticleSystem_Update(s);
  EXPECT_EQ(Particles_Count(s), 1);
  ParticleSystem_Update(s);
  EXPECT_EQ(Particles_Count(s), 0);
}

TEST_F(ParticlesTest, GravityTurnsAndSpeedsAParticleAtRest) {
  int32_t s = ParticleSystem_Create(-1, true), t = ParticleType_Create();
  // Direction 270 points to growing y. A particle at rest therefore takes on direction 270 and
  // speed 0.5 and moves from y 20 to 20.5, all within the first update.
  ParticleType_Gravity(t, 0.5f, 270);
  Particles_Create(s, t, 1, 10, 20);
  ParticleSystem_Update(s);
  const SParticle& p = ParticleSystem_Get(s)->particles[0];
  EXPECT_NEAR(p.direction, 270, 1e-3);
  EXPECT_NEAR(p.speed, 0.5, 1e-6);
  EXPECT_NEAR(p.y, 20.5, 1e-5);
  EXPECT_NEAR(p.x, 10, 1e-5);
  // The previous position is the one before this update's move.
  EXPECT_EQ(p.yPrevious, 20);
}

TEST_F(ParticlesTest, SpawnsByChanceAndNeverOfTheSameTypeEachStep) {
  const int32_t s = ParticleSystem_Create(-1, true), parent = ParticleType_Create(), child = ParticleType_Create();
  // A life of 1 makes all 4000 parents die in the single update below, while children with a life
  // of 1000 are still there to be counted.
  ParticleType_Life(parent, 1, 1);
  ParticleType_Life(child, 1000, 1000);
  // A negative number is a chance and not an amount: -4 leaves one child in one death out of four.
  ParticleType_Death(parent, -4, child);
  Particles_Create(s, parent, 4000, 0, 0);
  ParticleSystem_Update(s);
  // One death in four leaves a child: 1000 expected, sd about 27.
  EXPECT_NEAR(Particles_Count(s), 1000, 150);

  const int32_t self = ParticleType_Create(), s2 = ParticleSystem_Create(-1, true);
  // A type set to spawn itself at each step would double its particles with every update. The
  // spawn is skipped, so the count stays 3 and does not become 6.
  ParticleType_Step(self, 1, self);
  Particles_Create(s2, self, 3, 0, 0);
  ParticleSystem_Update(s2);
  EXPECT_EQ(Particles_Count(s2), 3);
}

TEST_F(ParticlesTest, RegionBurstsStayInsideTheirShapes) {
  struct SCase {
    int32_t shape, distribution;
  };
  const SCase cases[] = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 2}, {3, 0}, {3, 2}};
  for (const SCase& c : cases) {
    // Starts each case with empty tables, so the system read below holds this burst alone.
    Particle_Init();
    const int32_t s = ParticleSystem_Create(-1, true), t = ParticleType_Create(), e = ParticleEmitter_Create(s);
    ParticleEmitter_Region(s, e, c.shape, c.distribution, 100, 300, 50, 100);
    ParticleEmitter_Burst(s, e, t, 2000);
    const SParticleSystem* system = ParticleSystem_Get(s);
    ASSERT_EQ(system->particleCount, 2000);
    for (int32_t i = 0; i < system->particleCount; ++i) {
      // Maps the region onto the unit square, so one set of formulas fits every shape: x 300 and y
      // 75 become u 1 and v 0.5.
      const float u = (system->particles[size_t(i)].x - 100) / 200, v = (system->particles[size_t(i)].y - 50) / 50;
      ASSERT_GE(u, 0) << c.shape;
      ASSERT_LE(u, 1) << c.shape;
      // Shape 1 is the ellipse that fills the region, a circle of radius 0.5 in these units, and
      // 0.5 squared is 0.25. The small extra allows for float rounding.
      if (c.shape == 1) { ASSERT_LE((u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5), 0.25 + 1e-5) << c.distribution; }
      // Shape 2 is the diamond whose corners touch the middle of each side.
      if (c.shape == 2) { ASSERT_LE(std::fabs(u - 0.5) + std::fabs(v - 0.5), 0.5 + 1e-5) << c.distribution; }
      // Shape 3 is the line from the low corner of the region to the high one, where u equals v.
      if (c.shape == 3) { ASSERT_NEAR(u, v, 1e-5) << c.distribution; }
    }
  }
}

TEST_F(ParticlesTest, DistributionsHaveTheirMeanAndSpread) {
  // E|x - 0.5| over [0, 1]: uniform 1/4; gaussian E|f| / 6 with f a normal
  // cut at 3; inverse gaussian 1/2 - E|f| / 6.
  const double absNormal = 0.7912;  // E|f| of the standard normal cut at +-3
  struct SCase {
    int32_t distribution;
    double mean, spread, sd;
  };
  // Rows give the distribution, its mean, the expected distance from 0.5 and the standard
  // deviation. The gaussian's distance is 0.7912 / 6, about 0.132, and the inverse one's is 0.5
  // less that, about 0.368.
  const SCase cases[] = {{0, 0.5, 0.25, 0.2887}, {1, 0.5, absNormal / 6, 0.1644}, {2, 0.5, 0.5 - absNormal / 6, 0.38}};
  constexpr int kSamples = 20000;
  for (const SCase& c : cases) {
    double sum = 0, spread = 0;
    for (int i = 0; i < kSamples; ++i) {
      const double x = Particle_RandomDistributed(c.distribution, 0, 1);
      ASSERT_GE(x, 0);
      // The upper end is open, with a little slack for rounding in float.
      ASSERT_LT(x, 1.0 + 1e-6);
      sum += x;
      spread += std::fabs(x - 0.5);
    }
    // Five standard errors of the mean. For the uniform case that is 5 * 0.2887 / 141.4, about
    // 0.01.
    const double tolerance = 5 * c.sd / std::sqrt(double(kSamples));
    EXPECT_NEAR(sum / kSamples, c.mean, tolerance) << c.distribution;
    EXPECT_NEAR(spread / kSamples, c.spread, tolerance) << c.distribution;
  }
  // An empty range draws nothing.
  Random_SetSeed(7);
  const uint32_t first = Random_Next();
  Random_SetSeed(7);
  EXPECT_EQ(Particle_RandomDistributed(1, 5, 5), 5);
  // The generator still gives the first number after seed 7, so the call with equal ends used up
  // no random number and later draws keep their order.
  EXPECT_EQ(Random_Next(), first);
}

TEST_F(ParticlesTest, EffectTimeScale) {
  struct SCase {
    int32_t speed;
    double fps, g;
  };
  // The scale follows the slower of the two rates in these rows: 60 gives 0.5, 40 and 35 give
  // 0.75, 30 and 20 give 1. It moves in steps, as 35 gives the same as 40.
  const SCase cases[] = {{60, 60, 0.5}, {60, 40, 0.75}, {30, 60, 1}, {60, 20, 1}, {120, 60, 0.5}, {40, 35, 0.75}};
  for (const SCase& c : cases) EXPECT_DOUBLE_EQ(Effect_TimeScale(c.speed, c.fps), c.g) << c.speed << " " << c.fps;
}

TEST_F(ParticlesTest, EffectsMakeTheirTypesAndParticles) {
  Effect_Create(false, 0, 1, 0x0000FF, 50, 60);
  // The first effect created the built-in types in slots 0 to 34, so the next free index is 35.
  EXPECT_EQ(ParticleType_Create(), 35);
  const int32_t above = Effect_System(false), below = Effect_System(true);
  ASSERT_TRUE(ParticleSystem_Exists(above));
  ASSERT_TRUE(ParticleSystem_Exists(below));
  EXPECT_EQ(ParticleSystem_Get(above)->depth, -100000);
  EXPECT_EQ(ParticleSystem_Get(below)->depth, 100000);
  const SParticleSystem* system = ParticleSystem_Get(above);
  // Twenty particles take the colour passed in and one more, created last, is black.
  ASSERT_EQ(system->particleCount, 21);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(system->particles[size_t(i)].colour, 0x0000FF);
  EXPECT_EQ(system->particles[20].colour, 0);
  Effect_Clear();
  EXPECT_EQ(Particles_Count(above), 0);
  // Clearing empties the effect systems but keeps them, so the indexes above and below remain
  // usable in the loop.
  EXPECT_TRUE(ParticleSystem_Exists(above));

  struct SCase {
    int32_t kind, size, count;
  };
  // Kind and size to the particles made (rain and snow count by raw size;
  // other sizes are medium).
  const SCase cases[] = {{1, 0, 1}, {2, 2, 1}, {3, 0, 75}, {3, 7, 150}, {3, 2, 250}, {4, 7, 11}, {5, 2, 16},
                         {6, 0, 1}, {7, 1, 1}, {8, 2, 1}, {9, 1, 1}, {10, 0, 2}, {10, 7, 5}, {10, 2, 9},
                         {11, 0, 1}, {11, 2, 7}, {11, 5, 3}, {12, 1, 0}, {-1, 1, 0}};
  for (const SCase& c : cases) {
    // Empties the system first, so each count belongs to one call. Kinds -1 and 12 lie outside the
    // known effects and make nothing.
    Effect_Clear();
    Effect_Create(true, c.kind, c.size, 0xFFFFFF, 100, 100);
    EXPECT_EQ(Particles_Count(below), c.count) << c.kind << " " << c.size;
  }
  // A star of size 0 is always its minimum 0.4.
  Effect_Clear();
  Effect_Create(true, 6, 0, 0xFFFFFF, 0, 0);
  EXPECT_FLOAT_EQ(ParticleSystem_Get(below)->particles[0].size, 0.4f);
}

TEST(ParticleFunctions, RegistersItsNamesInOrderWithTheLayerNamesForVersion2) {
  const char* const kNames[] = {
      "part_type_create", "part_type_destroy", "part_type_exists", "part_type_clear", "part_type_shape",
      "part_type_sprite", "part_type_size", "part_type_scale", "part_type_life", "part_type_step", "part_type_death",
      "part_type_speed", "part_type_direction", "part_type_orientation", "part_type_gravity", "part_type_color_mix",
      "part_type_color_rgb", "part_type_color_hsv", "part_type_color1", "part_type_color2", "part_type_color3",
      "part_type_color", "part_type_colour_mix", "part_type_colour_rgb", "part_type_colour_hsv",
      "part_type_colour1", "part_type_colour2", "part_type_colour3", "part_type_colour", "part_type_alpha1",
      "part_type_alpha2", "part_type_alpha3", "part_type_alpha", "part_type_blend", "part_system_create",
      "part_system_destroy", "part_system_exists", "part_system_clear", "part_system_draw_order",
      "part_system_depth", "part_system_position", "part_system_automatic_update", "part_system_automatic_draw",
      "part_system_update", "part_system_drawit", "part_system_create_layer", "part_system_get_layer",
      "part_system_layer", "part_particles_create", "part_particles_create_color", "part_particles_create_colour",
      "part_particles_clear", "part_particles_count", "part_emitter_create", "part_emitter_destroy",
      "part_emitter_destroy_all", "part_emitter_exists", "part_emitter_clear", "part_emitter_region",
      "part_emitter_burst", "part_emitter_stream", "effect_create_below", "effect_create_above", "effect_clear"};
  ASSERT_EQ(std::size(kNames), 64u);
  // These three names are registered for version-2 content only; the expected list leaves them out
  // otherwise, giving 61 names in place of 64.
  const std::set<std::string> layerNames = {"part_system_create_layer", "part_system_get_layer", "part_system_layer"};
  for (const bool version2 : {false, true}) {
    const bool saved = Run_Version2;
    Run_Version2 = version2;
    const int32_t before = Code_Function_Count;
    InitParticleFunctions();
    // Restored before the first ASSERT, since a failed one returns at once and would leave the
    // flag changed for later tests.
    Run_Version2 = saved;
    std::vector<std::string> expected;
    for (const char* name : kNames)
      if (version2 || !layerNames.count(name)) expected.push_back(name);
    ASSERT_EQ(Code_Function_Count - before, int32_t(expected.size())) << version2;
    std::set<TBuiltinHandler> handlers;
    for (size_t i = 0; i < expected.size(); ++i) {
      const SBuiltinEntry& entry = *Code_Function_Table[before + int32_t(i)];
      EXPECT_EQ(entry.name, expected[i]);
      handlers.insert(entry.handler);
    }
    // Ten names repeat a handler already in the set: 64 - 54 with the layer names and 61 - 51
    // without. The difference of three shows that each layer name has its own handler.
    EXPECT_EQ(handlers.size(), version2 ? 54u : 51u);
  }
}

}  }  // namespace
