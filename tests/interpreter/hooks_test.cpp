// What the interpreter does while the folders above it have registered
// nothing (or a null entry): no debugger, no instances, no extra roots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_gc.h"
#include "interpreter/vm_instances.h"
#include "runner/engine_hooks.h"

namespace { namespace VANTOR_UNITY_ID {

// Empties the hook tables before each test, so calls through VM_Debugger, VM_Instances and
// VM_PendingInstances reach the interpreter's own defaults. The tables are global, so the engine's
// hooks are registered again afterwards for the tests that follow.
class UnsetHooksTest : public testing::Test {
 protected:
  void SetUp() override {
    VM_SetDebuggerHooks({});
    VM_SetInstanceHooks({});
    VM_SetPendingInstancesHook(nullptr);
  }
  // Back to what every test program starts with.
  void TearDown() override { Engine_RegisterHooks(); }
};

// The defaults let code run on: no pause is asked for, and the breakpoints count as received, so a
// wait for them would end at once.
TEST_F(UnsetHooksTest, NoDebuggerIsConnectedAndNothingWaitsForOne) {
  const uint8_t condition[4] = {};
  EXPECT_FALSE(VM_Debugger.isConnected());
  EXPECT_FALSE(VM_Debugger.pauseLoop());
  EXPECT_EQ(VM_Debugger.evaluateCondition(condition, sizeof condition), 1.0);  // a breakpoint's condition holds
  EXPECT_FALSE(VM_Debugger.waitingForStart());
  EXPECT_TRUE(VM_Debugger.breakpointsReceived());
  VM_Debugger.tick();
  EXPECT_EQ(VM_Debugger.watchString(0), nullptr);
}

// Only isConnected is filled in; the other entries are null and get their defaults, so callers can
// call an entry without testing it first.
TEST_F(UnsetHooksTest, ANullEntryKeepsItsDefault) {
  SVMDebuggerHooks hooks{};
  hooks.isConnected = [] { return true; };
  VM_SetDebuggerHooks(hooks);
  EXPECT_TRUE(VM_Debugger.isConnected());
  EXPECT_FALSE(VM_Debugger.pauseLoop());
  EXPECT_EQ(VM_Debugger.watchString(3), nullptr);
}

TEST_F(UnsetHooksTest, ThereAreNoInstancesAndEveryInstanceStaysItsRooms) {
  std::vector<CObjectBase*> found;
  VM_Instances.appendOfObject(0, found);
  VM_Instances.appendAll(found);
  VM_PendingInstances(0, found);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(VM_Instances.findLive(100000), nullptr);
  // The default name is a text rather than null.
  EXPECT_STREQ(VM_Instances.objectName(0), "<undefined>");
  CObjectBase* object = CObjectBase::Alloc(0, VALUE_UNSET, true);
  EXPECT_FALSE(VM_Instances.retired(object));  // the collector never frees it
  CObjectBase::Free(object);
}

int g_marks = 0;
// Marks nothing and only counts its calls.
void CountMark(uint32_t*, int32_t) { ++g_marks; }

TEST_F(UnsetHooksTest, ARootMarkerRegisteredTwiceMarksOnce) {
  VM_AddRootMarker(CountMark);
  VM_AddRootMarker(CountMark);
  // A null marker must be dropped on registration, as the collection would otherwise call through
  // it.
  VM_AddRootMarker(nullptr);
  // The collector does no work while the runtime is off, so without this the count would stay 0.
  Game_ObjectRuntime = true;
  g_marks = 0;
  VM_CollectGarbage(nullptr);
  Game_ObjectRuntime = false;
  EXPECT_EQ(g_marks, 1);
}

}  }  // namespace
