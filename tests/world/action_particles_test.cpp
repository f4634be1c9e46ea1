// The particle actions over their own system and 16 type and emitter slots:
// the slots before and after the system is made, emitters that must exist,
// the friction as a speed increment, and slots outside 0..15 refused.
#include <cstring>
#include <vector>

#include "drawing/particles.h"
#include "foundation/console.h"
#include "world/action_builtins.h"
#include "world/actions.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Starts from an undefined value, so the setter never works on uninitialised memory.
SValue Num(double d) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, d);
  return v;
}

// Particle and action state is global, so it is reset on both sides of each test. The world has an
// object and a room but no instances; the actions here run without one.
class ActionParticlesTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(Load("object b\nend\nroom r0 width 640 height 480\nend\n"));
    Particle_Init();
    Action_ResetState();
    ErrorOccurred = false;
  }
  void TearDown() override {
    Particle_Init();
    Action_ResetState();
    WorldTest::TearDown();
  }
  // Runs a handler with null for both instances. The arguments are plain numbers and need no
  // release, but the result is cleared whatever the handler left in it.
  void Call(TBuiltinHandler handler, std::vector<double> values) {
    std::vector<SValue> args;
    for (double d : values) args.push_back(Num(d));
    SValue result = Num(0);
    handler(result, nullptr, nullptr, int(args.size()), args.data());
    SValue_Clear(result);
  }
  // Both the flag and the text must match. ErrorLast can still hold an older message, so a test
  // clears ErrorOccurred before a call whose report it wants to judge.
  bool Reported(const char* text) {
    return ErrorOccurred && ErrorLast && std::strstr(ErrorLast->m_pString, text) != nullptr;
  }
};

TEST_F(ActionParticlesTest, SlotsBeforeAndAfterTheSystemIsMade) {
  // Before any system action the slots hold 0: a burst on slot 0 uses emitter 0
  // of the system it makes (which has no emitter, so nothing is made).
  Call(F_ACTION_PartEmitBurst, {0, 0, 5});
  EXPECT_FALSE(ErrorOccurred);
  ASSERT_GE(Action_ParticleSystem, 0);
  EXPECT_EQ(Particles_Count(Action_ParticleSystem), 0);

  // Making the system explicitly turns every slot from 0 to -1, which means empty. From here a
  // burst on an unused emitter slot is an error instead of a silent nothing.
  Call(F_ACTION_PartSystCreate, {-5});
  const int32_t system = Action_ParticleSystem;
  EXPECT_EQ(ParticleSystem_Get(system)->depth, -5);
  for (int i = 0; i < ACTION_PARTICLE_SLOTS; ++i) {
    EXPECT_EQ(Action_ParticleTypes[i], -1);
    EXPECT_EQ(Action_ParticleEmitters[i], -1);
  }
  Call(F_ACTION_PartEmitBurst, {3, 0, 5});
  EXPECT_TRUE(Reported("The particle emitter must first be created."));

  struct SStep {
    const char* what;
    TBuiltinHandler handler;
    std::vector<double> args;
  };
  // The order matters: life and speed need the type in slot 2, and the burst needs that type and
  // the emitter in slot 3. Its last argument, 7, is the particle count checked below.
  const SStep steps[] = {
      {"type", F_ACTION_PartTypeCreateOld, {2, 1, 0.5, 1, 255, 65280}},
      {"life", F_ACTION_PartTypeLife, {2, 30, 30}},
      {"speed", F_ACTION_PartTypeSpeed, {2, 1, 2, 0, 90, 0.1}},
      {"emitter", F_ACTION_PartEmitCreate, {3, 0, 10, 20, 30, 40}},
      {"burst", F_ACTION_PartEmitBurst, {3, 2, 7}},
  };
  for (const SStep& s : steps) {
    SCOPED_TRACE(s.what);
    ErrorOccurred = false;
    Call(s.handler, s.args);
    EXPECT_FALSE(ErrorOccurred);
  }
  const SParticleType* type = ParticleType_Get(Action_ParticleTypes[2]);
  ASSERT_NE(type, nullptr);
  // The action takes friction as a positive number, while the type stores a change of speed: 0.1
  // becomes -0.1.
  EXPECT_FLOAT_EQ(type->speedIncr, -0.1f);
  EXPECT_EQ(type->colourMode, 1);
  EXPECT_EQ(type->lifeMin, 30);
  EXPECT_EQ(Particles_Count(system), 7);

  // Destroying the emitter and making it again gives a new emitter.
  Call(F_ACTION_PartEmitDestroy, {3});
  EXPECT_EQ(Action_ParticleEmitters[3], -1);
  Call(F_ACTION_PartEmitCreate, {3, 0, 0, 1, 0, 1});
  EXPECT_TRUE(ParticleEmitter_Exists(system, Action_ParticleEmitters[3]));

  // Clearing removes the 7 particles but leaves the system for the destroy call. The id saved
  // earlier is needed afterwards, since destroying sets the global to -1.
  Call(F_ACTION_PartSystClear, {});
  EXPECT_EQ(Particles_Count(system), 0);
  Call(F_ACTION_PartSystDestroy, {});
  EXPECT_EQ(Action_ParticleSystem, -1);
  EXPECT_FALSE(ParticleSystem_Exists(system));
}

TEST_F(ActionParticlesTest, SlotsOutsideTheSixteenAreRefused) {
  // Fills the slots with -1, so the loop at the end can tell a slot that was written from one left
  // alone.
  Call(F_ACTION_PartSystCreate, {0});
  const int32_t typesBefore = ParticleType_Count();
  struct SCase {
    const char* what;
    TBuiltinHandler handler;
    std::vector<double> args;
  };
  // Each row has one slot outside 0..15, mostly the nearest values 16 and -1, in whichever
  // argument takes a slot. The burst row names emitter slot 0, which is empty, yet must report the
  // range and not the missing emitter.
  const SCase cases[] = {
      {"type 16", F_ACTION_PartTypeLife, {16, 1, 2}},
      {"type -1", F_ACTION_PartTypeCreate, {-1, 0, -1, 1, 1, 0}},
      {"colour 16", F_ACTION_PartTypeColour, {16, 1, 0, 0, 1, 1}},
      {"secondary step 16", F_ACTION_PartTypeSecondary, {0, 16, 1, 0, 1}},
      {"secondary death -1", F_ACTION_PartTypeSecondary, {0, 0, 1, -1, 1}},
      {"emitter 16", F_ACTION_PartEmitCreate, {16, 0, 0, 1, 0, 1}},
      {"emitter destroy -1", F_ACTION_PartEmitDestroy, {-1}},
      {"burst type 16", F_ACTION_PartEmitBurst, {0, 16, 1}},
      {"stream emitter 99", F_ACTION_PartEmitStream, {99, 0, 1}},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the report of one case would let the next one pass.
    ErrorOccurred = false;
    Call(c.handler, c.args);
    EXPECT_TRUE(Reported("slot out of range"));
  }
  // Nothing was made and no slot was written.
  EXPECT_EQ(ParticleType_Count(), typesBefore);
  // The slots still hold the -1 that creating the system gave them.
  for (int i = 0; i < ACTION_PARTICLE_SLOTS; ++i) {
    EXPECT_EQ(Action_ParticleTypes[i], -1);
    EXPECT_EQ(Action_ParticleEmitters[i], -1);
  }
}

}  }  // namespace
