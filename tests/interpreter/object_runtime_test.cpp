// The selectors of the object runtime: members of object and array values,
// the scope chain and the enclosing scopes, deletes and declarations.
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/value_objects.h"
#include "interpreter/vm_exceptions.h"
#include "objects/js_services.h"
#include "objects/object_runtime_services.h"
#include "vm_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

struct ObjectRuntimeTest : VMTest {
  void SetUp() override {
    VMTest::SetUp();
    Game_ObjectRuntime = true;
  }
  void TearDown() override {
    Game_ObjectRuntime = false;
    JS_CurrentScope = nullptr;
    VMTest::TearDown();
  }
};

TEST_F(ObjectRuntimeTest, MembersOfArraysAndObjects) {
  // self.arr = [.., 6] at index 2; self.b = 2; self.l = an object whose slot 1 ("py") holds 9.
  SValue object{};
  CObjectBase* o = SValue_NewObject(object);
  Variable_Cell(o, 1)->val = 9;
  Variable_Cell(o, 1)->kind = VALUE_REAL;
  SValue_Copy(*InstanceVar(self_, "l"), object);
  Run("push.i 6\npush.i 2\npop.v.i self.arr[]\npush.i 2\npop.v.i self.b\n"
      "push.v self.b\npush.v self.arr\npush.v member.$100000\npop.v.v self.px\n"  // arr[b]
      "push.v self.l\npush.v objvalue.py\npop.v.v self.hp\n"                      // l.y
      "push.i 4\npush.v self.l\npop.v.i objvalue.px\n");                          // l.x = 4
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 6);
  EXPECT_EQ(Real(InstanceVar(self_, "hp")), 9);
  EXPECT_EQ(Real(Variable_Cell(o, 0)), 4);
  EXPECT_EQ(Variable_Cell(o, 0)->flags, 7u);
  SValue_Free(object);
}

TEST_F(ObjectRuntimeTest, ScopeChainFindsTheFirstObjectHoldingTheVariable) {
  CObjectBase* outer = CObjectBase::Alloc(7, VALUE_UNSET, true);
  CObjectBase* inner = CObjectBase::Alloc(7, VALUE_UNSET, true);
  inner->m_pScopeLink = outer;
  JS_CurrentScope = inner;
  Variable_Cell(outer, 4)->val = 12;
  Variable_Cell(outer, 4)->kind = VALUE_REAL;
  Variable_Cell(outer, 4)->flags = 7;
  Run("push.v scope.hp\npop.v.v self.px\n"       // read from the outer scope
      "push.i 13\npop.v.i scope.hp\n"           // written where it lives
      "push.i 1\npop.v.i scope.b\n");           // a new one goes to the innermost scope
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 12);
  EXPECT_EQ(Real(Variable_Cell(outer, 4)), 13);
  EXPECT_EQ(Real(Variable_Cell(inner, 5)), 1);
  EXPECT_TRUE(Variable_ScopeChain_Delete(100004, ARRAY_NO_INDEX));  // configurable: removed
  EXPECT_EQ(SValue_Kind(*Variable_Cell(outer, 4)), VALUE_UNSET);
  EXPECT_TRUE(Variable_ScopeChain_Delete(100006, ARRAY_NO_INDEX));  // held nowhere
  CObjectBase::Free(inner);
  CObjectBase::Free(outer);
}

TEST_F(ObjectRuntimeTest, DeletesPushABoolAndDeclarationsMakeLocalsUndefined) {
  Run(".unit vnl_d\n.locals 2\npop.v.u enclosing.$100001\npush.v local.$100001\npop.v.v self.px\n"
      "pop.v.n local.$100001\npop.v.v self.py\n"
      "pop.v.n argument.$0\npop.v.v self.hp\n");
  EXPECT_EQ(SValue_Kind(*InstanceVar(self_, "px")), VALUE_UNDEFINED);
  EXPECT_EQ(SValue_Kind(*InstanceVar(self_, "py")), VALUE_BOOL);
  EXPECT_EQ(InstanceVar(self_, "py")->val, 1);   // the local holds undefined
  EXPECT_EQ(InstanceVar(self_, "hp")->val, 0);  // arguments are never deleted
}

// A frame's end frees try records only while some exist (the count of
// them is all that code without a try statement looks at): records hooked
// and unhooked, hooked and left to the frame's end, left in a frame a
// built-in started, and hooked by a game without the object runtime (the
// helpers are there in every game) all go, and the count with them.
TEST_F(ObjectRuntimeTest, TryRecordsAreCountedWhileTheyExist) {
  int32_t index;
  if (!Code_Function_Find("@@try_hook@@", index)) JS_RegisterVMHelpers();
  const std::string hook = "push.i -1\nconv.i.v\npush.i -1\nconv.i.v\ncall.i \"@@try_hook@@\" 2\npopz.v\n";
  const std::string unhook = "call.i \"@@try_unhook@@\" 0\npopz.v\n";
  ASSERT_EQ(VMExceptionRecords, 0u);
  Run(hook + unhook + "push.i 1\npop.v.i self.px\n");
  EXPECT_EQ(VMExceptionRecords, 0u);
  Run(hook + hook + "push.i 2\npop.v.i self.px\n");
  EXPECT_EQ(VMExceptionRecords, 0u);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 2);
  BuiltinProbe.nested = Load(".unit inner\n" + hook + hook);
  Run(hook + "call.i test_nested 0\npopz.v\n" + unhook + "push.i 3\npop.v.i self.px\n");
  EXPECT_EQ(VMExceptionRecords, 0u);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 3);
  BuiltinProbe.nested = nullptr;
  // An error (ignored) ends the frame inside a script call: the records of
  // the level that called it go with the frame, though the script's own
  // level holds none.
  VMIgnoreErrors = true;
  Run(hook + "call.i scr_fails 0\npopz.v\npush.i 5\npop.v.i self.px\n"
      ".unit scr_fails\npush.s \"x\"\nconv.s.v\nneg.v\npopz.v\npush.i 0\nconv.i.v\nret.v\n");
  VMIgnoreErrors = false;
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_EQ(VMExceptionRecords, 0u);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 3);  // the run ended at the error
  Game_ObjectRuntime = false;
  Run(hook + hook + "push.i 4\npop.v.i self.px\n");
  EXPECT_EQ(VMExceptionRecords, 0u);
  EXPECT_EQ(Real(InstanceVar(self_, "px")), 4);
}

}  }  // namespace
