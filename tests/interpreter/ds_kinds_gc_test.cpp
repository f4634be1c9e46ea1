// Objects held only by stacks, queues, priority queues and grids survive a
// collection; destroying the container lets them go.
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_gc.h"
#include "library/ds_core.h"
#include "library/ds_grid.h"
#include "library/ds_priority.h"
#include "library/ds_stack_queue.h"
#include "vm_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

// Turns Game_ObjectRuntime on for the test and off again before the base fixture is torn down.
class DsKindsGcTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Game_ObjectRuntime = true;
  }
  void TearDown() override {
    Game_ObjectRuntime = false;
    VMTest::TearDown();
  }
  static SValue Object(CObjectBase* object) {
    SValue v{};
    v.pObj = object;
    v.kind = VALUE_OBJECT;
    return v;
  }
};

TEST_F(DsKindsGcTest, ContainersKeepTheirObjects) {
  // Objects 0 to 4 each go into one container; object 5 goes nowhere and shows that the collector
  // does free what is not held.
  CObjectBase* objects[6];
  for (CObjectBase*& object : objects) object = CObjectBase::Alloc(0, VALUE_UNSET, true);
  SValue one{};
  one.val = 1;

  int32_t stack = DsStack_Create();
  DsStack_Get(stack)->Push(Object(objects[0]));
  int32_t queue = DsQueue_Create();
  DsQueue_Get(queue)->Enqueue(Object(objects[1]));
  DsQueue_Get(queue)->Dequeue();  // a dequeued slot still holds its value
  int32_t priority = DsPriority_Create();
  DsPriority_Get(priority)->Add(Object(objects[2]), one);
  // One object goes on each side of an entry, so both sides must be searched.
  DsPriority_Get(priority)->Add(one, Object(objects[3]));
  int32_t grid = DsGrid_CreateId(2, 2);
  DsGrid_Get(grid)->SetCell(1, 1, Object(objects[4]));
  // Read now, because the object is gone after the collection and its index could no longer be
  // taken from it.
  const int32_t looseIndex = objects[5]->m_tableIndex;

  // Asked about a single object, the collector answers 0 for one that is held and 1 for the loose
  // one. Null asks for a full pass.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(VM_CollectGarbage(objects[i]), 0) << i;
  EXPECT_EQ(VM_CollectGarbage(objects[5]), 1);
  VM_CollectGarbage(nullptr);
  EXPECT_EQ(ObjectTable.entries[looseIndex], nullptr);

  int32_t indexes[5];
  for (int i = 0; i < 5; ++i) {
    indexes[i] = objects[i]->m_tableIndex;
    EXPECT_EQ(ObjectTable.entries[indexes[i]], objects[i]) << i;
  }
  DsTable_Free(DS_StackTable(), stack);
  DsTable_Free(DS_QueueTable(), queue);
  DsTable_Free(DS_PriorityTable(), priority);
  DsTable_Free(DS_GridTable(), grid);
  VM_CollectGarbage(nullptr);
  // Object 1 goes too: only the dequeued slot had kept it alive.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ObjectTable.entries[indexes[i]], nullptr) << i;
}

}  }  // namespace
