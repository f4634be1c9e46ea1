/*
 * Tests the map that holds an object's properties by key, and the slab that supplies its value
 * cells. The map stores pointers to cells, so many checks compare addresses: a cell must stay put
 * while the map grows and must differ between an object and its copy. The slab tests use a slab of
 * their own, which lets them count cells exactly and follow the order in which they are handed
 * out.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "foundation/object.h"
#include "foundation/property_map.h"
#include "object_test_support.h"

namespace { namespace VANTOR_UNITY_ID {

using PropertyMapTest = ObjectTest;

TEST_F(PropertyMapTest, CellsAreCreatedOnceWithTheDefaultKind) {
  CObjectBase* o = CObjectBase::Alloc(0, VALUE_UNSET, false);
  EXPECT_EQ(o->m_pPropertyMap, nullptr);
  SValue* cell = o->GetVarRef(42);
  ASSERT_NE(o->m_pPropertyMap, nullptr);
  EXPECT_EQ(o->m_pPropertyMap->m_curSize, 8);
  EXPECT_EQ(cell->kind, VALUE_UNSET);
  // Slab cells start out filled with 0x78, so the null payload shows that the map clears a cell
  // before handing it out.
  EXPECT_EQ(cell->ptr, nullptr);
  EXPECT_EQ(o->GetOrAddMapValue(42), cell);
  EXPECT_NE(o->GetOrAddMapValue(43), cell);
}

TEST_F(PropertyMapTest, GrowsOnTheSixthKeyAndKeepsEveryCell) {
  CObjectBase* o = CObjectBase::Alloc(0, VALUE_UNSET, false);
  SValue* cells[6];
  for (int i = 0; i < 5; ++i) cells[i] = o->GetOrAddMapValue(i * 8);  // all share one home entry
  EXPECT_EQ(o->m_pPropertyMap->m_curSize, 8);
  // Five keys fit although the threshold is 4: the fifth insertion finds 4 keys, which is not
  // above it, and the sixth finds 5 and grows the map.
  EXPECT_EQ(o->m_pPropertyMap->m_growThreshold, 4);
  cells[5] = o->GetOrAddMapValue(99);
  EXPECT_EQ(o->m_pPropertyMap->m_curSize, 16);
  // Growth moves the entries but not the cells, so an SValue pointer taken earlier stays valid.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o->GetOrAddMapValue(i * 8), cells[i]);
  EXPECT_EQ(o->GetOrAddMapValue(99), cells[5]);

  // Inserting an existing key replaces its cell, the count unchanged.
  SValue* stray = ValueSlab.Take();
  *stray = SValue{};
  SValue* old = cells[2];
  PropertyMap_Insert(o->m_pPropertyMap, 16, stray);
  EXPECT_EQ(o->m_pPropertyMap->m_numUsed, 6);
  EXPECT_EQ(o->GetOrAddMapValue(16), stray);
  // The displaced cell, formerly under key 16, is no longer reachable through the map, so the test
  // gives it back itself.
  ValueSlab.Release(old);
}

TEST_F(PropertyMapTest, HasPropertyNeedsAKnownNameAndASetCell) {
  CObjectBase* o = CObjectBase::Alloc(0, VALUE_UNSET, false);
  Code_Variable_SetName("hp", VARIABLE_SCOPE_SELF, 1);
  Code_Variable_SetName("mp", VARIABLE_SCOPE_SELF, 2);
  EXPECT_FALSE(o->HasProperty("hp"));  // no map yet
  // Key 2 belongs to "mp", so that name now has a cell but still must not count as a property.
  o->GetOrAddMapValue(2);              // unset cell
  o->AddRealProperty("hp", 5.0, 0);
  EXPECT_TRUE(o->HasProperty("hp"));
  EXPECT_FALSE(o->HasProperty("mp"));
  EXPECT_FALSE(o->HasProperty("never_named"));
}

TEST_F(PropertyMapTest, CopyPropertiesSharesStringsAndCopiesCells) {
  CObjectBase* source = CObjectBase::Alloc(0, VALUE_UNSET, false);
  source->AddStringProperty("name", "hero", 7);
  source->AddRealProperty("x", 3.5, 1);
  CObjectBase* copy = CObjectBase::Alloc(0, VALUE_UNSET, false);
  // Present only in the target, to show that copying replaces the old properties and does not
  // merge with them.
  copy->AddRealProperty("stale", 1.0, 0);
  copy->CopyProperties(source);

  SValue* name = copy->FindSlotByName("name");
  SValue* sourceName = source->FindSlotByName("name");
  ASSERT_NE(name, sourceName);
  EXPECT_EQ(name->kind, VALUE_STRING);
  EXPECT_EQ(name->flags, 7u);
  // The cells are separate but point to one string, whose count rises to 2. Freeing the copy below
  // must give back exactly one reference.
  EXPECT_EQ(name->pRefString, sourceName->pRefString);
  EXPECT_EQ(name->pRefString->m_refCount, 2);
  EXPECT_EQ(copy->FindSlotByName("x")->val, 3.5);
  EXPECT_FALSE(copy->HasProperty("stale"));

  copy->FindSlotByName("x")->val = 9.0;
  EXPECT_EQ(source->FindSlotByName("x")->val, 3.5);
  CObjectBase::Free(copy);
  EXPECT_EQ(sourceName->pRefString->m_refCount, 1);
}

TEST(ValueSlab, ChunksTakeBackOnlyTheirOwnCells) {
  CValueSlab slab;
  SValue* first = slab.Take();
  SValue* last = nullptr;
  for (int i = 1; i < CValueSlab::kCellsPerChunk; ++i) last = slab.Take();
  // Cells are handed out from the top down. With 65,535 in a chunk, the last one lies 65,534 below
  // the first.
  EXPECT_EQ(last, first - (CValueSlab::kCellsPerChunk - 1));  // the head is the highest cell
  EXPECT_EQ(slab.FreeCount(), 0);
  SValue* next = slab.Take();  // the 65536th cell
  EXPECT_TRUE(next < last - 1 || next > first);
  EXPECT_TRUE(slab.Owns(next));

  SValue foreign{};
  int32_t used = slab.UsedCount();
  int32_t free = slab.FreeCount();
  // Neither a stack value nor null lies in a chunk, so both are refused and the two counts must
  // not change.
  EXPECT_FALSE(slab.Release(&foreign));
  EXPECT_FALSE(slab.Release(nullptr));
  EXPECT_EQ(slab.UsedCount(), used);
  EXPECT_EQ(slab.FreeCount(), free);
  slab.CheckConsistency();
  // Both cells belong to the full first chunk, yet they are handed out again before the unused
  // cells of the second.
  EXPECT_TRUE(slab.Release(first));
  EXPECT_TRUE(slab.Release(last));
  EXPECT_EQ(slab.UsedCount(), used - 2);
  EXPECT_EQ(slab.Take(), last);  // last in, first out
  EXPECT_EQ(slab.Take(), first);
}

// A chunk's cells are written only when first taken, yet each reads as if the
// whole chunk had been filled (0x78) and linked when it was made: its first 8
// bytes hold the next cell down (null below the lowest). Released cells come
// back before the rest of the fresh ones.
TEST(ValueSlab, FreshCellsReadAsFilledAndLinked) {
  CValueSlab slab;
  auto link = [](const SValue* cell) {
    const void* next;
    // The link is raw bytes in the cell and not a field of SValue, so it is copied out with
    // memcpy.
    std::memcpy(&next, cell, sizeof next);
    return next;
  };
  auto filled = [](const SValue* cell) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(cell);
    // The first 8 bytes hold the link, so the fill is checked only after them.
    return std::all_of(bytes + 8, bytes + sizeof(SValue), [](unsigned char b) { return b == 0x78; });
  };
  SValue* previous = nullptr;
  for (int i = 0; i < CValueSlab::kCellsPerChunk; ++i) {
    SValue* cell = slab.Take();
    if (previous) { ASSERT_EQ(cell, previous - 1) << i; }
    ASSERT_TRUE(filled(cell)) << i;
    ASSERT_EQ(link(cell), i + 1 < CValueSlab::kCellsPerChunk ? cell - 1 : nullptr) << i;
    previous = cell;
  }
  SValue* top = slab.Take();  // a new chunk's highest cell
  EXPECT_TRUE(filled(top));
  EXPECT_EQ(link(top), top - 1);
  EXPECT_TRUE(slab.Release(previous));
  EXPECT_EQ(slab.Take(), previous);
  EXPECT_EQ(slab.Take(), top - 1);
  // The first chunk is fully in use again and adds nothing; the second has given out only top and
  // top - 1.
  EXPECT_EQ(slab.FreeCount(), CValueSlab::kCellsPerChunk - 2);
}

}  }  // namespace
