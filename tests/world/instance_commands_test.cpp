// The instance built-ins of the game area: the event sequences of creating,
// copying, changing and destroying instances, finding and counting them,
// creating on layers, the region deactivation with keep and force lists,
// the geometry tests and the registration order of the area.
#include <algorithm>
#include <cstring>
#include <functional>
#include <initializer_list>

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_error.h"
#include "world/game_builtins.h"
#include "world/geometry.h"
#include "world/instance_commands.h"
#include "world/layers.h"
#include "world/room_game_functions.h"
#include "world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Events numbered by object (a: 1.., b: 11.., c: 21..): pre-create, create, destroy, clean-up.
std::string Noted(const std::string& name, int base, const std::string& extra = "") {
  // With base 10 the handlers note 11 to 14, so a single number tells both the object and the
  // event. extra goes in before the closing end and must therefore be complete lines of the
  // object's description.
  return "object " + name + "\n" + NoteEvent("precreate", base + 1) + NoteEvent("create", base + 2) +
         NoteEvent("destroy", base + 3) + NoteEvent("cleanup", base + 4) + extra + "end\n";
}

// c's destroy event destroys c again.
const std::string kObjects = Noted("a", 0) + Noted("b", 10) +
                             "object c\n" + NoteEvent("cleanup", 24) +
                             "  event destroy\n    push.i 23\n    conv.i.v\n    call.i test_note 1\n    popz.v\n"
                             "    call.i instance_destroy 0\n    popz.v\n  end\n"
                             "end\n";

// One argument for Call, either a number or a text. A non-null text decides the kind, and number
// is ignored then. The constructors are implicit so that a braced list can mix both, as in {4, 5,
// "things", B()}.
struct SArg {
  double number = 0;
  const char* text = nullptr;
  SArg(double n) : number(n) {}      // NOLINT
  // Needed for a literal 0: with just the double and const char* constructors it would convert
  // equally well to both, and the call would be ambiguous.
  SArg(int n) : number(n) {}         // NOLINT
  SArg(const char* t) : text(t) {}  // NOLINT
};

// Calls a handler the way the interpreter does (result preset to real 0); the result is the number.
double Call(TBuiltinHandler handler, CGameInstance* self, std::initializer_list<SArg> list) {
  std::vector<SValue> args(list.size());
  size_t n = 0;
  for (const SArg& a : list) {
    std::memset(&args[n], 0, sizeof(SValue));
    if (a.text) SValue_SetString(args[n], a.text);
    else SValue_SetReal(args[n], a.number);
    ++n;
  }
  SValue result{};
  SValue_SetReal(result, 0);
  handler(result, self, self, int(args.size()), args.data());
  Arg_ReleaseScratch();
  // The arguments are cleared after the handler has returned, because it reads them through
  // args.data().
  for (SValue& v : args) SValue_Clear(v);
  // A result that is not a real becomes -12345, which no test here expects, so a handler returning
  // another kind fails its comparison. The number is taken out before the result is cleared.
  const double value = SValue_Kind(result) == VALUE_REAL ? result.val : -12345;
  SValue_Clear(result);
  return value;
}

// Fixture for the instance commands. Make is published here because the case functions call it
// through a reference to this class from inside a derived test class, which would be refused if it
// were protected.
class InstanceCommandsTest : public WorldTest {
 public:
  using WorldTest::Make;
  // Reduces WorldNotes to the handler numbers in the order they ran, which is the form the
  // expected lists take.
  std::vector<int> Notes() {
    std::vector<int> n;
    for (const SNote& note : WorldNotes) n.push_back(note.n);
    return n;
  }
  // Looked up at each call and not stored, because the index exists only once the test has loaded
  // its objects.
  int32_t A() { return Object_Find("a"); }
  int32_t B() { return Object_Find("b"); }
};

TEST_F(InstanceCommandsTest, CreateCopyChangeAndDestroyRunTheirEventsInOrder) {
  // One command sequence: act runs on a freshly made self, and notes lists the handler numbers it
  // must leave, in order.
  struct SCase {
    const char* name;
    std::function<void(CGameInstance* self, InstanceCommandsTest& t)> act;
    std::vector<int> notes;
  };
  const std::vector<SCase> cases = {
      {"create_depth", [](CGameInstance* s, auto& t) { Call(F_INSTANCE_Create_Depth, s, {1, 2, 5, t.A()}); }, {1, 2}},
      {"create", [](CGameInstance* s, auto& t) { Call(F_INSTANCE_Create, s, {1, 2, t.B()}); }, {11, 12}},
      {"destroy self", [](CGameInstance* s, auto&) { Call(F_INSTANCE_Destroy, s, {}); }, {3, 4}},
      {"destroy twice",
       [](CGameInstance* s, auto&) {
         // Three destroys of the same instance: by default argument, by id and through the command
         // function. The expected 3 and 4 appear once, so a repeated destroy runs no events again.
         Call(F_INSTANCE_Destroy, s, {});
         Call(F_INSTANCE_Destroy, s, {s->m_id});
         Command_InstanceDestroy(s);
       },
       {3, 4}},
      {"destroy without events", [](CGameInstance* s, auto&) { Call(F_INSTANCE_Destroy, s, {s->m_id, 0}); }, {4}},
      {"destroy an object's instances",
       [](CGameInstance* s, auto& t) {
         // A second a beside self, so destroying by object index gives 3, 4 for one instance and
         // then 3, 4 for the other. Making it leaves no notes, or 1 and 2 would head the expected
         // list.
         t.Make("a");
         Call(F_INSTANCE_Destroy, s, {t.A(), 1});
       },
       {3, 4, 3, 4}},
      {"destroy from its own destroy event",
       [](CGameInstance* s, auto&) { Call(F_INSTANCE_Destroy, s, {Object_Find("c")}); },
       {23, 24}},
      {"change with events", [](CGameInstance* s, auto& t) { Call(F_INSTANCE_Change, s, {t.B(), 1}); }, {3, 4, 11, 12}},
      {"change without events", [](CGameInstance* s, auto& t) { Call(F_INSTANCE_Change, s, {t.B(), 0}); }, {}},
      {"change into its own object", [](CGameInstance* s, auto& t) { Call(F_INSTANCE_Change, s, {t.A(), 1}); }, {}},
      {"change after destroy",
       [](CGameInstance* s, auto& t) {
         // The destroy already ran 3 and 4, so the change that follows adds just b's 11 and 12 and
         // does not repeat the old object's events.
         Call(F_INSTANCE_Destroy, s, {});
         Call(F_INSTANCE_Change, s, {t.B(), 1});
       },
       {3, 4, 11, 12}},
      {"copy with events", [](CGameInstance* s, auto&) { Call(F_INSTANCE_Copy, s, {1}); }, {1, 2}},
      {"copy without events", [](CGameInstance* s, auto&) { Call(F_INSTANCE_Copy, s, {0}); }, {}},
  };
  ASSERT_TRUE(Load(kObjects));
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The row's name picks the object: "own destroy" occurs only in the row about c, while "change
    // into its own object" does not match. Renaming that row without changing this text would run
    // it on an a.
    CGameInstance* self = Make(std::string(c.name).find("own destroy") != std::string::npos ? "c" : "a");
    // Cleared after Make and before act, so the list holds nothing but what the command under test
    // caused.
    WorldNotes.clear();
    c.act(self, *this);
    EXPECT_EQ(Notes(), c.notes);
    EXPECT_EQ(ErrorLast, nullptr);
    // Each case starts in an empty room.
    UpdateActiveLists();
    // The walk comes after UpdateActiveLists, so pending depth changes, such as that of a copy,
    // are settled first. Instances left over from one row would otherwise be hit by a later row
    // that destroys by object index.
    for (CGameInstance* i = Run_Room->m_pFirstActive; i; i = i->m_pNext) i->m_marked = 1;
    Run_Room->RemoveMarkedInstances();
  }
}

TEST_F(InstanceCommandsTest, DestroyMarksAndChangeSwitchesTheObject) {
  ASSERT_TRUE(Load(kObjects));
  CGameInstance* a = Make("a");
  Call(F_INSTANCE_Destroy, a, {});
  // The instance can still be read after its destruction, because destroying sets flags and
  // removal from the room is a separate step.
  EXPECT_EQ(a->m_marked, 1);
  EXPECT_EQ(a->m_beingDestroyed, 1);
  CGameInstance* b = Make("a");
  Call(F_INSTANCE_Destroy, b, {b->m_id, 0});
  EXPECT_EQ(b->m_marked, 1);
  CGameInstance* changed = Make("a");
  Call(F_INSTANCE_Change, changed, {B(), 0});
  // The index switches at once even with events turned off by the 0.
  EXPECT_EQ(changed->m_objectIndex, B());
  // Found as a b at once, before the runner relinks it.
  EXPECT_EQ(Call(F_INSTANCE_Find, changed, {B(), 0}), changed->m_id);
  // A missing object is a non-fatal report that changes nothing.
  Call(F_INSTANCE_Change, changed, {77, 1});
  EXPECT_EQ(changed->m_objectIndex, B());
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Asking to change into non-existing object: 77"), std::string::npos);
  // -400 is what a fatal error leaves here, so this separates the report from one that ends the
  // game.
  EXPECT_NE(Run_PendingRoom, -400);
}

TEST_F(InstanceCommandsTest, CopyKeepsItsOwnIdAndTakesSelfsState) {
  ASSERT_TRUE(Load(kObjects + "object d depth 4\nend\n"));
  CGameInstance* self = Make("d", 7, 8);
  self->SetAlarm(2, 5);
  self->m_depth = 9;
  // The 0 asks for a copy without events, which is why m_created is still 0 below. The result is
  // the id of the new instance, not of self.
  const double id = Call(F_INSTANCE_Copy, self, {0});
  CGameInstance* copy = Instance_Find(int32_t(id));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, self);
  EXPECT_GT(id, self->m_id);
  EXPECT_EQ(copy->m_x, 7);
  EXPECT_EQ(copy->m_y, 8);
  EXPECT_EQ(copy->GetAlarm(2), 5);
  EXPECT_EQ(copy->m_created, 0);
  // The object's own instance list counts the copy at once, before the room's lists are brought up
  // to date.
  EXPECT_EQ(Object_Get(self->m_objectIndex)->m_Instances.count, 2);
  // The copy waits on the depth-change list and then sorts by self's depth.
  EXPECT_NE(std::find(PendingDepthList.begin(), PendingDepthList.end(), copy), PendingDepthList.end());
  UpdateActiveLists();
  // Self and copy share depth 9, and an instance goes in after those already at its depth, so the
  // copy ends up last.
  EXPECT_EQ(Run_Room->m_pLastActive, copy);
  // Without a self there is nothing to copy, and the result is -4.
  EXPECT_EQ(Call(F_INSTANCE_Copy, nullptr, {1}), -4);
}

TEST_F(InstanceCommandsTest, FindAndExistsSkipMarkedAndDeactivatedInstances) {
  ASSERT_TRUE(Load(kObjects));
  CGameInstance* first = Make("a");
  CGameInstance* marked = Make("a");
  CGameInstance* off = Make("a");
  CGameInstance* second = Make("a");
  CGameInstance* b = Make("b");
  // One instance is marked and one deactivated between two live ones, so a search that counted
  // either would return the wrong nth instance.
  marked->Mark();
  off->SetDeactivated(true);
  struct SRow {
    TBuiltinHandler handler;
    std::vector<double> args;
    double expected;
  };
  const int32_t a = A();
  // Of the four a instances just first and second count: n = 1 gives second, and n = 2 is past the
  // end and gives -4. With -3 the live instances of both objects count in the order first, second,
  // b, so n = 2 gives b. With -1 the search is for self, here first. A marked instance is not
  // found even by its own id.
  const std::vector<SRow> rows = {
      {F_INSTANCE_Find, {double(a), 0}, double(first->m_id)},
      {F_INSTANCE_Find, {double(a), 1}, double(second->m_id)},
      {F_INSTANCE_Find, {double(a), 2}, -4},
      {F_INSTANCE_Find, {double(a), -1}, -4},
      {F_INSTANCE_Find, {-3, 2}, double(b->m_id)},
      {F_INSTANCE_Find, {-1, 0}, double(first->m_id)},
      {F_INSTANCE_Find, {double(marked->m_id), 0}, -4},
      {F_INSTANCE_Find, {99, 0}, -4},
      {F_INSTANCE_Exists, {double(a)}, 1},
      {F_INSTANCE_Exists, {double(off->m_id)}, 0},
      {F_INSTANCE_Exists, {double(marked->m_id)}, 0},
      {F_INSTANCE_Exists, {double(second->m_id)}, 1},
      {F_INSTANCE_Exists, {-4}, 0},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    // The arguments are built by hand because Call takes an initializer_list, which cannot be made
    // from a vector at run time.
    std::vector<SValue> args(rows[r].args.size());
    for (size_t k = 0; k < args.size(); ++k) {
      std::memset(&args[k], 0, sizeof(SValue));
      SValue_SetReal(args[k], rows[r].args[k]);
    }
    SValue result{};
    SValue_SetReal(result, 0);
    rows[r].handler(result, first, first, int(args.size()), args.data());
    EXPECT_EQ(result.val, rows[r].expected);
  }
  // A deactivated self does not exist for instance_exists(self).
  EXPECT_EQ(Call(F_INSTANCE_Exists, off, {-1}), 0);
}

TEST_F(InstanceCommandsTest, ObjectRuntimeResultsAreTheInstancesThemselves) {
  ASSERT_TRUE(Load(kObjects));
  CGameInstance* a = Make("a");
  // Switches the result of a find from a numeric id to the instance itself, and that of a failed
  // find from -4 to a null value.
  Game_ObjectRuntime = true;
  SValue args[2];
  std::memset(args, 0, sizeof(args));
  SValue_SetReal(args[0], A());
  SValue_SetReal(args[1], 0);
  SValue result{};
  F_INSTANCE_Find(result, a, a, 2, args);
  EXPECT_EQ(SValue_Kind(result), uint32_t(VALUE_OBJECT));
  // The cast gives the address of the base part, which is what the value stores and may differ
  // from the CGameInstance pointer.
  EXPECT_EQ(result.pObj, static_cast<CObjectBase*>(a));
  SValue_SetReal(args[1], 5);
  F_INSTANCE_Find(result, a, a, 2, args);
  EXPECT_EQ(SValue_Kind(result), uint32_t(VALUE_NULL));
  // The flag is a global and has to go back: with it set, Call would turn found instances into
  // -12345 in tests that compare ids.
  Game_ObjectRuntime = false;
}

TEST_F(InstanceCommandsTest, CreateOnLayersByIdAndByName) {
  ASSERT_TRUE(Load(kObjects));
  ASSERT_TRUE(Run_Version2);
  // The layer has depth 30, and an instance created on it takes over that depth as well as the
  // layer's id.
  CRoomLayer* layer = Room_Running()->CreateNamedLayer(30, "Things");
  const double byId = Call(F_INSTANCE_Create_Layer, nullptr, {4, 5, layer->m_id, A()});
  CGameInstance* made = Instance_Find(int32_t(byId));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->m_layerId, layer->m_id);
  EXPECT_EQ(made->m_depth, 30);
  EXPECT_EQ(made->m_created, 1);
  EXPECT_EQ(Notes(), (std::vector<int>{1, 2}));
  // The layer was named "Things", so this also shows that the lookup by name ignores case.
  const double byName = Call(F_INSTANCE_Create_Layer, nullptr, {4, 5, "things", B()});
  ASSERT_NE(Instance_Find(int32_t(byName)), nullptr);
  EXPECT_EQ(Instance_Find(int32_t(byName))->m_layerId, layer->m_id);
  // A missing layer id makes nothing.
  EXPECT_EQ(Call(F_INSTANCE_Create_Layer, nullptr, {0, 0, 4242, A()}), -4);
  // A missing name is a runtime error of the interpreter (suppressed here).
  VMIgnoreErrors = true;
  EXPECT_EQ(Call(F_INSTANCE_Create_Layer, nullptr, {0, 0, "nowhere", A()}), -4);
  EXPECT_TRUE(VMErrorRaised);
  VMIgnoreErrors = false;
  // A missing object is reported first and makes nothing.
  EXPECT_EQ(Call(F_INSTANCE_Create_Layer, nullptr, {0, 0, layer->m_id, 99}), -4);
  // The two commands differ for a missing object: the layer form returns -4, the depth form -1.
  EXPECT_EQ(Call(F_INSTANCE_Create_Depth, nullptr, {0, 0, 0, 99}), -1);
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Creating instance for non-existing object: 99"), std::string::npos);
  EXPECT_EQ(Run_Room->CreateInstanceLayer(nullptr, A(), 0, 0), nullptr);
}

TEST_F(InstanceCommandsTest, CopyFollowsSelfsLayer) {
  ASSERT_TRUE(Load(kObjects));
  CRoomLayer* layer = Room_Running()->CreateNamedLayer(30, "Things");
  // Created on the layer directly through the room, so self has a layer for the copy to follow.
  CGameInstance* self = Run_Room->CreateInstanceLayer(layer, A(), 1, 1);
  CGameInstance* copy = Instance_Find(int32_t(Call(F_INSTANCE_Copy, self, {0})));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->m_layerId, layer->m_id);
  // The room keeps its own record of which layer an instance is on. It must agree with the
  // instance's m_layerId, so both are checked.
  EXPECT_EQ(Run_Room->FindInstanceLayerId(copy->m_id), layer->m_id);
  EXPECT_EQ(copy->m_depth, 30);
}

TEST_F(InstanceCommandsTest, RegionSpecialForcesAndKeeps) {
  ASSERT_TRUE(Load(kObjects + "object d parent a\nend\n"));
  CGameInstance* self = Make("b", 5, 5);
  CGameInstance* inKept = Make("a", 5, 5);
  CGameInstance* inPlain = Make("b", 6, 6);
  // d inherits from a, so the keep list covers this instance too, and it lies outside the region.
  // Only the force list can deactivate it, which shows that forcing wins over both.
  CGameInstance* outForced = Make("d", 500, 500);
  CGameInstance* outPlain = Make("b", 500, 500);
  SValue args[8];
  std::memset(args, 0, sizeof(args));
  // The region arguments come out as 0, 0, 100, 100.
  for (int k = 0; k < 4; ++k) SValue_SetReal(args[k], k < 2 ? 0 : 100);
  SValue_SetReal(args[4], 1);  // inside
  SValue_SetReal(args[5], 1);  // notme
  // Writing through SValue_ElementRef makes the argument an array: args[6] holds what to keep,
  // args[7] what to force.
  SValue_SetReal(*SValue_ElementRef(args[6], 0), A());
  SValue_SetReal(*SValue_ElementRef(args[7], 0), outForced->m_id);  // the d (kept as an a), forced by its id
  // An id that no instance has; the entry must simply have no effect.
  SValue_SetReal(*SValue_ElementRef(args[7], 1), 12345);
  SValue result{};
  F_INSTANCE_Deactivate_Region_Special(result, self, self, 8, args);
  for (SValue& v : args) SValue_Clear(v);
  EXPECT_EQ(self->m_deactivated, 0);      // notme
  EXPECT_EQ(inKept->m_deactivated, 0);    // kept: a
  EXPECT_EQ(inPlain->m_deactivated, 1);   // inside the region
  EXPECT_EQ(outForced->m_deactivated, 1);  // forced by its id
  EXPECT_EQ(outPlain->m_deactivated, 0);  // outside
  UpdateActiveLists();
  // The two are inPlain and outForced. The count is read after UpdateActiveLists, which brings the
  // room's lists in line with the flags.
  EXPECT_EQ(Run_Room->m_deactivatedCount, 2);
  // Anything but arrays names nothing.
  SValue copy = SValue_MakeUndefined();
  SValue number{};
  SValue_SetReal(number, 3);
  // The source is a number, so copy must keep the undefined value it was given.
  SValue_CopyIfArray(copy, number);
  EXPECT_EQ(SValue_Kind(copy), uint32_t(VALUE_UNDEFINED));
}

TEST_F(InstanceCommandsTest, SpriteAndIdGet) {
  ASSERT_TRUE(Load("sprite s size 8 8\n" + kObjects));
  CGameInstance* a = Make("a");
  CGameInstance* b = Make("b");
  // Sprite 0 is s, the only one loaded. Sprite 9 does not exist, so the second call reports an
  // error and leaves the index at 0.
  Call(F_INSTANCE_Sprite, a, {0});
  EXPECT_EQ(a->m_spriteIndex, 0);
  Call(F_INSTANCE_Sprite, a, {9});
  EXPECT_EQ(a->m_spriteIndex, 0);
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Setting instance to non-existing sprite: 9"), std::string::npos);
  EXPECT_EQ(Call(F_INSTANCE_Id_Get, a, {0}), a->m_id);
  EXPECT_EQ(Call(F_INSTANCE_Id_Get, a, {1}), b->m_id);
  // Two instances exist, with positions 0 and 1, so position 2 is past the end.
  EXPECT_EQ(Call(F_INSTANCE_Id_Get, a, {2}), -4);
}

TEST_F(InstanceCommandsTest, PositionCommandsActOnTheInstancesAtThePoint) {
  ASSERT_TRUE(Load("sprite s size 8 8\n" + Noted("a", 0) + Noted("b", 10) +
                   "object e sprite 0\nend\n"));
  // Both stand where their 8 by 8 sprite covers the point 2, 2. A braced list is evaluated from
  // left to right, so a is made before b, and the expected notes rely on that order.
  for (CGameInstance* i : {Make("a"), Make("b")}) i->SetSpriteIndex(0);
  CGameInstance* far = Make("a", 100, 100);
  far->SetSpriteIndex(0);
  CGameInstance* here = Run_Room->m_pFirstActive;
  // e has no events of its own, so the notes come from the destroy and clean-up events of the old
  // objects alone.
  Command_PositionChange(Object_Find("e"), true, 2, 2);
  EXPECT_EQ(Notes(), (std::vector<int>{3, 4, 13, 14}));  // both at the point, in list order
  WorldNotes.clear();
  // The missing object is reported and nothing changes; here is still an e at the end.
  Command_PositionChange(77, true, 2, 2);
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Asking to change into non-existing object: 77"), std::string::npos);
  UpdateActiveLists();
  Command_PositionDestroy(101, 101);
  // The instance is already marked by the first call, so the second adds no notes.
  Command_PositionDestroy(101, 101);
  EXPECT_EQ(Notes(), (std::vector<int>{3, 4}));
  EXPECT_EQ(far->m_marked, 1);
  EXPECT_EQ(here->m_marked, 0);
  EXPECT_EQ(here->m_objectIndex, Object_Find("e"));
}

TEST(Geometry, PointsAndRectanglesAgainstShapes) {
  struct SRow {
    TBuiltinHandler handler;
    std::vector<double> args;
    // For the rectangle tests 1 means that the first shape lies wholly inside the second, and 2
    // that they overlap in part.
    double expected;
  };
  // Borders and corner order matter. A rectangle's far corner counts as inside, and touching at
  // one corner is an overlap (2). rectangle_in_rectangle accepts the second rectangle's corners
  // swapped, while point_in_rectangle and rectangle_in_circle give 0 for swapped ones. The
  // crossing bars overlap although neither has a corner in the other. In the triangle 5, 0 on an
  // edge is inside, but 5, 5 on the slanted edge is not. For radius 5 the point 3, 4 gives 9 + 16
  // = 25 and is inside; 3, 4.1 gives 25.81 and is not.
  const std::vector<SRow> rows = {
      {F_PointInRectangle, {5, 5, 0, 0, 10, 10}, 1},
      {F_PointInRectangle, {10, 10, 0, 0, 10, 10}, 1},
      {F_PointInRectangle, {5, 5, 10, 10, 0, 0}, 0},
      {F_PointInRectangle, {11, 5, 0, 0, 10, 10}, 0},
      {F_RectangleInRectangle, {0, 0, 10, 10, 20, 20, -5, -5}, 1},
      {F_RectangleInRectangle, {0, 0, 10, 10, 10, 10, 20, 20}, 2},
      {F_RectangleInRectangle, {-10, 0, 20, 2, 0, -10, 2, 20}, 2},
      {F_RectangleInRectangle, {0, 0, 10, 10, 11, 11, 20, 20}, 0},
      {F_PointInTriangle, {0, 0, 0, 0, 10, 0, 0, 10}, 1},
      {F_PointInTriangle, {5, 5, 0, 0, 10, 0, 0, 10}, 0},
      {F_PointInTriangle, {5, 0, 0, 0, 10, 0, 0, 10}, 1},
      {F_PointInTriangle, {1, 1, 0, 0, 5, 5, 10, 10}, 0},  // degenerate
      {F_RectangleInTriangle, {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
      {F_RectangleInTriangle, {1, 1, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
      {F_RectangleInTriangle, {-100, -100, 100, 100, 0, 0, 10, 0, 0, 10}, 0},
      {F_PointInCircle, {3, 4, 0, 0, 5}, 1},
      {F_PointInCircle, {3, 4.1, 0, 0, 5}, 0},
      {F_RectangleInCircle, {0, 0, 10, 10, 5, 5, 100}, 1},
      {F_RectangleInCircle, {0, 0, 10, 10, 5, 5, 1}, 2},
      {F_RectangleInCircle, {10, 10, 0, 0, 5, 5, 1}, 0},
  };
  for (size_t r = 0; r < rows.size(); ++r) {
    SCOPED_TRACE(r);
    std::vector<SValue> args(rows[r].args.size());
    for (size_t k = 0; k < args.size(); ++k) {
      std::memset(&args[k], 0, sizeof(SValue));
      SValue_SetReal(args[k], rows[r].args[k]);
    }
    SValue result{};
    SValue_SetReal(result, 0);
    // The geometry functions work on their arguments alone, so null stands in for self and other.
    rows[r].handler(result, nullptr, nullptr, int(args.size()), args.data());
    EXPECT_EQ(SValue_Kind(result), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, rows[r].expected);
  }
}

// The area registers its names in order; instance_create only without version-2 content.
TEST(GameArea, RegistersInOrderAndLeavesOutTheVersionOneName) {
  for (bool version2 : {true, false}) {
    SCOPED_TRACE(version2);
    // Empties the function table, so that the order and the counts below cover this registration
    // alone.
    Code_Function_Free();
    const bool saved = Run_Version2;
    Run_Version2 = version2;
    Game_Register();
    // Restored right after registering, before an ASSERT could leave the test with the global
    // changed.
    Run_Version2 = saved;
    int32_t index = -1;
    EXPECT_EQ(Code_Function_Find("instance_create", index), !version2);
    std::vector<std::string> names;
    for (int32_t i = 0; i < Code_Function_Count; ++i) names.push_back(Code_Function_Table[i]->name);
    const std::vector<std::string> tail = {"room_goto", "room_goto_previous", "room_goto_next", "room_previous",
                                           "room_next", "room_restart", "game_end", "game_restart", "game_load",
                                           "game_save", "game_save_buffer", "game_load_buffer", "transition_define",
                                           "transition_exists", "sleep", "point_in_rectangle", "point_in_triangle",
                                           "point_in_circle", "rectangle_in_rectangle", "rectangle_in_triangle",
                                           "rectangle_in_circle"};
    // Guards the next line, where stepping back from end() by more names than there are would be
    // undefined.
    ASSERT_GE(names.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(names.end() - long(tail.size()), names.end()), tail);
    // Every name of the area has its handler: 95 names, one left out with version-2 content.
    EXPECT_EQ(names.size(), version2 ? 94u : 95u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"move_random", "place_free", "place_empty", "place_meeting"}));
    ASSERT_TRUE(Code_Function_Find("mp_grid_to_ds_grid", index));
    EXPECT_EQ(Code_Function_Table[index]->argumentCount, 2);
    ASSERT_TRUE(Code_Function_Find("instance_destroy", index));
    // instance_destroy is registered with -1 and takes a varying number of arguments: the tests
    // above call it with none, one and two.
    EXPECT_EQ(Code_Function_Table[index]->argumentCount, -1);
    ASSERT_TRUE(Code_Function_Find("rectangle_in_circle", index));
    EXPECT_EQ(Code_Function_Table[index]->flag, 1);
    Code_Function_Free();
  }
}

}  }  // namespace
