// The instance built-in variables through the variable table, with their
// couplings as one table.
#include <cmath>

#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "library/library_services.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Drives one live instance through the built-in variable table: a name is looked up as an id, a
// real goes in through Variable_SetValue, and Variable_GetValue reads back what the setter left.
// The tests check how a write to one variable shows in others, which writes are refused, and where
// the ids lie. Each test starts from a freshly loaded sprite, object and instance, whose numbers
// the expected values are worked out from.
class InstanceVariablesTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(Load("sprite box size 32 16 origin 4 2 frames 2\n"
                     "object thing sprite 0\nend\n"));
    self_ = Make("thing", 10, 20);
  }
  static int32_t Id(const char* name) {
    int32_t id = Variable_BuiltIn_Find(name);
    EXPECT_GE(id, 0) << name;
    return id;
  }
  // Hands back the table's own answer, so the same helper serves for writes that must be refused.
  bool Set(const char* name, double value, int32_t index = ARRAY_NO_INDEX) {
    SValue v{};
    SValue_SetReal(v, value);
    return Variable_SetValue(self_, Id(name), index, &v);
  }
  double Get(const char* name, int32_t index = ARRAY_NO_INDEX) {
    SValue v{};
    // Starts as undefined so that a getter that reports success without writing a value fails the
    // kind check below.
    v.kind = VALUE_UNDEFINED;
    EXPECT_TRUE(Variable_GetValue(self_, Id(name), index, &v)) << name;
    EXPECT_EQ(SValue_Kind(v), VALUE_REAL) << name;
    return v.val;
  }
  CGameInstance* self_ = nullptr;
};

struct SWrite {
  const char* name;
  double value;
};
struct SRead {
  const char* name;
  double value;
  // False allows a difference of 1e-4, for results that come out of trigonometry.
  bool exact;
};

TEST_F(InstanceVariablesTest, CouplingsOfTheMotionAndFlagVariables) {
  struct SCase {
    std::vector<SWrite> writes;
    std::vector<SRead> reads;
  };
  // Direction wraps into 0 to 360: 450 gives 90, and -90 gives 270. Y grows downwards, so hspeed 3
  // with vspeed 4 gives speed 5 and direction 360 - 53.1301 = 306.8699. Whole-number variables
  // round halves to even: mask_index 2.5 gives 2, timeline_index 3.5 gives 4. Flags do not share
  // one conversion: visible -1 reads 1, timeline_running -1 reads 0. Scales carry their sign into
  // the size: 16 * -1 = -16.
  const SCase cases[] = {
      {{{"direction", 450}}, {{"direction", 90, true}}},
      {{{"direction", -90}}, {{"direction", 270, true}}},
      {{{"direction", 360}}, {{"direction", 0, true}}},
      {{{"direction", 1e30}}, {{"direction", std::fmod(std::fmod(1e30f, 360.0f) + 360.0f, 360.0f), true}}},
      {{{"direction", INFINITY}}, {{"direction", 0, true}}},
      {{{"direction", NAN}}, {{"direction", 0, true}}},
      {{{"speed", 4}, {"direction", 90}}, {{"hspeed", 0, true}, {"vspeed", -4, true}, {"speed", 4, true}}},
      {{{"speed", 2}, {"direction", 180}}, {{"hspeed", -2, true}, {"vspeed", 0, true}}},
      {{{"direction", 90}, {"speed", 3}}, {{"hspeed", 0, true}, {"vspeed", -3, true}}},
      {{{"hspeed", 3}, {"vspeed", 4}}, {{"speed", 5, true}, {"direction", 306.8699, false}}},
      {{{"vspeed", 5}}, {{"direction", 270, true}, {"speed", 5, true}}},
      {{{"vspeed", -5}}, {{"direction", 90, true}}},
      {{{"hspeed", -2.00001}}, {{"direction", 180, true}, {"speed", 2, true}}},
      {{{"x", 5}, {"y", 6}}, {{"x", 5, true}, {"y", 6, true}, {"speed", 0, true}, {"hspeed", 0, true}}},
      {{{"friction", 1}, {"gravity", 2}, {"gravity_direction", 45}},
       {{"friction", 1, true}, {"speed", 0, true}, {"gravity_direction", 45, true}}},
      {{{"visible", 0.5}}, {{"visible", 0, true}}},
      {{{"visible", -1}}, {{"visible", 1, true}}},
      {{{"solid", 1.5}}, {{"solid", 1, true}}},
      {{{"persistent", 0.4}}, {{"persistent", 0, true}}},
      {{{"timeline_running", 0.4}}, {{"timeline_running", 0, true}}},
      {{{"timeline_running", -1}}, {{"timeline_running", 0, true}}},
      {{{"timeline_loop", 0.6}}, {{"timeline_loop", 1, true}}},
      {{{"image_single", -1}}, {{"image_speed", 1, true}, {"image_index", 0, true}, {"image_single", -1, true}}},
      {{{"image_single", 1.5}}, {{"image_speed", 0, true}, {"image_index", 1.5, true}, {"image_single", 1.5, true}}},
      {{{"image_index", 7.25}}, {{"image_index", 7.25, true}}},
      {{{"image_blend", 255.5}, {"mask_index", 2.5}}, {{"image_blend", 256, true}, {"mask_index", 2, true}}},
      {{{"path_position", 1.5}, {"path_positionprevious", -3}},
       {{"path_position", 1, true}, {"path_positionprevious", 0, true}}},
      {{{"path_speed", -4}, {"path_endaction", 2.5}}, {{"path_speed", -4, true}, {"path_endaction", 2, true}}},
      {{{"timeline_index", 3.5}, {"timeline_speed", 0.5}}, {{"timeline_index", 4, true}, {"timeline_speed", 0.5, true}}},
      {{{"image_xscale", 2}, {"image_yscale", -1}},
       {{"sprite_width", 64, true}, {"sprite_height", -16, true}, {"sprite_xoffset", 8, true},
        {"sprite_yoffset", -2, true}, {"image_number", 2, true}}},
      {{{"layer", 12}}, {{"layer", -1, true}}},
      {{{"xstart", 1}, {"xprevious", 2}}, {{"xstart", 1, true}, {"xprevious", 2, true}, {"x", 10, true}}},
  };
  for (const SCase& c : cases) {
    // Grows with each write, so a failure message shows the writes made up to that point.
    std::string what;
    for (const SWrite& w : c.writes) {
      what += std::string(w.name) + "=" + std::to_string(w.value) + " ";
      EXPECT_TRUE(Set(w.name, w.value)) << what;
    }
    for (const SRead& r : c.reads) {
      if (r.exact) EXPECT_EQ(Get(r.name), r.value) << what << "-> " << r.name;
      else EXPECT_NEAR(Get(r.name), r.value, 1e-4) << what << "-> " << r.name;
    }
    // A fresh instance for the next case.
    self_->m_marked = 1;
    // Takes the marked instance out of the room, so self_ must be replaced before it is used
    // again. Without a new instance, speeds and scales would carry over into the next case.
    Run_Room->RemoveMarkedInstances();
    self_ = Make("thing", 10, 20);
  }
}

TEST_F(InstanceVariablesTest, AnEqualComponentLeavesDirectionAndSpeed) {
  Set("speed", 2);
  Set("direction", 45);
  // Read back rather than typed in, so that the write below is equal to the stored component to
  // the last bit.
  const double h = Get("hspeed");
  self_->m_direction = 44;  // shows whether a recomputation happens
  Set("hspeed", h);
  EXPECT_EQ(Get("direction"), 44);
  Set("hspeed", h + 1);
  // The component is now about 2.41 against a vspeed of about -1.41, which puts the recomputed
  // direction near 30 degrees.
  EXPECT_NE(Get("direction"), 44);
}

TEST_F(InstanceVariablesTest, AlarmsDepthAndBoxes) {
  // Indexes outside 0 to 11 fall back to alarm 0: the write at 12 and the read at -1 both reach
  // it.
  EXPECT_TRUE(Set("alarm", 7, 12));
  EXPECT_EQ(Get("alarm", 0), 7);
  EXPECT_EQ(Get("alarm", -1), 7);
  EXPECT_TRUE(Set("alarm", 3.5, 11));
  EXPECT_EQ(self_->GetAlarm(11), 4);
  // Depth: an equal value stays off the depth-change list.
  Set("depth", 0);
  EXPECT_TRUE(PendingDepthList.empty());
  Set("depth", 5);
  Set("depth", 6);
  // Two changes queue the instance once, and the new depth reads back before the pending list is
  // applied.
  EXPECT_EQ(PendingDepthList.size(), 1u);
  EXPECT_EQ(Get("depth"), 6);
  // The box is computed on read: x 10 - origin 4 .. + 32.
  EXPECT_EQ(Get("bbox_left"), 6);
  // The right and bottom edges are inclusive: 10 - 4 + 32 - 1 = 37, and 20 - 2 + 16 - 1 = 33.
  EXPECT_EQ(Get("bbox_right"), 37);
  EXPECT_EQ(Get("bbox_top"), 18);
  EXPECT_EQ(Get("bbox_bottom"), 33);
  Set("x", 20);
  EXPECT_EQ(Get("bbox_left"), 16);
  EXPECT_EQ(Get("id"), self_->m_id);
  EXPECT_EQ(Get("object_index"), 0);
}

TEST_F(InstanceVariablesTest, ReadOnlyAndPhysicsVariables) {
  SValue v{};
  v.kind = VALUE_UNDEFINED;
  EXPECT_FALSE(Variable_GetValue(self_, Id("phy_mass"), ARRAY_NO_INDEX, &v));
  EXPECT_FALSE(Set("phy_mass", 1));
  EXPECT_FALSE(Set("id", 5));
  EXPECT_FALSE(Set("bbox_left", 5));
  // A global switch, set just around these two refused writes and put back so that it does not
  // reach later checks.
  VMIgnoreErrors = true;
  EXPECT_FALSE(Set("phy_rotation", 1));
  EXPECT_FALSE(Set("phy_position_x", 1));
  VMIgnoreErrors = false;
  // Instance variables come first, in their order.
  EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find("y"), 1);
  EXPECT_LT(Variable_BuiltIn_Find("layer"), Variable_FirstGlobalBuiltin);
  // Pins layer as the last instance variable; one added after it would shift the first global id
  // and fail here.
  EXPECT_EQ(Variable_BuiltIn_Find("layer") + 1, Variable_FirstGlobalBuiltin);
}

// The event maps are the running event's: the built-in push, which passes no
// instance, reads them as an instance does.
TEST_F(InstanceVariablesTest, EventMapsReadWithoutAnInstance) {
  // Two different numbers, so that getters reading each other's map would show.
  Async_LoadMap = 7;
  Event_DataMap = 9;
  // The cast gives both list entries one type, which the loop's braced list needs.
  for (CGameInstance* instance : {self_, static_cast<CGameInstance*>(nullptr)}) {
    SValue v{};
    ASSERT_TRUE(Variable_BuiltIn_Table[Id("async_load")].getter(instance, ARRAY_NO_INDEX, &v));
    EXPECT_EQ(v.val, 7);
    ASSERT_TRUE(Variable_BuiltIn_Table[Id("event_data")].getter(instance, ARRAY_NO_INDEX, &v));
    EXPECT_EQ(v.val, 9);
  }
  // These are globals that outlive the fixture, so later tests must not see 7 and 9.
  Async_LoadMap = Event_DataMap = -1;
}

}  }  // namespace
