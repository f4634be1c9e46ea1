// The drag-and-drop actions called as built-ins: the relative flag on and
// off, the keypad motion, lives and health transitions, time lines, dice,
// comparisons, creating and destroying instances and the question dialog.
#include <cmath>
#include <cstring>

#include "foundation/random.h"
#include "host/dialogs.h"
#include "runner/run_values.h"
#include "world/action_builtins.h"
#include "world/actions.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Makes a number argument for Call, which clears it after the handler returns.
SValue Real(double d) {
  SValue v = SValue_MakeUndefined();
  SValue_SetReal(v, d);
  return v;
}
// Makes a string argument. Call clears the values it is given, so a test that passes one straight
// in has nothing to release.
SValue Text(const char* text) {
  SValue v = SValue_MakeUndefined();
  SValue_InitString(v, text);
  return v;
}

// Object a notes a number for each of its events: 1 destroy, 2 clean-up, 6 and 9 the two "other"
// events, 10 create. Object b has no events, so tests use it where notes would be in the way. The
// relative flag, the run values and the queued answers are global and are set before each test.
class ActionsTest : public WorldTest {
 protected:
  void SetUp() override {
    WorldTest::SetUp();
    ASSERT_TRUE(Load("sprite square size 10 10\n"
                     "object a sprite 0\n" +
                     NoteEvent("destroy", 1) + NoteEvent("cleanup", 2) + NoteEvent("other 6", 6) +
                     NoteEvent("other 9", 9) + NoteEvent("create", 10) +
                     "end\n"
                     "object b\nend\n"
                     "room r0 width 640 height 480\nend\n"));
    Room_Running()->m_width = 640;
    Room_Running()->m_height = 480;
    // Handlers read this flag when they are called, so a test sets it before the call and it stays
    // on until changed.
    Event_ArgumentRelative = false;
    Run_GameScore = 0, Run_GameLives = 3, Run_GameHealth = 100;
    Host_ClearAnswers();
  }
  void TearDown() override {
    Event_ArgumentRelative = false;
    Host_ClearAnswers();
    WorldTest::TearDown();
  }
  // Calls the handler with the arguments (released afterwards); the result.
  double Call(TBuiltinHandler handler, CGameInstance* self, std::vector<SValue> args) {
    SValue result = Real(0);
    // The same instance is passed as self and as other; null stands for an action run without an
    // instance.
    handler(result, self, self, int(args.size()), args.data());
    for (SValue& v : args) SValue_Clear(v);
    // The number is copied out before the result is cleared.
    const double value = result.val;
    SValue_Clear(result);
    return value;
  }
  // Turns the recorded events into their bare numbers, in the order they ran, so a test can
  // compare order and count at once.
  std::vector<int> Notes() {
    std::vector<int> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
};

TEST_F(ActionsTest, RelativeFlagAddsToPositionsAndValues) {
  // A case names the field it reads through a plain function pointer. A lambda without captures
  // converts to one only when its return type matches exactly, which is why several of them spell
  // out float.
  struct SCase {
    const char* name;
    TBuiltinHandler handler;
    std::vector<double> args;
    bool relative;
    float (*read)(const CGameInstance*);
    float expected;
  };
  // The instance starts at (100, 50) with hspeed 2, vspeed 1, friction 0.5,
  // gravity 0.25 and timeline position 4.
  const SCase cases[] = {
      {"move_to abs", F_ACTION_MoveTo, {10, 20}, false, [](const CGameInstance* i) { return i->m_x; }, 10},
      {"move_to rel", F_ACTION_MoveTo, {10, 20}, true, [](const CGameInstance* i) { return i->m_y; }, 70},
      {"hspeed abs", F_ACTION_SetHSpeed, {3}, false, [](const CGameInstance* i) -> float { return i->m_hspeed; }, 3},
      {"hspeed rel", F_ACTION_SetHSpeed, {3}, true, [](const CGameInstance* i) -> float { return i->m_hspeed; }, 5},
      {"vspeed rel", F_ACTION_SetVSpeed, {-4}, true, [](const CGameInstance* i) -> float { return i->m_vspeed; }, -3},
      {"friction rel", F_ACTION_SetFriction, {1}, true, [](const CGameInstance* i) -> float { return i->m_friction; }, 1.5f},
      {"gravity rel", F_ACTION_SetGravity, {90, 1}, true, [](const CGameInstance* i) { return i->GravityDirection(); }, 360},
      {"gravity abs", F_ACTION_SetGravity, {90, 1}, false, [](const CGameInstance* i) -> float { return i->m_gravity; }, 1},
      {"timeline position rel", F_ACTION_SetTimelinePosition, {6}, true, [](const CGameInstance* i) { return i->TimelinePosition(); }, 10},
      {"timeline speed abs", F_ACTION_SetTimelineSpeed, {2}, false, [](const CGameInstance* i) { return i->TimelineSpeed(); }, 2},
      {"reverse x", F_ACTION_ReverseXDir, {}, true, [](const CGameInstance* i) -> float { return i->m_hspeed; }, -2},
      {"move start", F_ACTION_MoveStart, {}, true, [](const CGameInstance* i) { return i->m_x; }, 100},
  };
  // Every case gets a fresh instance, so one change cannot add to the next. Relative move_to reads
  // y: 50 + 20 = 70. Relative gravity adds to the direction too: 270 + 90 gives 360, which is not
  // folded back to 0. The relative time line position is 4 + 6 = 10.
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    CGameInstance* i = Make("b", 100, 50);
    i->SetHSpeed(2);
    i->SetVSpeed(1);
    i->m_friction = 0.5f, i->m_gravity = 0.25f;
    i->SetTimelinePosition(4);
    std::vector<SValue> args;
    for (double d : c.args) args.push_back(Real(d));
    // Set after the instance is prepared, right before the action that reads it.
    Event_ArgumentRelative = c.relative;
    Call(c.handler, i, args);
    EXPECT_FLOAT_EQ(c.read(i), c.expected);
  }
  // set_motion: relative adds the motion, else direction and speed are set.
  CGameInstance* i = Make("b");
  // Direction 90 points up and y grows downwards, so adding speed 2 that way gives vspeed -2 and
  // leaves hspeed at 2. The absolute call then replaces both: direction 180 at speed 3 is hspeed
  // -3.
  i->SetHSpeed(2);
  Event_ArgumentRelative = true;
  Call(F_ACTION_SetMotion, i, {Real(90), Real(2)});
  EXPECT_NEAR(i->m_hspeed, 2, 1e-5);
  EXPECT_NEAR(i->m_vspeed, -2, 1e-5);
  Event_ArgumentRelative = false;
  Call(F_ACTION_SetMotion, i, {Real(180), Real(3)});
  EXPECT_NEAR(i->m_hspeed, -3, 1e-5);
  // An alarm adds to its value only while it is set (>= 0).
  Event_ArgumentRelative = true;
  // -1 means the alarm is not set. Adding to it would give 4, but the action must start from the
  // given value and reach 5; the second call finds 5 and makes it 10.
  i->SetAlarm(0, -1);
  Call(F_ACTION_SetAlarm, i, {Real(5), Real(0)});
  EXPECT_EQ(i->GetAlarm(0), 5);
  Call(F_ACTION_SetAlarm, i, {Real(5), Real(0)});
  EXPECT_EQ(i->GetAlarm(0), 10);
  // Scores add.
  Run_GameScore = 7;
  // 7 + 3 = 10 with the flag on; with it off the same call replaces the score by 3.
  Call(F_ACTION_SetScore, i, {Real(3)});
  EXPECT_EQ(Run_GameScore, 10);
  Event_ArgumentRelative = false;
  Call(F_ACTION_SetScore, i, {Real(3)});
  EXPECT_EQ(Run_GameScore, 3);
}

// The characters follow the number keys 1 to 9, from the bottom row up: the first is bottom left
// (225), the second down (270), the fifth the middle, the ninth top right (45). A "1" marks a
// direction that may be taken.
TEST_F(ActionsTest, MoveTakesNineCharactersOnTheKeypad) {
  struct SCase {
    const char* directions;
    double speed;
    bool relative;
    float direction, expectedSpeed;
    bool error;
  };
  // The instance starts moving at speed 2 in direction 0.
  const SCase cases[] = {
      {"000010000", 5, false, 0, 0, false},     // the middle key stops whatever the speed
      {"000010000", 5, true, 0, 0, false},
      {"000000001", 3, false, 45, 3, false},    // top right
      {"100000000", 3, true, 225, 5, false},    // bottom left, speed added
      {"010000000", 1, false, 270, 1, false},
      {"000000000", 9, false, 0, 2, false},     // no "1": nothing
      {"00000001", 9, false, 0, 2, true},       // eight characters
      {"0000000010", 9, false, 0, 2, true},     // ten
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.directions);
    // Clears the report of the case before, since each row compares ErrorOccurred exactly.
    Error_ResetState();
    CGameInstance* i = Make("b");
    // The instance already moves, so a row in which nothing should happen can be told from one
    // that stops it: the first keeps speed 2, the second ends at 0.
    i->SetDirection(0);
    i->SetSpeed(2);
    Event_ArgumentRelative = c.relative;
    Call(F_ACTION_Move, i, {Text(c.directions), Real(c.speed)});
    EXPECT_FLOAT_EQ(i->m_direction, c.direction);
    // For the relative bottom left row this is 2 + 3 = 5. The middle key gives 0 even when
    // relative, not 2 + 5.
    EXPECT_FLOAT_EQ(i->m_speed, c.expectedSpeed);
    EXPECT_EQ(ErrorOccurred, c.error);
    if (c.error) {
      EXPECT_NE(std::strstr(ErrorLast->m_pString, "Wrong argument to action_move()."), nullptr);
    }
  }
}

// The event belongs to the step from above zero to zero or below. A value that was already at or
// under zero fires nothing, whether it falls further or rises again.
TEST_F(ActionsTest, LivesAndHealthFireTheirEventsOnlyOnTheTransition) {
  struct SCase {
    bool health, relative;
    double start, value, after;
    int fired;  // instances that got the event
  };
  // Lives 1 with -1 added reach 0 and fire; lives 0 set to -1 do not, as they were out already.
  // Health may pass zero without touching it: 10 - 10.5 = -0.5 still fires. Lives going from -2 to
  // 5 fire nothing.
  const SCase cases[] = {
      {false, true, 1, -1, 0, 2},   {false, false, 0, -1, -1, 0}, {false, false, 3, 0, 0, 2},
      {false, true, 3, -1, 2, 0},   {false, false, -2, 5, 5, 0},  {true, false, 100, 0, 0, 2},
      {true, true, 10, -10.5, -0.5, 2}, {true, false, 0, -5, -5, 0}, {true, true, 50, -20, 30, 0},
  };
  // Two instances with the events, so a firing case must give two notes. The notes of their create
  // events are dropped at the start of each case.
  Make("a"), Make("a");
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::string(c.health ? "health " : "lives ") + std::to_string(c.start) + " " +
                 std::to_string(c.value));
    WorldNotes.clear();
    Event_ArgumentRelative = c.relative;
    if (c.health) {
      Run_GameHealth = c.start;
      // The action runs without an instance, so the notes can come only from the event being sent
      // to the instances in the room.
      Call(F_ACTION_SetHealth, nullptr, {Real(c.value)});
      EXPECT_DOUBLE_EQ(Run_GameHealth, c.after);
    } else {
      // Lives are whole numbers and are compared as such, while health keeps its fraction.
      Run_GameLives = int32_t(c.start);
      Call(F_ACTION_SetLife, nullptr, {Real(c.value)});
      EXPECT_EQ(Run_GameLives, int32_t(c.after));
    }
    // Builds as many copies of the event's number as instances should get it: 9 for health, 6 for
    // lives, and an empty list when fired is 0.
    EXPECT_EQ(Notes(), std::vector<int>(c.fired, c.health ? 9 : 6));
  }
}

TEST_F(ActionsTest, TimelineActionsSetIndexPositionAndFlags) {
  CGameInstance* i = Make("b");
  // Setting a time line also starts it. The world loaded here declares no time lines, so the index
  // is just a stored number.
  Call(F_ACTION_SetTimeline, i, {Real(2), Real(7)});
  EXPECT_EQ(i->TimelineIndex(), 2);
  EXPECT_EQ(i->TimelinePosition(), 7);
  EXPECT_TRUE(i->m_timelineRunning);
  Call(F_ACTION_TimelinePause, i, {});
  EXPECT_FALSE(i->m_timelineRunning);
  Call(F_ACTION_TimelineStart, i, {});
  EXPECT_TRUE(i->m_timelineRunning);
  // Unlike pause, stop also puts the position back to 0.
  Call(F_ACTION_TimelineStop, i, {});
  EXPECT_EQ(i->TimelinePosition(), 0);
  EXPECT_FALSE(i->m_timelineRunning);
  struct SCase {
    double start, loop;
    bool running, looping;
  };
  // Start 0 runs at once (1 leaves it paused); only loop 1 loops.
  for (const SCase& c : {SCase{0, 1, true, true}, SCase{1, 2, false, false}, SCase{1, 0, false, false}}) {
    // The same instance is used for all rows. The first leaves it running and looping, so the
    // second shows that both flags are switched off again and that a loop value of 2 does not
    // count as true.
    Call(F_ACTION_TimelineSet, i, {Real(3), Real(12), Real(c.start), Real(c.loop)});
    EXPECT_EQ(i->TimelineIndex(), 3);
    EXPECT_EQ(i->TimelinePosition(), 12);
    EXPECT_EQ(bool(i->m_timelineRunning), c.running) << c.start;
    EXPECT_EQ(bool(i->TimelineLoop()), c.looping) << c.loop;
  }
}

TEST_F(ActionsTest, DiceAndComparisons) {
  // With one side or fewer, zero and negative counts included, the throw succeeds every time.
  for (double sides : {1.0, 0.5, 0.0, -3.0}) EXPECT_EQ(Call(F_ACTION_IfDice, nullptr, {Real(sides)}), 1) << sides;
  // With two sides about half the throws succeed (1001 of 2000 values).
  Random_SetSeed(12345);
  int yes = 0;
  // The seed is fixed, so the count is the same on each run. About 2002 of 4000 throws should
  // succeed (4000 * 1001 / 2000), and the limits leave some 200 to either side.
  for (int k = 0; k < 4000; ++k) yes += int(Call(F_ACTION_IfDice, nullptr, {Real(2)}));
  EXPECT_GT(yes, 1800);
  EXPECT_LT(yes, 2200);

  struct SCase {
    SValue a, b;
    int operation;
    double expected;
  };
  // The operations are 0 equal, 1 less, 2 greater, 3 less or equal and 4 greater or equal; 7,
  // which is none of these, compares as equal. Equality of numbers has a tolerance: 2 and 2.000001
  // are equal, 2 and 2.001 are not. Strings are ordered as text, so "a" is less than "b".
  const std::vector<SCase> cases = {
      {Real(1), Real(2), 1, 1},        {Real(1), Real(2), 2, 0},     {Real(2), Real(2), 3, 1},
      {Real(2), Real(2), 4, 1},        {Real(3), Real(2), 3, 0},     {Real(2), Real(2.000001), 0, 1},
      {Real(2), Real(2.001), 7, 0},    {Text("a"), Text("b"), 1, 1}, {Text("b"), Text("b"), 0, 1},
      {Text("b"), Text("a"), 2, 1},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.operation);
    EXPECT_EQ(Call(F_ACTION_IfVariable, nullptr, {c.a, c.b, Real(c.operation)}), c.expected);
  }
  Run_GameScore = 5, Run_GameLives = 2, Run_GameHealth = 50;
  // The run's value stands on the left and the argument on the right: score 5 is less than 6. The
  // unknown operation 9 falls back to equal, as 7 does above.
  EXPECT_EQ(Call(F_ACTION_IfScore, nullptr, {Real(6), Real(1)}), 1);
  EXPECT_EQ(Call(F_ACTION_IfScore, nullptr, {Real(5), Real(9)}), 1);
  // 2 is not greater than 2, so the strict comparison fails.
  EXPECT_EQ(Call(F_ACTION_IfLife, nullptr, {Real(2), Real(2)}), 0);
  EXPECT_EQ(Call(F_ACTION_IfHealth, nullptr, {Real(49.5), Real(2)}), 1);
  Make("a"), Make("a"), Make("b");
  // Counts the instances of the given object: two of a, with b left out. Two equals 2 but is not
  // less than 2.
  EXPECT_EQ(Call(F_ACTION_IfNumber, nullptr, {Real(Object_Find("a")), Real(2), Real(0)}), 1);
  EXPECT_EQ(Call(F_ACTION_IfNumber, nullptr, {Real(Object_Find("a")), Real(2), Real(1)}), 0);
}

TEST_F(ActionsTest, CreatingAndKillingInstances) {
  // None of four objects exists: nothing is created and nothing reported.
  const int32_t before = Room_LastInstanceId;
  // The first four arguments are the candidate objects and the last two the position. The newest
  // instance id must stay the same, which shows that no instance was made.
  Call(F_ACTION_CreateObjectRandom, nullptr, {Real(-1), Real(55), Real(1000), Real(-7), Real(0), Real(0)});
  EXPECT_EQ(Room_LastInstanceId, before);
  EXPECT_FALSE(ErrorOccurred);
  // One of them exists: that one, relative to self, with its create event.
  CGameInstance* self = Make("b", 100, 10);
  Event_ArgumentRelative = true;
  // a is the one candidate that exists, so the result is certain although the choice is random.
  // The position is taken from self: 100 + 5 = 105 and 10 + 6 = 16.
  Call(F_ACTION_CreateObjectRandom, self, {Real(-1), Real(Object_Find("a")), Real(99), Real(-7), Real(5), Real(6)});
  CGameInstance* made = Instance_Find(Room_LastInstanceId);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_objectIndex, Object_Find("a"));
  EXPECT_EQ(made->m_x, 105);
  EXPECT_EQ(made->m_y, 16);
  EXPECT_TRUE(made->m_created);
  // One note proves that the create event ran, and ran once; self is a b and adds none.
  EXPECT_EQ(Notes(), std::vector<int>{10});
  // Creating a missing object is a non-fatal report.
  Call(F_ACTION_CreateObject, self, {Real(42), Real(0), Real(0)});
  EXPECT_TRUE(ErrorOccurred);
  EXPECT_NE(std::strstr(ErrorLast->m_pString, "Creating instance for non-existing object: 42"), nullptr);
  // The motion variant has speed and direction before its create event.
  Call(F_ACTION_CreateObjectMotion, self, {Real(Object_Find("b")), Real(0), Real(0), Real(4), Real(90)});
  EXPECT_NEAR(Instance_Find(Room_LastInstanceId)->m_vspeed, -4, 1e-5);

  // kill_object: destroy, then clean-up, marked and counted once.
  WorldNotes.clear();
  // The count is global and may not start at 0, so the test compares the difference.
  const int32_t removed = Instance_RemovedCount;
  // Killing marks the instance and does not free it, so the pointer can be used for the second
  // call and for the checks. That second call must run no event and count nothing.
  Call(F_ACTION_KillObject, made, {});
  Call(F_ACTION_KillObject, made, {});
  EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
  EXPECT_TRUE(made->m_marked);
  EXPECT_EQ(Instance_RemovedCount, removed + 1);
}

TEST_F(ActionsTest, PlaceTestsTakeRelativePositions) {
  CGameInstance* self = Make("a", 0, 0);
  CGameInstance* wall = Make("a", 100, 100);
  // Makes this the one solid instance, so a test that looks for solids alone can be told from one
  // that counts every instance.
  wall->m_solid = 1;
  Make("a", 200, 100);  // not solid
  // The three numbers are passed in this order whatever they mean. For IfEmpty and IfCollision
  // they are x, y and the choice of 0 for solid instances or 1 for all; for IfObject they are the
  // object, x and y.
  struct SCase {
    TBuiltinHandler handler;
    double x, y, objects;
    bool relative;
    double expected;
  };
  // Self has a 10 by 10 sprite and will stand at (5, 5). Relative (90, 90) tests (95, 95), which
  // overlaps the wall at (100, 100); absolute (90, 90) ends just short of it. Likewise (190, 90)
  // reaches the instance at (200, 100) when relative only. No b is made, so looking for one fails
  // at the same place.
  const SCase cases[] = {
      {F_ACTION_IfEmpty, 100, 100, 0, false, 0},      {F_ACTION_IfEmpty, 200, 100, 0, false, 1},
      {F_ACTION_IfEmpty, 200, 100, 1, false, 0},      {F_ACTION_IfCollision, 200, 100, 1, false, 1},
      {F_ACTION_IfCollision, 90, 90, 0, true, 1},     {F_ACTION_IfCollision, 90, 90, 0, false, 0},
      {F_ACTION_IfObject, double(Object_Find("a")), 190, 90, true, 1},
      {F_ACTION_IfObject, double(Object_Find("a")), 190, 90, false, 0},
      {F_ACTION_IfObject, double(Object_Find("b")), 190, 90, true, 0},
  };
  // Moved off the origin, since at (0, 0) relative and absolute positions would be the same.
  self->SetPosition(5, 5);
  for (const SCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.relative));
    Event_ArgumentRelative = c.relative;
    EXPECT_EQ(Call(c.handler, self, {Real(c.x), Real(c.y), Real(c.objects)}), c.expected);
    // The test tries another place for self, and must leave it where it stood.
    EXPECT_EQ(self->m_x, 5);
  }
}

TEST_F(ActionsTest, QuestionsTakeTheScriptedAnswersInOrder) {
  // Answers are used up first in, first out, one for each question, and no dialog waits for a
  // user.
  Host_QueueAnswer(true);
  Host_QueueAnswer(false);
  EXPECT_EQ(Call(F_ACTION_IfQuestion, nullptr, {Text("Again?")}), 1);
  EXPECT_EQ(Call(F_ACTION_IfQuestion, nullptr, {Text("Again?")}), 0);
  // Nothing queued: no.
  EXPECT_EQ(Call(F_ACTION_IfQuestion, nullptr, {Real(3)}), 0);
}

TEST_F(ActionsTest, RegistrationDrawingTablesAndTheHighscoreBox) {
  // Registering also leaves the actions without a particle system, as the -1 shows.
  Action_Register();
  EXPECT_EQ(Action_ParticleSystem, -1);
  int32_t index = -1;
  EXPECT_TRUE(Code_Function_Find("action_set_relative", index));
  EXPECT_TRUE(Code_Function_Find("action_sprite_colour", index));
  // The drawing, particle, sound and effect actions follow the others.
  EXPECT_TRUE(Code_Function_Find("action_draw_text", index));
  EXPECT_TRUE(Code_Function_Find("action_partemit_stream", index));
  EXPECT_TRUE(Code_Function_Find("action_effect", index));
  // These names must be found too, so that a game which calls them can be resolved.
  for (const char* name : {"action_cd_play", "action_cd_playing", "action_show_video", "action_replace_sprite",
                           "action_replace_sound", "action_replace_background", "action_set_cursor", "action_webpage",
                           "action_fullscreen", "action_snapshot"})
    EXPECT_TRUE(Code_Function_Find(name, index)) << name;

  float box[4];
  // The box is 200 by 200 around the middle of the view: 320 - 100 = 220 and 240 - 100 = 140, up
  // to 420 and 340.
  Action_HighscoreBox(640, 480, box);
  EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{220, 140, 420, 340}));
  // Choices 0 and 1 both give 0, and so does 17, the first value past the last colour tested.
  EXPECT_EQ(Action_HealthBackColour(0), 0u);
  EXPECT_EQ(Action_HealthBackColour(1), 0u);
  EXPECT_EQ(Action_HealthBackColour(2), 0x808080u);
  EXPECT_EQ(Action_HealthBackColour(16), 0xFFFF00u);
  EXPECT_EQ(Action_HealthBackColour(17), 0u);
  uint32_t colours[3];
  // The bar takes three colours. Choice 0 gives three different ones, while a plain colour such as
  // 17 fills all three alike. The bar's numbers run one ahead of the background's: 17 here is the
  // colour that 16 gives there, and 18 is the one that falls back to 0.
  Action_HealthBarColours(0, colours);
  EXPECT_EQ(std::vector<uint32_t>(colours, colours + 3), (std::vector<uint32_t>{0x0000FF, 0x00FFFF, 0x00FF00}));
  Action_HealthBarColours(17, colours);
  EXPECT_EQ(std::vector<uint32_t>(colours, colours + 3), (std::vector<uint32_t>{0xFFFF00, 0xFFFF00, 0xFFFF00}));
  Action_HealthBarColours(18, colours);
  EXPECT_EQ(colours[1], 0u);
}

}  }  // namespace
