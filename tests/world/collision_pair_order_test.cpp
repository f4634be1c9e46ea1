// The pair-list collision pass finds its pairs through an index of the second
// type's instances once the lists are long enough; the events, their order
// and what they change must be those of the walk over every pair. Scenes of
// several object types (solid ones, a precise rotated mask, a parent's event,
// a type meeting itself, one without a sprite) whose collision events move,
// destroy, create, deactivate and reactivate instances, change sprites and
// solidity, run step after step once with the plain walk and once with the
// index; the event logs and the instances' ends must match exactly.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "collision_fixture.h"
#include "world/collision_pass.h"
#include "world/instance_commands.h"
#include "world/room_activation.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

// What a collision event did: self, other, the action it took.
struct SEventRecord {
  int32_t self, other, action;
  bool operator==(const SEventRecord& o) const { return self == o.self && other == o.other && action == o.action; }
};

std::vector<SEventRecord> g_log;
// The actions events take, by event number; empty: none.
std::vector<int32_t> g_actions;
int32_t g_base = 0;

// The collision events call this: it records the pair and takes the next action.
void F_TestAct(SValue&, CGameInstance* self, CGameInstance* other, int, SValue*) {
  const int32_t n = int32_t(g_log.size());
  const int32_t action = g_actions.empty() ? 0 : g_actions[size_t(n) % g_actions.size()];
  g_log.push_back({self->m_id - g_base, other->m_id - g_base, action});
  switch (action) {
    case 1:  // self steps aside
      self->SetPosition(self->m_x + 7, self->m_y - 3);
      break;
    case 2:  // other is thrown far
      other->SetPosition(other->m_x - 45, other->m_y + 31);
      break;
    case 3:
      Command_InstanceDestroy(other);
      break;
    case 4:
      Command_InstanceDestroy(self);
      break;
    case 5:  // a new instance on top of self (not met in this pass)
      Command_InstanceCreate(Object_Find("a"), self->m_x + 2, self->m_y + 2);
      break;
    case 6:
      Instance_DeactivateObject(self, other, other->m_id);
      break;
    case 7:
      Instance_ActivateAll();
      break;
    case 8:  // other grows: its box changes shape
      other->SetSpriteIndex(other->m_spriteIndex == 1 ? 0 : 1);
      break;
    case 9:
      self->m_solid = self->m_solid ? 0 : 1;
      break;
    case 10:  // a third instance moves into the crowd
      if (CGameInstance* third = Instance_Find(self->m_id + 5)) third->SetPosition(other->m_x + 4, other->m_y - 2);
      break;
    case 11:  // self turns: a precise mask meets differently
      self->SetImageAngle(self->m_imageAngle + 30);
      break;
    default:
      break;
  }
}

std::string ActEvent(const std::string& object) {
  return "  event collision " + object + "\n    call.i test_act 0\n    popz.v\n  end\n";
}

const std::string kGame =
    "sprite box size 10 10\n"
    "sprite wide size 48 30\n"
    "sprite ring size 16 16 bbox 3 3 12 12 precise 1 masks 1\n"
    "object p\n" +
    ActEvent("a") +
    "end\n"
    "object a sprite 0\n" +
    ActEvent("b") + ActEvent("p") + ActEvent("d") +
    "end\n"
    "object b sprite 1 solid 1\n" +
    ActEvent("a") +
    "end\n"
    "object c sprite 2 parent p\nend\n"
    "object d sprite 0\n" +
    ActEvent("d") + ActEvent("c") +
    "end\n"
    "object e\n" +
    ActEvent("a") + "end\n";

struct SEnd {
  int32_t id;
  float x, y;
  int32_t marked, deactivated, sprite;
  bool operator==(const SEnd& o) const {
    return id == o.id && x == o.x && y == o.y && marked == o.marked && deactivated == o.deactivated &&
           sprite == o.sprite;
  }
};

struct SRun {
  std::vector<std::vector<SEventRecord>> steps;
  std::vector<std::vector<SEnd>> ends;
};

struct SScene {
  uint32_t seed;
  int32_t count;
  float side;
  std::vector<int32_t> actions;
};

class CollisionPairOrderTest : public CollisionTest {
 protected:
  void SetUp() override {
    CollisionTest::SetUp();
    Code_Function_Register("test_act", F_TestAct, 0, 0);
    g_log.clear();
  }
  void TearDown() override {
    Collision_PairIndexMinimum = kDefaultMinimum;
    CollisionTest::TearDown();
  }

  // The scene's steps with the index used from `minimum` instances on.
  SRun Run(const SScene& scene, int32_t minimum) {
    Collision_PairIndexMinimum = minimum;
    g_actions = scene.actions;
    g_log.clear();
    SRun run;
    EXPECT_TRUE(LoadWith(false, kGame));
    const char* kinds[] = {"a", "b", "c", "d", "e", "a", "d", "a"};
    uint32_t r = scene.seed;
    auto next = [&r](uint32_t m) {
      r = r * 1664525u + 1013904223u;
      return (r >> 8) % m;
    };
    for (int32_t k = 0; k < scene.count; ++k) {
      CGameInstance* i = Make(kinds[next(8)], float(next(uint32_t(scene.side))), float(next(uint32_t(scene.side))));
      if (k == 0) g_base = i->m_id;
      if (next(5) == 0) i->SetImageAngle(float(next(4) * 30));
      if (next(4) == 0) i->SetHSpeed(float(int32_t(next(9)) - 4));
    }
    for (int32_t s = 0; s < 5; ++s) {
      for (CGameInstance* i = Room_Running()->m_pFirstActive; i; i = i->m_pNext) {
        i->m_xprevious = i->m_x;
        i->m_yprevious = i->m_y;
        if (next(3) == 0)
          i->SetPosition(i->m_x + float(int32_t(next(13)) - 6), i->m_y + float(int32_t(next(13)) - 6));
      }
      g_log.clear();
      Collision_Pass();
      run.steps.push_back(g_log);
      std::vector<SEnd> ends;
      for (CGameInstance* list : {Room_Running()->m_pFirstActive, Room_Running()->m_pFirstDeactivated})
        for (CGameInstance* i = list; i; i = i->m_pNext)
          ends.push_back({i->m_id - g_base, i->m_x, i->m_y, i->m_marked, i->m_deactivated, i->m_spriteIndex});
      run.ends.push_back(ends);
      // As the step does after its phases.
      Room_Running()->RemoveMarkedInstances();
      Room_Running()->UpdateActivation();
      PendingActivationList.clear();
    }
    return run;
  }

  const int32_t kDefaultMinimum = Collision_PairIndexMinimum;
};

TEST_F(CollisionPairOrderTest, TheIndexKeepsTheEventsTheirOrderAndTheirEffects) {
  const std::vector<SScene> scenes = {
      {1, 200, 160, {0}},                          // crowded, events change nothing
      {2, 300, 400, {0}},                          // sparse
      {3, 250, 200, {1, 0, 2, 0, 0}},              // moves of self and other
      {4, 250, 200, {3, 0, 4, 0, 5, 0}},           // destroying both sides, creating
      {5, 250, 220, {6, 0, 0, 7, 0}},              // deactivating, reactivating
      {6, 250, 200, {8, 0, 11, 0, 9}},             // sprites, precise turns, solidity
      {7, 300, 240, {10, 1, 0, 2, 3, 0, 8, 6, 7}},  // everything
      {8, 400, 120, {0, 0, 0, 1, 10}},             // very crowded
  };
  for (const SScene& scene : scenes) {
    SCOPED_TRACE("scene " + std::to_string(scene.seed));
    const SRun plain = Run(scene, INT32_MAX);
    TearDown();
    SetUp();
    const SRun indexed = Run(scene, 0);
    TearDown();
    SetUp();
    size_t events = 0;
    for (const auto& step : plain.steps) events += step.size();
    EXPECT_GT(events, 50u);
    ASSERT_EQ(plain.steps.size(), indexed.steps.size());
    for (size_t s = 0; s < plain.steps.size(); ++s) {
      EXPECT_TRUE(plain.steps[s] == indexed.steps[s]) << "events of step " << s << ": " << plain.steps[s].size()
                                                      << " plain, " << indexed.steps[s].size() << " indexed";
      EXPECT_TRUE(plain.ends[s] == indexed.ends[s]) << "instances after step " << s;
    }
  }
}

// Small scenes written out: the order is the pair list's, then the first
// type's list, then the second's, with what the events changed seen by the
// pairs after them.
TEST_F(CollisionPairOrderTest, WrittenScenesMeetInListOrder) {
  struct SCase {
    const char* name;
    std::vector<std::pair<const char*, std::pair<float, float>>> made;
    std::vector<int32_t> actions;
    std::vector<std::pair<int32_t, int32_t>> expected;  // (self, other), from the first made
  };
  const std::vector<SCase> cases = {
      {"apart and together",
       {{"a", {0, 0}}, {"a", {200, 0}}, {"b", {205, 0}}, {"b", {100, 100}}, {"b", {2, 3}}},
       {0},
       {{0, 4}, {4, 0}, {1, 2}, {2, 1}}},
      {"a partner thrown away",
       {{"a", {0, 0}}, {"c", {0, 0}}, {"c", {2, 2}}, {"a", {50, 0}}},
       {2},
       // c1 goes to (-45, 31), a0 too: nothing is left near anyone.
       {{0, 1}, {1, 0}}},
      {"thrown onto a later instance of the first type",
       {{"a", {0, 0}}, {"c", {0, 0}}, {"a", {-44, 30}}},
       {2},
       // c1 lands on a2, which meets it in its own turn.
       {{0, 1}, {1, 0}, {2, 1}, {1, 2}}},
      {"thrown onto a later instance of the second type",
       {{"a", {0, 0}}, {"c", {0, 0}}, {"c", {-48, 28}}},
       {2},
       // a0 lands on c2, which comes later in the walk of a0's turn.
       {{0, 1}, {1, 0}, {0, 2}, {2, 0}}},
      {"a destroyed self stops meeting",
       {{"a", {0, 0}}, {"c", {1, 0}}, {"c", {2, 0}}, {"a", {3, 0}}},
       {4, 0, 0, 0, 0, 0, 0, 0},
       // a0 destroys itself in its first event; a3 meets both.
       {{0, 1}, {1, 0}, {3, 1}, {1, 3}, {3, 2}, {2, 3}}},
      {"a type meeting itself, both ways",
       {{"d", {0, 0}}, {"d", {4, 4}}, {"d", {40, 40}}},
       {0},
       {{0, 1}, {1, 0}, {1, 0}, {0, 1}}},
  };
  for (const SCase& c : cases) {
    for (int32_t minimum : {INT32_MAX, 0}) {
      SCOPED_TRACE(std::string(c.name) + (minimum ? " plain" : " indexed"));
      Collision_PairIndexMinimum = minimum;
      g_actions = c.actions;
      g_log.clear();
      ASSERT_TRUE(LoadWith(false, kGame));
      for (size_t k = 0; k < c.made.size(); ++k) {
        CGameInstance* i = Make(c.made[k].first, c.made[k].second.first, c.made[k].second.second);
        if (k == 0) g_base = i->m_id;
      }
      Collision_Pass();
      std::vector<std::pair<int32_t, int32_t>> seen;
      for (const SEventRecord& e : g_log) seen.emplace_back(e.self, e.other);
      EXPECT_EQ(seen, c.expected);
      TearDown();
      SetUp();
    }
  }
}

}  }  // namespace
