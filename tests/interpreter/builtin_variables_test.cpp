// The built-in variable table and the scoped variable access on targets.
#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/string_hash.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/vm_error.h"
#include "library/buffer.h"
#include "vm_fixture.h"
#include "world/instance.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/world_variables.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

using BuiltinVariablesTest = VMTest;

// Ignores the instance and the index and yields 1, for rows where only the name and the id matter.
bool GetOne(CGameInstance*, int32_t, SValue* r) {
  r->val = 1;
  r->kind = VALUE_REAL;
  return true;
}

TEST_F(BuiltinVariablesTest, NamesAreComparedNotOnlyTheirHashes) {
  // Two names with the same 31-bit hash.
  ASSERT_EQ(CalcStringHash("v30f4") & 0x7FFFFFFF, CalcStringHash("v1d1cd") & 0x7FFFFFFF);
  // With only the first name in the table, looking up the second reaches the same hash and must
  // still answer -1. Once added, it takes the next id and the first keeps its own.
  Variable_BuiltIn_Add("v30f4", GetOne, nullptr);
  int32_t first = Variable_BuiltIn_Find("v30f4");
  EXPECT_GE(first, 0);
  EXPECT_EQ(Variable_BuiltIn_Find("v1d1cd"), -1);
  Variable_BuiltIn_Add("v1d1cd", GetOne, nullptr);
  EXPECT_EQ(Variable_BuiltIn_Find("v1d1cd"), first + 1);
  EXPECT_EQ(Variable_BuiltIn_Find("v30f4"), first);
  EXPECT_STREQ(Variable_BuiltIn_GetName(first + 1), "v1d1cd");
  EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
  // Ids run from 0 to the count less one, so the count itself is already outside and gets the
  // placeholder name, as -1 does.
  EXPECT_STREQ(Variable_BuiltIn_GetName(Variable_BuiltIn_Count()), "<unknown built-in variable>");
}

TEST_F(BuiltinVariablesTest, EveryFixedRowIsFoundByItsNameAlone) {
  const SBuiltinVariableList& list = Variable_BuiltIn_List();
  for (int32_t id = 0; id < list.count; ++id) EXPECT_EQ(Variable_BuiltIn_FixedId(list.names[id]), id) << list.names[id];
  // Near misses and nothing at all find no row.
  for (const char* name : {"", "X", "xx", "x ", "image_alph", "image_alphas", "argument_relativ"})
    EXPECT_EQ(Variable_BuiltIn_FixedId(name), -1) << '"' << name << '"';
  // A null name is allowed and finds nothing.
  EXPECT_EQ(Variable_BuiltIn_FixedId(nullptr), -1);
}

TEST_F(BuiltinVariablesTest, FreeThenInitRebuildsTheSameIds) {
  int32_t rw = Variable_BuiltIn_Find("bv_rw");
  // Free drops the added rows along with the fixed ones, and the global set map too. Init brings
  // back only the fixed rows, so bv_rw has to be added again before its id can be compared.
  Variable_BuiltIn_Free();
  EXPECT_EQ(Variable_BuiltIn_Find("bv_rw"), -1);
  EXPECT_EQ(Variable_GlobalSetMap, nullptr);
  Variable_BuiltIn_Init();
  Variable_BuiltIn_Add("bv_rw", GetOne, nullptr);
  EXPECT_EQ(Variable_BuiltIn_Find("bv_rw"), rw);
}

// The fixed rows are found by their place; rows added later own their names.
TEST_F(BuiltinVariablesTest, AnAddedRowOfAFixedRowsNameWinsAndAFreedTableHoldsNoFixedRow) {
  const SBuiltinVariableList& list = Variable_BuiltIn_List();
  const int32_t x = Variable_BuiltIn_Find("x");
  ASSERT_GE(x, 0);
  ASSERT_LT(x, list.count);
  Variable_BuiltIn_Add("x", GetOne, nullptr);
  // An added row goes to the end, so its id is the count less one. Lookup by name now gives this
  // id, while the fixed row can still be reached by its old one.
  const int32_t added = Variable_BuiltIn_Count() - 1;
  EXPECT_EQ(Variable_BuiltIn_Find("x"), added);
  EXPECT_STREQ(Variable_BuiltIn_GetName(x), "x");
  EXPECT_STREQ(Variable_BuiltIn_GetName(added), "x");

  // Without Init the rows hold only what was added since: no fixed row is found at its place.
  Variable_BuiltIn_Free();
  Variable_BuiltIn_Add("bv_first", GetOne, nullptr);
  // Id 0 normally belongs to the first fixed row. Here bv_first holds it, so a lookup that trusted
  // the place without checking the table would wrongly find list.names[0].
  EXPECT_EQ(Variable_BuiltIn_Find("bv_first"), 0);
  EXPECT_EQ(Variable_BuiltIn_Find(list.names[0]), -1);
  EXPECT_EQ(Variable_BuiltIn_Find("x"), -1);

  Variable_BuiltIn_Free();
  Variable_BuiltIn_Init();
  EXPECT_EQ(Variable_BuiltIn_Find("x"), x);
  EXPECT_EQ(Variable_BuiltIn_Find("bv_first"), -1);
}

TEST_F(BuiltinVariablesTest, EveryFixedRowIsBoundAtStartUp) {
  const SBuiltinVariableList& list = Variable_BuiltIn_List();
  EXPECT_EQ(Variable_FirstGlobalBuiltin, list.firstGlobal);
  EXPECT_STREQ(Variable_BuiltIn_GetName(list.firstGlobal), "argument_relative");
  EXPECT_STREQ(Variable_BuiltIn_GetName(list.count - 1), "browser_height");  // the operating-system rows last
  for (int32_t id = 0; id < list.count; ++id) {
    EXPECT_TRUE(Variable_BuiltIn_IsBound(id)) << list.names[id];
    EXPECT_EQ(Variable_BuiltIn_Find(list.names[id]), id) << list.names[id];
  }
  // The first id past the fixed rows does not count as bound.
  EXPECT_FALSE(Variable_BuiltIn_IsBound(list.count));
}

// The interpreter converts between instances and objects by address.
TEST_F(BuiltinVariablesTest, AnInstanceIsTheObjectAtItsAddress) {
  CObjectBase* object = self_;
  EXPECT_EQ(Variable_ObjectOf(self_), object);
  EXPECT_EQ(Variable_InstanceOf(object), self_);
  // A plain object is no instance, so the conversion gives null instead of a wrongly typed
  // pointer.
  CObjectBase* plain = CObjectBase::Alloc(0, VALUE_UNSET, true);
  EXPECT_EQ(Variable_InstanceOf(plain), nullptr);
  EXPECT_EQ(Variable_InstanceOf(nullptr), nullptr);
  CObjectBase::Free(plain);
}

// An unbound row keeps its id and fails: no read, no write, no number forms.
TEST_F(BuiltinVariablesTest, AnUnboundRowFailsAndABindingTakesEffectAtOnce) {
  const int32_t x = Variable_BuiltIn_Find("x");
  // A copy, not a reference: Bind changes the row in place, and the old functions are needed to
  // restore it below.
  const SBuiltinVariable bound = Variable_BuiltIn_Table[x];
  SValue v{};
  SValue_SetReal(v, 5);
  SValue r{};
  Variable_BuiltIn_Bind("x", nullptr, nullptr);
  EXPECT_EQ(Variable_BuiltIn_Find("x"), x);
  EXPECT_FALSE(Variable_BuiltIn_IsBound(x));
  EXPECT_FALSE(Variable_GetValue(self_, x, ARRAY_NO_INDEX, &r));
  EXPECT_FALSE(Variable_SetValue(self_, x, ARRAY_NO_INDEX, &v));
  // Binding without number forms clears the old ones; if they stayed, x could still be reached
  // through them.
  EXPECT_EQ(Variable_BuiltIn_Table[x].number, nullptr);
  EXPECT_EQ(Variable_BuiltIn_Table[x].setNumber, nullptr);
  // Puts back all four functions, since the table is shared by whatever runs next.
  Variable_BuiltIn_Bind("x", bound.getter, bound.setter, bound.number, bound.setNumber);
  EXPECT_TRUE(Variable_SetValue(self_, x, ARRAY_NO_INDEX, &v));
  ASSERT_TRUE(Variable_GetValue(self_, x, ARRAY_NO_INDEX, &r));
  EXPECT_EQ(r.val, 5);
  EXPECT_EQ(Variable_BuiltIn_Table[x].number, bound.number);
}

// Without the world's target hooks the game has no instances.
TEST_F(BuiltinVariablesTest, WithoutTargetHooksNoTargetHasInstances) {
  Variable_SetTargetHooks(SVariableTargetHooks{});
  SValue v{};
  SValue_SetReal(v, 4);
  // The three ways to name a target: -3 for all instances, an object index, and an instance id.
  const int32_t targets[] = {-3, self_->m_objectIndex, self_->m_id};
  for (int32_t target : targets) {
    SValue r{};
    // Cleared on each round so that the flag seen below comes from this read and not from the
    // target before.
    Variable_TargetMissing = false;
    EXPECT_FALSE(Variable_GetOnTarget(target, 100000, ARRAY_NO_INDEX, &r)) << target;
    EXPECT_TRUE(Variable_TargetMissing) << target;
    // A write to a missing target raises an error that would end the process; with errors ignored
    // it returns false and the loop can go on.
    VMIgnoreErrors = true;
    EXPECT_FALSE(Variable_SetOnTarget(target, 100000, ARRAY_NO_INDEX, &v)) << target;
    VMIgnoreErrors = false;
  }
  EXPECT_STREQ(Variable_GetTargetName(-3), "<unknown_object>");
  EXPECT_STREQ(Variable_GetTargetName(self_->m_objectIndex), "<undefined>");
  EXPECT_STREQ(Variable_GetTargetName(self_->m_id), "<unknown_object>");
  // Registers the world's hooks again, after which the same instance id has a name and takes a
  // write.
  VariableTargets_Register();
  EXPECT_STREQ(Variable_GetTargetName(self_->m_id), "obj_player");
  EXPECT_TRUE(Variable_SetOnTarget(self_->m_id, 100000, ARRAY_NO_INDEX, &v));
}

TEST_F(BuiltinVariablesTest, GettersAndSettersSeeTheArrayIndex) {
  // bv_ro gives back the index its getter was handed: 32002 arrives whole, and a read without an
  // index passes -1.
  Run("push.i 32002\npush.v self.bv_ro[]\npop.v.v self.px\n"
      "pushbltn.v bv_ro\npop.v.v self.py\n"
      "push.i 6\npop.v.i self.bv_rw\npush.v other.bv_rw\npop.v.v self.hp\n");
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 32002);
  EXPECT_EQ(Real(InstanceVar(self_, "py")), -1);  // no index
  EXPECT_EQ(Real(InstanceVar(self_, "hp")), 6);
}

TEST_F(BuiltinVariablesTest, DirectBuiltinPushBeyondTheTableIsReported) {
  CCodeUnit* unit = Load(".unit vnl_test\npushbltn.v $400\n");
  // The run ends the process, so it is done in a child process. The row count in the message is
  // matched as a pattern because it changes with the table.
  EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255),
              "DoPushBuiltin :: variable index is out of range 400 max is [0-9]+");
}

TEST_F(BuiltinVariablesTest, TargetsSkipMarkedAndDeactivatedInstances) {
  SValue v{};
  v.val = 4;
  v.kind = VALUE_REAL;
  int loner = AddObject("obj_loner");
  CGameInstance* only = AddInstance(loner);
  only->SetDeactivated(true);
  // For an object whose only instance is deactivated, a write is a fatal error, but the read below
  // just returns false and sets Variable_TargetMissing.
  EXPECT_EXIT(Variable_SetOnTarget(loner, 100000, ARRAY_NO_INDEX, &v), ::testing::ExitedWithCode(1),
              "Unable to find any instance for object index '1' name 'obj_loner'");
  SValue r{};
  r.kind = VALUE_UNSET;
  EXPECT_FALSE(Variable_GetOnTarget(loner, 100000, ARRAY_NO_INDEX, &r));
  EXPECT_TRUE(Variable_TargetMissing);
  // An instance id reads a deactivated instance; a marked one is missing.
  Variable_SetValue(only, 100000, ARRAY_NO_INDEX, &v);
  EXPECT_TRUE(Variable_GetOnTarget(only->m_id, 100000, ARRAY_NO_INDEX, &r));
  EXPECT_EQ(r.val, 4);
  only->m_marked = 1;
  EXPECT_FALSE(Variable_GetOnTarget(only->m_id, 100000, ARRAY_NO_INDEX, &r));
  EXPECT_STREQ(Variable_GetTargetName(only->m_id), "<unknown_object>");
  // An instance waiting on the pending object-change list is found by its object.
  only->m_marked = 0;
  only->SetDeactivated(false);
  // Out of its type lists, the instance can be reached through its object only by way of the
  // pending list.
  only->LeaveTypeLists();
  PendingObjectChangeList.push_back(only);
  v.val = 8;
  EXPECT_TRUE(Variable_SetOnTarget(loner, 100000, ARRAY_NO_INDEX, &v));
  EXPECT_TRUE(Variable_GetOnTarget(loner, 100000, ARRAY_NO_INDEX, &r));
  EXPECT_EQ(r.val, 8);
  only->JoinTypeLists();
}

TEST_F(BuiltinVariablesTest, AllInAnEmptyRoomFailsWithoutAMessage) {
  CGameRoom* room = Run_Room;
  CGameRoom empty;
  // The empty room is a local, so Run_Room must be set back before the test returns or it would
  // point to a dead object.
  Run_Room = &empty;
  SValue r{};
  r.kind = VALUE_UNSET;
  EXPECT_FALSE(Variable_GetOnTarget(-3, 100000, ARRAY_NO_INDEX, &r));
  EXPECT_TRUE(Variable_TargetMissing);
  // Unlike a write to an object without instances, reading from all in an empty room only sets the
  // missing flag.
  EXPECT_FALSE(ErrorOccurred);
  Run_Room = room;
}

TEST_F(BuiltinVariablesTest, ObjectsWithoutVariablesReadNothingAndWriteNothing) {
  CObjectBase* bare = CObjectBase::Alloc(0, VALUE_UNSET, true);
  SValue v{};
  v.val = 1;
  v.kind = VALUE_REAL;
  SValue r{};
  r.kind = VALUE_UNSET;
  EXPECT_FALSE(Variable_GetValueOn(bare, 100001, ARRAY_NO_INDEX, &r));
  // The write reports success although nothing is stored: the cell for id 100001, slot 1, is still
  // null afterwards.
  EXPECT_TRUE(Variable_SetValueOn(bare, 100001, ARRAY_NO_INDEX, &v));
  EXPECT_EQ(Variable_Cell(bare, 1), nullptr);
  CObjectBase::Free(bare);
}

TEST_F(BuiltinVariablesTest, GlobalSetMapDecidesGlobalOrSelf) {
  // Slot 0 is px on the instance and g among the globals, so globalorself.px can give 2 or 1.
  // Entry 0 of the map decides which.
  Run("push.i 1\npop.v.i global.g\npush.i 2\npop.v.i self.px\npush.v globalorself.px\npop.v.v self.py");
  EXPECT_EQ(Real(InstanceVar(self_, "py")), 2);  // slot 0 not marked set: self
  Variable_GlobalSetMap[0] = 1;
  EXPECT_TRUE(Variable_Global_IsSet(100000));
  // Variable ids start at 100000 for slot 0; a smaller id such as 5 names no slot and is not set.
  EXPECT_FALSE(Variable_Global_IsSet(5));
  Run("push.v globalorself.px\npop.v.v self.py");
  EXPECT_EQ(Real(InstanceVar(self_, "py")), 1);  // the global of slot 0
}

}  // namespace

namespace {

TEST_F(BuiltinVariablesTest, GlobalsRoundTripThroughASavedGame) {
  Run("push.i 4\npop.v.i global.g\npush.s \"kept\"\npop.v.s global.gs");
  Variable_GlobalSetMap[3] = 1;
  CBuffer buffer;
  ASSERT_TRUE(Variable_SaveAll(&buffer));
  // Changes both globals, and the next line clears the map, so that the values checked below can
  // only come from the buffer.
  Run("push.i 9\npop.v.i global.g\npush.s \"other\"\npop.v.s global.gs");
  Variable_InitGlobalSetMap();
  // Saving left the position at the end of the data; loading has to start from the beginning.
  buffer.Seek(BUFFER_SEEK_START, 0);
  ASSERT_TRUE(Variable_LoadAll(&buffer));
  EXPECT_EQ(Real(GlobalVar("g")), 4);
  ASSERT_EQ(SValue_Kind(*GlobalVar("gs")), VALUE_STRING);
  EXPECT_STREQ(GlobalVar("gs")->pRefString->m_pString, "kept");
  EXPECT_EQ(Variable_GlobalSetMapLength, 10000);
  EXPECT_TRUE(Variable_Global_IsSet(100003));
  EXPECT_FALSE(Variable_Global_IsSet(100002));

  // A game with one more global reports the change and reads its own count.
  buffer.Seek(BUFFER_SEEK_START, 0);
  // One more global than the saved game holds makes the load fail. The load exits in a child
  // process, so this process must take the extra count back itself.
  Code_Variable_GlobalNames.used += 1;
  EXPECT_EXIT(Variable_LoadAll(&buffer), ::testing::ExitedWithCode(1), "Save game format has changed");
  Code_Variable_GlobalNames.used -= 1;
}

}  // namespace

}  }  // namespace
