/*
 * Checks the built-ins that reach variables by name and alarms by index, on a small game with an
 * object thing, its child kid and the unrelated lone. The fixture sets up the world, registers the
 * misc built-ins and loads the game; tests then make instances and run handlers by constructing an
 * SCall, which holds the result while it lives. Writes made by one call are read back by later
 * ones, so the order of the statements within a test matters.
 */
#include "foundation/run_globals.h"
#include "library/library_services.h"
#include "library/misc_builtins.h"
#include "library/variable_functions.h"
#include "library_call.h"
#include "world/world_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using libtest::Real;
using libtest::SCall;
using libtest::Text;
using libtest::TextOf;

struct VariableBuiltinsTest : WorldTest {
  void SetUp() override {
    WorldTest::SetUp();
    InitMiscFunctions();
    // hp is an instance variable and points a global one of the game; neither is set.
    ASSERT_TRUE(Load("object thing\n  event create\n    push.i 1\n    pop.v.i self.hp\n    push.i 2\n"
                     "    pop.v.i global.points\n  end\nend\nobject kid parent thing\nend\nobject lone\nend\n"));
    // A failed ASSERT in SetUp makes gtest skip the test body, so no test runs on a game that did
    // not load.
    ASSERT_NE(GlobalObject, nullptr);
  }
  // Handlers receive the numeric id, as a script would pass it, not the pointer.
  static SValue Id(const CGameInstance* i) { return Real(i->m_id); }
};

TEST_F(VariableBuiltinsTest, GlobalsByName) {
  {
    // The game's code names points, but its create event has not run, so the variable does not
    // exist yet. The kind is checked too, since a real 0 would show the same number.
    SCall exists(F_Variable_Global_Exists, {Text("points")});
    EXPECT_EQ(exists.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(exists.Number(), 0.0);
  }
  { SCall set(F_Variable_Global_Set, {Text("points"), Real(5)}); }
  EXPECT_EQ(SCall(F_Variable_Global_Exists, {Text("points")}).Number(), 1.0);
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("points")}).Number(), 5.0);
  { SCall set(F_Variable_Global_Set, {Text("brand_new"), Text("t")}); }
  // Setting a name the game never mentions creates the variable.
  EXPECT_EQ(SCall(F_Variable_Global_Exists, {Text("brand_new")}).Number(), 1.0);
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("brand_new")}).String(), "t");
  {
    SCall unknown(F_Variable_Global_Exists, {Text("nothing_here")});
    EXPECT_EQ(unknown.Kind(), uint32_t(VALUE_BOOL));
    EXPECT_EQ(unknown.Number(), 0.0);
  }
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("nothing_here")}).Kind(), uint32_t(VALUE_UNDEFINED));
  // An instance-scope built-in has no global meaning; a global-scope one reads through its getter.
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("x")}).Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_EQ(SCall(F_Variable_Global_Exists, {Text("x")}).Number(), 0.0);
  { SCall ignored(F_Variable_Global_Set, {Text("x"), Real(3)}); }
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("argument_count")}).Kind(), uint32_t(VALUE_REAL));
  // score is a built-in of the game state: it exists and reads through its getter.
  { SCall set(F_Variable_Global_Set, {Text("score"), Real(7)}); }
  EXPECT_EQ(SCall(F_Variable_Global_Get, {Text("score")}).Number(), 7.0);
  // Unknown and out-of-scope names are answered with undefined or false; none of them may raise an
  // error in the interpreter.
  EXPECT_FALSE(VMErrorRaised);
}

TEST_F(VariableBuiltinsTest, InstancesByName) {
  CGameInstance* a = Make("thing");
  CGameInstance* b = Make("kid");
  { SCall set(F_Variable_Instance_Set, {Id(a), Text("hp"), Real(10)}); }
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Id(a), Text("hp")}).Number(), 10.0);
  // Known to the name list but never assigned on b.
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Id(b), Text("hp")}).Kind(), uint32_t(VALUE_UNDEFINED));
  // Exists asks whether this instance holds a value, so a hp set on a says nothing about b.
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Id(b), Text("hp")}).Number(), 0.0);
  { SCall set(F_Variable_Instance_Set, {Id(b), Text("mana"), Text("full")}); }
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Id(b), Text("mana")}).String(), "full");
  // An id that matches no instance reads as undefined.
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Real(999999), Text("hp")}).Kind(), uint32_t(VALUE_UNDEFINED));
  { SCall nothing(F_Variable_Instance_Set, {Real(-1), Text("hp"), Real(1)}); }
  // Built-in variables go through their getters and setters.
  { SCall set(F_Variable_Instance_Set, {Id(a), Text("x"), Real(42)}); }
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Id(a), Text("x")}).Number(), 42.0);
}

TEST_F(VariableBuiltinsTest, ExistsWalksTheTarget) {
  CGameInstance* a = Make("thing");
  CGameInstance* k = Make("kid");
  CGameInstance* lone = Make("lone");
  { SCall set(F_Variable_Instance_Set, {Id(k), Text("hp"), Real(3)}); }
  // Only k holds hp, so a true answer for thing can come only from its child.
  const int32_t thing = Object_Find("thing");
  // The object index covers the descendant kid.
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(thing), Text("hp")}).Number(), 1.0);
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(Object_Find("lone")), Text("hp")}).Number(), 0.0);
  // With -3 one instance that holds the variable is enough, although a and lone lack it.
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(-3), Text("hp")}).Number(), 1.0);
  // -1 is self for exists, but names no instance for get.
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(-1), Text("hp")}, k).Number(), 1.0);
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(-1), Text("hp")}, lone).Number(), 0.0);
  EXPECT_EQ(SCall(F_Variable_Instance_Get, {Real(-1), Text("hp")}, k).Kind(), uint32_t(VALUE_UNDEFINED));
  // Instances marked for destruction do not count.
  k->m_marked = true;
  // k still holds hp and the mark alone hides it; a is also covered by thing but never got the
  // variable, so the answer turns false.
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Real(thing), Text("hp")}).Number(), 0.0);
  k->m_marked = false;
  EXPECT_EQ(SCall(F_Variable_Instance_Exists, {Id(a), Text("no_such_name")}).Number(), 0.0);
}

TEST_F(VariableBuiltinsTest, NamesOfAnInstance) {
  CGameInstance* a = Make("thing");
  { SCall set(F_Variable_Instance_Set, {Id(a), Text("zeta"), Real(1)}); }
  { SCall set(F_Variable_Instance_Set, {Id(a), Text("hp"), Real(2)}); }
  // Kept as a named object because the elements read below belong to the array in its result.
  SCall names(F_Variable_Instance_Get_Names, {Id(a)});
  ASSERT_EQ(names.Kind(), uint32_t(VALUE_ARRAY));
  std::vector<std::string> got;
  // SValue_ElementPtr gives null past the last element, which ends the loop without asking for a
  // length.
  for (int32_t i = 0; SValue* e = SValue_ElementPtr(names.result, i); ++i) got.push_back(TextOf(*e));
  // zeta was set first but comes second: hp was already known from the loaded game, while zeta was
  // new when it was set.
  EXPECT_EQ(got, (std::vector<std::string>{"hp", "zeta"}));  // slot order
  SCall none(F_Variable_Instance_Get_Names, {Real(123456)});
  ASSERT_EQ(none.Kind(), uint32_t(VALUE_ARRAY));
  // An unknown instance gives an empty array instead of undefined, so a script can loop over the
  // result without testing it first.
  EXPECT_EQ(SValue_ElementPtr(none.result, 0), nullptr);
}

TEST_F(VariableBuiltinsTest, AlarmsOfTheCallingInstance) {
  CGameInstance* a = Make("thing");
  { SCall set(F_Alarm_Set, {Real(3), Real(25)}, a); }
  { SCall set(F_Alarm_Set, {Real(12), Real(9)}, a); }
  EXPECT_EQ(a->GetAlarm(3), 25);
  EXPECT_EQ(SCall(F_Alarm_Get, {Real(3)}, a).Number(), 25.0);
  // Index 12 is out of range: the set above was dropped without an error, and the get answers -1.
  EXPECT_EQ(SCall(F_Alarm_Get, {Real(12)}, a).Number(), -1.0);
  // The global object is a self but not an instance, so it has no alarms and gets the same -1.
  EXPECT_EQ(SCall(F_Alarm_Get, {Real(0)}, reinterpret_cast<CGameInstance*>(GlobalObject)).Number(), -1.0);
}

}  }  // namespace
