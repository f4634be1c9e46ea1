/*
 * Exercises runtime objects through the state they share: a table that hands out indices, a pool
 * that keeps freed plain objects, and a stamp that tells one mark pass from the next. The early
 * tests allocate and free objects, then read the table and pool directly; the setter and slot
 * tests write by name and read the cells back. The mark tests link objects, advance the stamp,
 * size a bitmap from the table and mark into it, in that order. Exact indices such as 0 or 128
 * hold because the fixture drops the table after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/object.h"
#include "object_test_support.h"

namespace { namespace VANTOR_UNITY_ID {

TEST_F(ObjectTest, TableReusesTheLowestFreedEntry) {
  std::vector<CObjectBase*> objects;
  for (int i = 0; i < 6; ++i) objects.push_back(CObjectBase::Alloc(2, VALUE_UNSET, true));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(objects[size_t(i)]->m_tableIndex, i);
  // The hint stays on the last entry handed out, 5, and not on the next free one; freeing a lower
  // entry pulls it down.
  EXPECT_EQ(ObjectTable.hint, 5u);
  CObjectBase::Free(objects[3]);
  // Entry 0 is freed last on purpose: it is then both the newest object in the pool and the lowest
  // hole in the table, so the next allocation gets the old object with its old index.
  CObjectBase::Free(objects[0]);
  EXPECT_EQ(ObjectTable.hint, 0u);
  EXPECT_EQ(ObjectTable.entries[0], nullptr);
  CObjectBase* again = CObjectBase::Alloc(0, VALUE_UNSET, false);
  EXPECT_EQ(again, objects[0]);  // from the pool, last freed first
  EXPECT_EQ(again->m_tableIndex, 0);
  EXPECT_EQ(CObjectBase::Alloc(0, VALUE_UNSET, false)->m_tableIndex, 3);
  // Entries 0 and 3 are filled again by now, so the search runs past the live entries 4 and 5 to
  // index 6.
  EXPECT_EQ(CObjectBase::Alloc(0, VALUE_UNSET, false)->m_tableIndex, 6);
}

TEST_F(ObjectTest, TableGrowsByHalfWhenFull) {
  for (int i = 0; i < 128; ++i) CObjectBase::Alloc(0, VALUE_UNSET, false);
  // 128 objects take indices 0 to 127 and fill the table exactly. Growth waits for the request
  // that finds no free entry, and 128 + 64 gives 192.
  EXPECT_EQ(ObjectTable.capacity, 128u);
  CObjectBase* o = CObjectBase::Alloc(0, VALUE_UNSET, false);
  EXPECT_EQ(ObjectTable.capacity, 192u);
  EXPECT_EQ(o->m_tableIndex, 128);
}

TEST_F(ObjectTest, PooledObjectComesBackClean) {
  CObjectBase* o = CObjectBase::Alloc(3, 0, true);
  // The second argument of Alloc is the kind written into each new slot: 0 here, VALUE_UNSET in
  // the second allocation below.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(o->m_slots[i].kind, 0u);
  o->AddStringProperty("title", "t", 0);
  o->m_pClassName = "Thing";
  CObjectBase::Free(o);
  // Reading the object after Free works here because a plain object goes to the pool with its
  // memory intact; a function object could not be read this way.
  EXPECT_EQ(o->m_slots, nullptr);
  EXPECT_EQ(o->m_pClassName, nullptr);
  EXPECT_EQ(o->m_tableIndex, -1);
  // The slot count and default kind both differ from the first allocation, so a leftover array of
  // three slots or a leftover kind 0 would show.
  CObjectBase* again = CObjectBase::Alloc(4, VALUE_UNSET, true);
  ASSERT_EQ(again, o);
  EXPECT_EQ(again->m_slotCount, 4u);
  EXPECT_EQ(again->m_kind, OBJECT_KIND_PLAIN);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(again->m_slots[i].kind, VALUE_UNSET);
}

TEST_F(ObjectTest, FunctionObjectsAreDestroyedNotPooled) {
  auto* f = new CFunctionObject(0, VALUE_UNSET);
  // The index is saved now because the object's memory is gone after Free, while its table entry
  // can still be checked.
  int32_t index = f->m_tableIndex;
  ASSERT_GE(index, 0);
  EXPECT_EQ(f->m_kind, OBJECT_KIND_FUNCTION);
  EXPECT_EQ(f->m_scope.kind, VALUE_UNSET);
  CObjectBase::Free(f);  // ASan reports any later use
  EXPECT_EQ(ObjectTable.entries[index], nullptr);
  // The fixture empties the pool between tests, so a null head means this object was not added to
  // it.
  EXPECT_EQ(ObjectPool, nullptr);
}

// The handler is a plain function pointer and cannot capture anything, so it reports through these
// globals.
int g_disposeCalls = 0;
CObjectBase* g_disposeSelf = nullptr;
CFunctionObject* g_disposeFunction = nullptr;

void DisposeHandler(SValue&, CGameInstance* self, CGameInstance*, int, SValue*) {
  ++g_disposeCalls;
  g_disposeSelf = reinterpret_cast<CObjectBase*>(self);
}
// Answers "dispose" with the test's function object.
void GetOwnDispose(CObjectBase*, SValue* out, const char* name) {
  // For other names the output value is left as the caller set it.
  if (std::string(name) == "dispose") {
    out->pObj = g_disposeFunction;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
  }
}

TEST_F(ObjectTest, DisposeRunsOnlyForPlainObjectsWithoutSlots) {
  g_disposeFunction = new CFunctionObject(0, VALUE_UNSET);
  g_disposeFunction->m_native = DisposeHandler;
  CObjectBase* prototype = CObjectBase::Alloc(0, VALUE_UNSET, false);
  // Static because the prototype keeps this pointer until teardown frees it, after the test body
  // has returned.
  static const SObjectOperations disposeOperations = {GetOwnDispose, nullptr, nullptr};
  prototype->m_pOperations = &disposeOperations;

  struct Case { const char* what; int32_t kind; bool withSlots; bool enabled; int calls; };
  // Each later row changes one condition of the first: the slots, the kind or the switch. A wrong
  // count therefore points at a single rule.
  const Case cases[] = {
      {"plain without slots", OBJECT_KIND_PLAIN, false, true, 1},
      {"plain with slots", OBJECT_KIND_PLAIN, true, true, 0},
      {"instance", OBJECT_KIND_INSTANCE, false, true, 0},
      {"calls switched off", OBJECT_KIND_PLAIN, false, false, 0},
  };
  for (const Case& c : cases) {
    g_disposeCalls = 0;
    CObjectBase* o = CObjectBase::Alloc(c.withSlots ? 2 : 0, VALUE_UNSET, c.withSlots);
    o->m_kind = c.kind;
    o->m_pPrototype = prototype;
    ObjectBase_DisposeCalls = c.enabled;
    CObjectBase::Free(o);
    ObjectBase_DisposeCalls = true;
    EXPECT_EQ(g_disposeCalls, c.calls) << c.what;
    if (c.calls) {
      // The handler is found through the prototype, yet it must receive the object being freed as
      // self.
      EXPECT_EQ(g_disposeSelf, o) << c.what;
    }
    // The prototype link is dropped in every row, whether or not the handler ran.
    EXPECT_EQ(o->m_pPrototype, nullptr) << c.what;
  }
}

TEST_F(ObjectTest, TypedSettersStoreKindPayloadAndFlags) {
  CObjectBase* o = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* target = CObjectBase::Alloc(0, VALUE_UNSET, false);
  int marker = 0;
  o->AddObjectProperty("obj", target, 1);
  o->AddBoolProperty("flag", true, 2);
  // There is no separate integer kind for this setter: 7 is stored as the real 7.0, as the table
  // below expects.
  o->AddIntProperty("count", 7, 3);
  o->AddRealProperty("ratio", 0.25, 4);
  o->AddPtrProperty("ptr", &marker, 5);
  o->AddStringProperty("text", "abc", 6);
  // The kind is left at zero and reads back as VALUE_REAL. The cell's flags come from the third
  // argument, 7, and not from the zero flags of the copied value.
  SValue copied{};
  copied.val = 2.5;
  o->AddValueProperty("copy", copied, 7);

  struct Case { const char* name; uint32_t kind; uint32_t flags; };
  const Case cases[] = {{"obj", VALUE_OBJECT, 1}, {"flag", VALUE_BOOL, 2}, {"count", VALUE_REAL, 3},
                        {"ratio", VALUE_REAL, 4}, {"ptr", VALUE_PTR, 5},   {"text", VALUE_STRING, 6},
                        {"copy", VALUE_REAL, 7}};
  for (const Case& c : cases) {
    SValue* cell = o->FindSlotByName(c.name);
    ASSERT_NE(cell, nullptr) << c.name;
    EXPECT_EQ(cell->kind, c.kind) << c.name;
    EXPECT_EQ(cell->flags, c.flags) << c.name;
  }
  EXPECT_EQ(o->FindSlotByName("obj")->pObj, target);
  EXPECT_EQ(o->FindSlotByName("flag")->val, 1.0);
  EXPECT_EQ(o->FindSlotByName("count")->val, 7.0);
  EXPECT_EQ(o->FindSlotByName("ptr")->ptr, &marker);
  EXPECT_STREQ(o->FindSlotByName("text")->pRefString->m_pString, "abc");
  EXPECT_EQ(o->FindSlotByName("copy")->val, 2.5);
  EXPECT_EQ(o->FindSlotByName("absent"), nullptr);

  // A text replaced by a number releases the text; a sealed object ignores setters.
  o->AddRealProperty("text", 1.0, 0);
  EXPECT_EQ(o->FindSlotByName("text")->kind, VALUE_REAL);
  o->m_flags &= ~OBJECT_FLAG_EXTENSIBLE;
  // "ratio" already exists, so this shows that clearing the flag blocks changes to present
  // properties as well as new ones.
  o->AddRealProperty("ratio", 9.0, 0);
  o->AddRealProperty("brand_new", 9.0, 0);
  EXPECT_EQ(o->FindSlotByName("ratio")->val, 0.25);
  EXPECT_FALSE(o->HasProperty("brand_new"));
}

TEST_F(ObjectTest, SlotObjectsKeepNamedVariablesInTheirSlots) {
  // Ties the name to slot 1, which lies inside the two slots allocated next, so the setter needs
  // no growth and no property map.
  Code_Variable_SetName("x", VARIABLE_SCOPE_SELF, 1);
  CObjectBase* o = CObjectBase::Alloc(2, VALUE_UNSET, true);
  o->AddRealProperty("x", 4.0, 0);
  EXPECT_EQ(o->m_slots[1].val, 4.0);
  EXPECT_EQ(o->m_pPropertyMap, nullptr);
  // A name whose slot lies past the array grows the array to cover it.
  SValue* cell = o->GetSlotByName("y_beyond");
  ASSERT_NE(cell, nullptr);
  // Slot n needs n + 1 cells, hence the + 1.
  EXPECT_GE(o->m_slotCount, uint32_t(Code_Variable_FindInstanceSlot("y_beyond") + 1));
  EXPECT_EQ(cell->kind, VALUE_UNSET);
}

// Naming new variables one at a time: every value stays, every new cell is
// unset, the slot capacity covers exactly what was asked, and the slot array
// moves only when its block is full (a few dozen times for 100,000 names,
// not once per name), which keeps the whole run linear.
TEST_F(ObjectTest, SlotArraysGrowingOneNameAtATimeMoveRarely) {
  CObjectBase* o = CObjectBase::Alloc(1, VALUE_UNSET, true);
  constexpr int kNames = 100000;
  int moves = 0;
  const SValue* previous = o->m_slots;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "grown_" + std::to_string(i);
    o->AddRealProperty(name.c_str(), double(i), 0);
    // Only a changed address counts as a move; a block with room left keeps its address while the
    // slot count rises.
    if (o->m_slots != previous) ++moves;
    previous = o->m_slots;
    ASSERT_EQ(o->m_slotCapacity, o->m_slotCount);
  }
  // Growing by a quarter each time takes about 52 moves from 1 cell to 100,000, which fits the
  // limit. A fixed step of 16 cells would take about 6,250.
  EXPECT_LT(moves, 64);
  for (int i = 0; i < kNames; i += 997) {
    const std::string name = "grown_" + std::to_string(i);
    ASSERT_NE(o->FindSlotByName(name.c_str()), nullptr);
    EXPECT_EQ(o->FindSlotByName(name.c_str())->val, double(i)) << name;
  }
  // Growth asked for directly, with no name behind it, must also leave the three added cells
  // unset.
  o->GrowSlots(o->m_slotCapacity + 3);
  for (uint32_t i = o->m_slotCapacity - 3; i < o->m_slotCapacity; ++i) EXPECT_EQ(o->m_slots[i].kind, VALUE_UNSET);
}

// ---------------------------------------------------------------- mark pass

struct MarkTest : ObjectTest {
  void SetUp() override {
    ObjectTest::SetUp();
    ++GC_CollectionStamp;  // objects made from here on count as new in this stamp
  }
  // Call this after the objects are made and before marking. Without a new stamp, objects visited
  // by an earlier pass are passed over.
  void NewCollection() { ++GC_CollectionStamp; }
  // Both calls return the same cell, under key 0, so an object holds one such link and a second
  // Link from it replaces the first.
  void Link(CObjectBase* from, CObjectBase* to) { from->GetOrAddMapValue(0)->pObj = to, from->GetOrAddMapValue(0)->kind = VALUE_OBJECT; }
};

TEST_F(MarkTest, DeepChainAndCycleAreMarkedWithoutRecursion) {
  constexpr int kDepth = 100000;
  std::vector<CObjectBase*> chain;
  for (int i = 0; i < kDepth; ++i) chain.push_back(CObjectBase::Alloc(0, VALUE_UNSET, false));
  for (int i = 0; i + 1 < kDepth; ++i) {
    // Odd objects link through the property map and even ones through the prototype, so the pass
    // must switch between both routes all the way down.
    if (i % 2) Link(chain[size_t(i)], chain[size_t(i) + 1]);
    else chain[size_t(i)]->m_pPrototype = chain[size_t(i) + 1];
  }
  Link(chain.back(), chain.front());  // closes a cycle
  CObjectBase* unreachable = CObjectBase::Alloc(0, VALUE_UNSET, false);

  NewCollection();
  auto bitmap = Bitmap();
  // Starting at object 50,000 makes the cycle matter: objects 0 to 49,999 are reached only through
  // the link from the last object to the first.
  GC_MarkObject(chain[kDepth / 2], bitmap.data(), int32_t(ObjectTable.capacity));
  for (CObjectBase* o : chain) ASSERT_TRUE(BitSet(bitmap, o->m_tableIndex)) << o->m_tableIndex;
  EXPECT_FALSE(BitSet(bitmap, unreachable->m_tableIndex));
}

TEST_F(MarkTest, ReferencesFollowedThroughEveryHolder) {
  CObjectBase* root = CObjectBase::Alloc(3, VALUE_UNSET, true);
  CObjectBase* viaSlot = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* viaAccessor = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* viaProperty = CObjectBase::Alloc(0, VALUE_UNSET, false);
  auto* function = new CFunctionObject(0, VALUE_UNSET);
  CObjectBase* scope = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* boundThis = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* notFollowed = CObjectBase::Alloc(0, VALUE_UNSET, false);

  root->m_slots[0].pObj = viaSlot, root->m_slots[0].kind = VALUE_OBJECT;
  root->m_slots[1].pObj = viaAccessor, root->m_slots[1].kind = VALUE_ACCESSOR;
  // It uses the same field as the two slots above; only the kind decides that it is not followed.
  root->m_slots[2].pObj = notFollowed, root->m_slots[2].kind = VALUE_PTR;  // a pointer is no reference
  // The holders form a chain: root, viaSlot, viaProperty, function, then scope and boundThis. One
  // holder that is not followed leaves everything behind it unmarked.
  viaSlot->GetOrAddMapValue(5)->pObj = viaProperty, viaSlot->GetOrAddMapValue(5)->kind = VALUE_OBJECT;
  viaProperty->GetOrAddMapValue(1)->pObj = function, viaProperty->GetOrAddMapValue(1)->kind = VALUE_OBJECT;
  function->m_scope.pObj = scope, function->m_scope.kind = VALUE_OBJECT;
  function->m_boundThis.pObj = boundThis, function->m_boundThis.kind = VALUE_OBJECT;

  NewCollection();
  auto bitmap = Bitmap();
  SValue rootValue{};
  rootValue.pObj = root;
  rootValue.kind = VALUE_OBJECT;
  GC_MarkValue(&rootValue, bitmap.data(), int32_t(ObjectTable.capacity));
  for (CObjectBase* o : {root, viaSlot, viaAccessor, viaProperty, static_cast<CObjectBase*>(function), scope, boundThis}) {
    EXPECT_TRUE(BitSet(bitmap, o->m_tableIndex)) << o->m_tableIndex;
  }
  EXPECT_FALSE(BitSet(bitmap, notFollowed->m_tableIndex));
}

TEST_F(MarkTest, StampBitRangeAndGenerationRules) {
  // Allocation order gives a, c and b the indices 0, 1 and 2, while the links run a, b, c.
  CObjectBase* a = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* c = CObjectBase::Alloc(0, VALUE_UNSET, false);
  CObjectBase* b = CObjectBase::Alloc(0, VALUE_UNSET, false);  // the highest index
  a->m_pPrototype = b;
  b->m_pPrototype = c;
  NewCollection();

  // An index beyond the bitmap sets no bit, but its references are followed.
  auto bitmap = Bitmap();
  // The limit is b's own index, 2, so bits 0 and 1 may be set and bit 2 may not. c is reachable
  // only through b, so its bit proves that b was still walked.
  GC_MarkObject(a, bitmap.data(), b->m_tableIndex);
  EXPECT_TRUE(BitSet(bitmap, a->m_tableIndex));
  EXPECT_FALSE(BitSet(bitmap, b->m_tableIndex));
  EXPECT_TRUE(BitSet(bitmap, c->m_tableIndex));

  // Already visited in this collection: a second mark changes nothing.
  auto again = Bitmap();
  // The bitmap is new and empty, so it is the stamp, not an already set bit, that stops this
  // second visit.
  GC_MarkObject(a, again.data(), int32_t(ObjectTable.capacity));
  EXPECT_FALSE(BitSet(again, a->m_tableIndex));

  // Past the generation limit an object is skipped (the force flag is spent).
  NewCollection();
  // One past the limit is the first generation to be skipped. c is young enough but stays
  // unmarked, since the only way to it leads through b.
  b->m_generation = GC_GENERATION_LIMIT + 1;
  auto old = Bitmap();
  GC_MarkObject(a, old.data(), int32_t(ObjectTable.capacity));
  EXPECT_FALSE(GC_ForceMark);
  EXPECT_TRUE(BitSet(old, a->m_tableIndex));
  EXPECT_FALSE(BitSet(old, b->m_tableIndex));
  EXPECT_FALSE(BitSet(old, c->m_tableIndex));
}

TEST_F(ObjectTest, IdMapClearResetsRecord) {
  SIdMap& record = IdMaps[2];
  // The fields set here get values other than their cleared ones, so a field that IdMap_Clear
  // missed would show.
  record.map.Insert(5, 1);
  record.m_counter = 9;
  record.m_scale = 1.0f;
  IdMap_Clear(record);
  EXPECT_EQ(record.map.m_numUsed, 0);
  EXPECT_EQ(record.map.m_curSize, 16);
  EXPECT_EQ(record.map.m_growThreshold, 9);
  EXPECT_EQ(record.map.Find(5), nullptr);
  EXPECT_EQ(record.m_counter, 0);
  EXPECT_EQ(record.m_lowest, 0x7FFFFFFF);
  EXPECT_EQ(record.m_scale, 4096.0f);
}

}  }  // namespace
