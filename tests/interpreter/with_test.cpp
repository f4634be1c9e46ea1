// With-blocks over every target kind, the order their bodies run in, self
// and other inside and after them; calls of function values; extension
// function indices.
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/object.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "vm_eval.h"
#include "world/instance.h"

namespace { namespace VANTOR_UNITY_ID {

void TestDestroy(SValue&, CGameInstance* self, CGameInstance*, int, SValue*) {
  if (self) self->m_marked = 1;
}

class WithTest : public VMEvalTest {
 protected:
  void SetUp() override {
    VMEvalTest::SetUp();
    int32_t index;
    if (!Code_Function_Find("test_destroy", index)) Code_Function_Register("test_destroy", TestDestroy, 0, 0);
    int enemy = AddObject("obj_enemy");
    int boss = AddObject("obj_boss", enemy);
    AddObject("obj_empty");
    SetX(self_, 1);
    SetX(other_, 2);
    for (int k = 3; k <= 5; ++k) targets_.push_back(AddInstance(enemy, 100000 + 10 * k));
    targets_.push_back(AddInstance(boss));
    for (size_t k = 0; k < targets_.size(); ++k) SetX(targets_[k], double(k + 3));
  }
  void TearDown() override {
    VM_UseFastForms = true;
    VMEvalTest::TearDown();
  }
  std::vector<CGameInstance*> targets_;  // obj_enemy's three, then obj_boss's one
  void SetX(CGameInstance* i, double x) { SValue_SetReal(*InstanceVar(i, "px"), x); }

  // Runs a with-block over the target code whose body appends self.x to
  // the digits of global.g; answers global.g.
  double Visits(const std::string& target, const std::string& body = "", const std::string& after = "") {
    SValue_SetReal(*GlobalVar("g"), 0);
    Run(target +
        "\npushenv end\nbody:\n"
        "pushglb.v g\npush.d 10\nmul.d.v\npush.v self.px\nadd.v.v\npop.v.v global.g\n" +
        body + "\nend: popenv body\n" + after);
    return GlobalVar("g")->val;
  }
};

TEST_F(WithTest, AnUpdateEndingTheBodyRunsForEachTarget) {
  // with (target) x += 1;  then the targets' x as digits (one after another)
  const std::string update = "\npushenv e1\nb1:\npush.v self.px\npush.e 1\nadd.i.v\npop.v.v self.px\ne1: popenv b1\n";
  const std::pair<const char*, double> cases[] = {
      {"pushi 1", 7654},        // many
      {"pushi 0", 23},          // a pair
      {"push.i 100040", 6},     // one
  };
  for (auto& [target, expected] : cases) {
    Run(target + update);
    EXPECT_EQ(Visits(target), expected) << target;
  }
  // self is back after the block; an int64 x among the targets takes the general update
  EXPECT_EQ(Eval("push.l 9\npop.v.l id:100040.px\npushi 1" + update + "push.v id:100040.px", 'v'), "int64:10");
  EXPECT_EQ(Eval("pushi 1" + update + "push.v self.px", 'v'), "real:2");
}

TEST_F(WithTest, BuiltinUpdatesEndingTheBodyRunForEachTarget) {
  // with (obj_enemy) x += 3; with (obj_enemy) x -= 0.5; with (obj_boss) x += 1:
  // many targets, then one, the same with and without the fast forms.
  const std::string code =
      "pushi 1\npushenv e1\nb1:\npush.v self.x\npush.e 3\nadd.i.v\npop.v.v self.x\ne1: popenv b1\n"
      "pushi 1\npushenv e2\nb2:\npush.v self.x\npush.d 0.5\nsub.d.v\npop.v.v self.x\ne2: popenv b2\n"
      "pushi 2\npushenv e3\nb3:\npush.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\ne3: popenv b3\n";
  for (bool fast : {true, false}) {
    VM_UseFastForms = fast;
    for (size_t k = 0; k < targets_.size(); ++k) targets_[k]->SetPosition(float(10 * k), 7);
    self_->SetPosition(100, 7);
    for (CGameInstance* i : targets_) i->m_bboxDirty = 0;
    Run(code);
    for (size_t k = 0; k < targets_.size(); ++k) {
      EXPECT_EQ(targets_[k]->m_x, 10 * k + 2.5 + (k == 3 ? 1 : 0)) << k << (fast ? " fast" : " general");
      EXPECT_EQ(targets_[k]->m_bboxDirty, 1) << k;  // moved through the setter
    }
    EXPECT_EQ(self_->m_x, 100);
    EXPECT_EQ(Eval("pushi 1\npushenv e\nb:\npush.v self.x\npush.e 1\nadd.i.v\npop.v.v self.x\ne: popenv b\n"
                   "push.v self.x",
                   'v'),
              "real:100");  // self is back after the block
  }
}

TEST_F(WithTest, BodiesRunForEachTargetInItsOrder) {
  const std::pair<const char*, double> cases[] = {
      {"pushi -1", 1},          // self
      {"pushi -6", 1},          // global-or-self acts as self
      {"pushi -2", 2},          // other
      {"pushi -3", 654321},     // all: the last found first, then backwards
      {"pushi 0", 12},          // an object with two instances: in order
      {"pushi 1", 6543},        // an object with its descendants
      {"pushi 2", 6},
      {"pushi 3", 0},           // an object without instances
      {"push.i 100040", 4},     // an instance id
      {"push.i 199999", 0},     // no such instance
      {"pushi -4", 0},          // noone
      {"pushi -9", 0},          // below -7: nothing
  };
  for (auto& [target, expected] : cases) EXPECT_EQ(Visits(target), expected) << target;
}

TEST_F(WithTest, SelfAndOtherInsideAndAfterTheBlock) {
  // Inside, other is the old self (for other the two are exchanged).
  EXPECT_EQ(Visits("pushi -2", "pushglb.v g\npush.d 10\nmul.d.v\npush.v other.px\nadd.v.v\npop.v.v global.g"), 21);
  EXPECT_EQ(Visits("pushi 1", "pushglb.v g\npush.d 10\nmul.d.v\npush.v other.px\nadd.v.v\npop.v.v global.g"),
            61514131);
  // After it, both are as before.
  const char* after = "pushglb.v g\npush.d 10\nmul.d.v\npush.v self.px\nadd.v.v\npush.d 10\nmul.d.v\n"
                      "push.v other.px\nadd.v.v\npop.v.v global.g";
  EXPECT_EQ(Visits("pushi 1", "", after), 654312);
  EXPECT_EQ(Visits("pushi 3", "", after), 12);
}

TEST_F(WithTest, InstancesDestroyedInsideTheBlockStillRunAndLeaveLaterLists) {
  EXPECT_EQ(Visits("pushi 1", "call.i test_destroy 0\npopz.v"), 6543);
  EXPECT_EQ(Visits("pushi 1"), 0);
  EXPECT_EQ(Visits("pushi -3"), 12);
}

TEST_F(WithTest, LeavingEarlyRestoresSelfAndOther) {
  const char* after = "out: pushglb.v g\npush.d 10\nmul.d.v\npush.v self.px\nadd.v.v\npop.v.v global.g";
  EXPECT_EQ(Visits("pushi 1", "popenv drop\nb out", after), 61);
  EXPECT_EQ(Visits("pushi 0", "popenv drop\nb out", after), 11);
  EXPECT_EQ(Visits("pushi -1", "popenv drop\nb out", after), 11);
}

TEST_F(WithTest, ObjectValueTargets) {
  SValue* g = GlobalVar("gl");
  g->pObj = other_;
  g->flags = 0;
  g->kind = VALUE_OBJECT;
  EXPECT_EQ(Visits("pushglb.v gl\npushenv value end2\nb2: push.v self.px\npop.v.v global.g\nend2: popenv b2\n"
                   "pushglb.v g\npush.d 10\nmul.d.v\npush.d 7\nadd.d.v\npop.v.v global.g\npushi 3"),
            27);
}

TEST_F(WithTest, GlobalAndLocalTargetsAreErrors) {
  EXPECT_NE(ErrorOf("pushi -5\npushenv e\nb: \ne: popenv b").find("Cannot use global in with statement"),
            std::string::npos);
  EXPECT_NE(ErrorOf("pushi -7\npushenv e\nb: \ne: popenv b").find("Cannot use local in with statement"),
            std::string::npos);
}

TEST_F(WithTest, FunctionValuesFillMissingArgumentsAndTakeThis) {
  Load(".unit scr_third\npush.v argument.$2\nret.v\n"
       ".unit scr_selfx\npush.v self.px\nret.v\n");
  auto* third = new CFunctionObject(0, VALUE_UNSET);
  third->m_pScript = Script_Data(0);
  third->AddIntProperty("length", 3, 7);
  auto* selfx = new CFunctionObject(0, VALUE_UNSET);
  selfx->m_pScript = Script_Data(1);
  auto put = [](SValue* cell, CObjectBase* object) {
    cell->pObj = object;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
  };
  put(GlobalVar("g"), third);
  put(GlobalVar("gl"), selfx);
  put(InstanceVar(self_, "py"), other_);
  // length 3 and one argument: arguments 1 and 2 are undefined
  EXPECT_EQ(Eval("push.d 5\nconv.d.v\npush.v self.py\npushglb.v g\ncall.v 1", 'v'), "undefined");
  // the this value becomes self
  EXPECT_EQ(Eval("push.v self.py\npushglb.v gl\ncall.v 0", 'v'), "real:2");
  // the call's slots are replaced by one result
  EXPECT_EQ(Eval("push.d 9\npush.v self.py\npushglb.v gl\ncall.v 0\npopz.v", 'd'), "d:9");
  CObjectBase::Free(third);
  CObjectBase::Free(selfx);
}

TEST_F(WithTest, FunctionIndicesFromFiveHundredThousandAreExtensionFunctions) {
  // An extension id of 0 is no script: no error, the result is the real 0.
  EXPECT_EQ(ErrorOf("call.i $500000 0\npopz.v"), "");
  EXPECT_EQ(Eval("push.d 3\nconv.d.v\ncall.i $500000 1", 'v'), "real:0");
}

}  }  // namespace
