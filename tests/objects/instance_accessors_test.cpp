// Instances in the object-runtime mode carry their built-in variables as
// accessor properties.
#include "interpreter/builtin_variables.h"
#include "objects/js_instance_accessors.h"
#include "objects/js_services.h"
#include "runtime_fixture.h"
#include "world/instance.h"

namespace { namespace VANTOR_UNITY_ID {

// Checks that instances carry built-in variables such as x as accessor cells in the object
// runtime, and carry none while Game_ObjectRuntime is off. SetUp prepares the built-in variables
// before the base fixture starts, and TearDown undoes the two in reverse order. One test drives a
// cell through JS_CallGetter and JS_CallSetter, the other switches the global mode flag around a
// single instance.
struct InstanceAccessors : RuntimeTest {
  void SetUp() override {
    Variable_BuiltIn_Init();
    RuntimeTest::SetUp();
  }
  void TearDown() override {
    RuntimeTest::TearDown();
    Variable_BuiltIn_Free();
  }
};

TEST_F(InstanceAccessors, EveryInstanceBuiltInBecomesASharedAccessor) {
  auto* first = new CGameInstance(100001, 0, false, 12, 34);
  auto* second = new CGameInstance(100002, 0, false, 5, 6);
  SValue x;
  JS_SetUnset(x);
  SValue* cell = JS_FindOwnCell(first, JS_NameId(first, "x", false));
  ASSERT_NE(cell, nullptr);
  ASSERT_TRUE(JS_IsAccessorValue(*cell));
  EXPECT_EQ(cell->flags, uint32_t(JS_ENUMERABLE));
  JS_CallGetter(first, &x, cell);
  EXPECT_EQ(Number(x), 12);
  SValue value = Num(77);
  JS_CallSetter(first, &value, cell);
  // The write has to reach the C++ member behind the cell: m_x goes from the constructor's 12 to
  // 77.
  EXPECT_EQ(first->m_x, 77);
  SValue* other = JS_FindOwnCell(second, JS_NameId(second, "x", false));
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->pObj, cell->pObj);  // one accessor object for every instance
  JS_CallGetter(second, &x, other);
  EXPECT_EQ(Number(x), 5);
  // Global built-in variables are not instance properties.
  int32_t room = JS_NameId(first, "room", false);
  SValue* roomCell = room >= 0 ? JS_FindOwnCell(first, room) : nullptr;
  EXPECT_TRUE(!roomCell || SValue_Kind(*roomCell) == VALUE_UNSET);
  delete second;
  delete first;
}

TEST_F(InstanceAccessors, NothingOutsideTheObjectRuntime) {
  Game_ObjectRuntime = false;
  auto* instance = new CGameInstance(100003, 0, false, 1, 2);
  int32_t id = JS_NameId(instance, "speed", false);
  SValue* cell = id >= 0 ? JS_FindOwnCell(instance, id) : nullptr;
  EXPECT_TRUE(!cell || SValue_Kind(*cell) == VALUE_UNSET);
  delete instance;
  // The flag is global and outlives the instance, so it is put back before the teardown runs.
  Game_ObjectRuntime = true;
}

}  }  // namespace
