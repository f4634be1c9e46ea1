// The collector of the object runtime: roots keep objects, the rest is
// swept; queries only mark.
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_gc.h"
#include "library/ds_map.h"
#include "vm_fixture.h"
#include "world/instance.h"
#include "world/layers.h"

namespace { namespace VANTOR_UNITY_ID {

// Runs each test with the object runtime on, because with the flag off the collector returns 0 and
// frees nothing. The tests put objects into cells with Hold, note their table indices, call
// VM_CollectGarbage and then look in ObjectTable through Live. Passing an object asks about that
// object alone; passing null sweeps.
class GcTest : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    Game_ObjectRuntime = true;
  }
  void TearDown() override {
    Game_ObjectRuntime = false;
    VMTest::TearDown();
  }
  // Clears the cell's old value before overwriting it, then writes the object in by hand; the kind
  // is what makes the cell read as an object reference.
  static void Hold(SValue* cell, CObjectBase* object) {
    SValue_Clear(*cell);
    cell->pObj = object;
    cell->flags = 0;
    cell->kind = VALUE_OBJECT;
  }
  // Compares pointers without reading the object, so it may be asked about one that has been
  // freed. The bound is the table's capacity, not its count, since live objects can sit above the
  // count.
  static bool Live(CObjectBase* object, int32_t index) {
    return index >= 0 && uint32_t(index) < ObjectTable.capacity && ObjectTable.entries[index] == object;
  }
};

TEST_F(GcTest, ClassicModeCollectsNothing) {
  Game_ObjectRuntime = false;
  CObjectBase* loose = CObjectBase::Alloc(0, VALUE_UNSET, true);
  int32_t index = loose->m_tableIndex;
  // Nothing holds the object, so with the runtime on the query would answer 1; the 0 shows that
  // the flag alone stops the collector.
  EXPECT_EQ(VM_CollectGarbage(nullptr), 0);
  EXPECT_EQ(VM_CollectGarbage(loose), 0);
  EXPECT_TRUE(Live(loose, index));
  CObjectBase::Free(loose);
}

TEST_F(GcTest, RootsKeepTheirObjectsAndTheRestIsSwept) {
  CObjectBase* global = CObjectBase::Alloc(0, VALUE_UNSET, true);
  CObjectBase* inInstance = CObjectBase::Alloc(1, VALUE_UNSET, true);
  CObjectBase* chained = CObjectBase::Alloc(0, VALUE_UNSET, true);
  CObjectBase* inMap = CObjectBase::Alloc(0, VALUE_UNSET, true);
  CObjectBase* loose = CObjectBase::Alloc(0, VALUE_UNSET, true);
  Hold(GlobalVar("g"), global);
  Hold(InstanceVar(self_, "px"), inInstance);
  // This object is reached only through a slot of inInstance, so keeping it takes marking that
  // follows objects, not just the roots.
  Hold(&inInstance->m_slots[0], chained);
  auto* map = new CDsMap();
  const int32_t mapId = DsMap_AllocateId();
  DsMap_Store(mapId, map);
  SValue key{}, value{};
  value.pObj = inMap;
  value.kind = VALUE_OBJECT;
  map->Add(key, value);

  // Taken now, because the sweep frees the object and its index can't be read from it afterwards.
  const int32_t looseIndex = loose->m_tableIndex;
  EXPECT_EQ(VM_CollectGarbage(global), 0);
  EXPECT_EQ(VM_CollectGarbage(chained), 0);
  EXPECT_EQ(VM_CollectGarbage(inMap), 0);
  // A query answers 1 for an object no root reaches and 0 for one that is kept.
  EXPECT_EQ(VM_CollectGarbage(loose), 1);
  EXPECT_TRUE(Live(loose, looseIndex));  // a query frees nothing

  // Pairs each pointer with its index before the sweep, so the check after it reads no object that
  // might be gone. The instance self_ has a table entry too and must also survive.
  struct SKept {
    CObjectBase* object;
    int32_t index;
  } kept[] = {{global, global->m_tableIndex}, {inInstance, inInstance->m_tableIndex},
              {chained, chained->m_tableIndex}, {inMap, inMap->m_tableIndex}, {self_, self_->m_tableIndex}};
  EXPECT_EQ(VM_CollectGarbage(nullptr), 0);
  for (const SKept& k : kept) EXPECT_TRUE(Live(k.object, k.index));
  EXPECT_EQ(ObjectTable.entries[looseIndex], nullptr);

  // Once the map lets go, its object goes with the next collection.
  DsMap_DestroyById(mapId);
  int32_t mapIndex = inMap->m_tableIndex;
  VM_CollectGarbage(nullptr);
  EXPECT_EQ(ObjectTable.entries[mapIndex], nullptr);
  // With both cells cleared nothing reaches global or inInstance, nor chained, which only
  // inInstance's slot held, so the last collection can take all three.
  SValue_Clear(*GlobalVar("g"));
  SValue_Clear(*InstanceVar(self_, "px"));
  VM_CollectGarbage(nullptr);
}

TEST_F(GcTest, ObjectsAboveTheTableCountAreMarkedAndSwept) {
  // Free low entries so that live objects sit at indices above the count.
  std::vector<CObjectBase*> filler;
  // The fillers take 40 entries ahead of the two objects under test. If they took 10 to 49, the
  // two would sit at 50 and 51, and freeing the fillers would leave the count far below both. A
  // scan that stopped at the count would miss them.
  for (int k = 0; k < 40; ++k) filler.push_back(CObjectBase::Alloc(0, VALUE_UNSET, true));
  CObjectBase* high = CObjectBase::Alloc(0, VALUE_UNSET, true);
  CObjectBase* highLoose = CObjectBase::Alloc(0, VALUE_UNSET, true);
  for (CObjectBase* f : filler) CObjectBase::Free(f);
  // Checks the premise: with the index at or below the count, the rest would prove nothing.
  ASSERT_GT(uint32_t(highLoose->m_tableIndex), ObjectTable.count);
  Hold(GlobalVar("g"), high);
  int32_t highIndex = high->m_tableIndex, looseIndex = highLoose->m_tableIndex;
  EXPECT_EQ(VM_CollectGarbage(high), 0);
  EXPECT_EQ(VM_CollectGarbage(nullptr), 0);
  EXPECT_TRUE(Live(high, highIndex));
  EXPECT_EQ(ObjectTable.entries[looseIndex], nullptr);
  SValue_Clear(*GlobalVar("g"));
  VM_CollectGarbage(nullptr);
}

// The instance that runs layer scripts sits in no room list; what it holds
// lives as long as it does.
TEST_F(GcTest, TheLayerScriptInstanceKeepsWhatItHolds) {
  Layer_CreateScriptInstance();
  CGameInstance* scriptInstance = Layer_ScriptInstance();
  ASSERT_NE(scriptInstance, nullptr);
  CObjectBase* held = CObjectBase::Alloc(0, VALUE_UNSET, true);
  const int32_t index = held->m_tableIndex;
  // The script instance's variable is the only holder, so the object lives only if marking starts
  // from that instance as well.
  Hold(InstanceVar(scriptInstance, "px"), held);
  EXPECT_EQ(VM_CollectGarbage(held), 0);
  EXPECT_EQ(VM_CollectGarbage(nullptr), 0);
  EXPECT_TRUE(Live(held, index));
  EXPECT_TRUE(Live(scriptInstance, scriptInstance->m_tableIndex));

  // Deleting the instance takes away the only path to the object, which the next collection then
  // sweeps.
  Layer_DeleteScriptInstance();
  VM_CollectGarbage(nullptr);
  EXPECT_EQ(ObjectTable.entries[index], nullptr);
}

}  }  // namespace
