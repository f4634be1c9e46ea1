// The collector's check (GC_FindFreedReference) asks the objects whose bit
// is set: a reference one of them holds to an object no longer in the table
// is found, with its holder; what an object whose bit is clear (garbage
// waiting for the next collection) holds is not asked.
#include <cstdint>
#include <vector>

#include "objects/js_services.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using CollectorCheck = RuntimeTest;

TEST_F(CollectorCheck, AsksOnlyTheObjectsWhoseBitIsSet) {
  CObjectBase* holder = JS_NewPlainObject("Object", nullptr);
  CObjectBase* garbage = JS_NewPlainObject("Object", nullptr);
  CObjectBase* sound = JS_NewPlainObject("Object", nullptr);
  CObjectBase* held = JS_NewPlainObject("Object", nullptr);
  SValue v;
  JS_SetObject(v, held);
  JS_StoreByName(holder, "h", v, 7);
  JS_StoreByName(garbage, "g", v, 7);
  JS_StoreByName(sound, "s", Num(1), 7);
  CObjectBase::Free(held);  // pooled: no longer in the table
  const uint32_t n = ObjectTable.capacity;
  auto bits = [&](std::vector<CObjectBase*> set) {
    std::vector<uint32_t> bitmap((n + 31) / 32 + 1, 0);
    for (CObjectBase* o : set) bitmap[uint32_t(o->m_tableIndex) / 32] |= 1u << (o->m_tableIndex & 31);
    return bitmap;
  };
  CObjectBase* freed = nullptr;
  EXPECT_EQ(GC_FindFreedReference(bits({sound, holder}).data(), n, &freed), holder);
  EXPECT_EQ(freed, held);
  EXPECT_EQ(GC_FindFreedReference(bits({sound, garbage}).data(), n, &freed), garbage);
  EXPECT_EQ(GC_FindFreedReference(bits({sound}).data(), n, nullptr), nullptr);
  EXPECT_EQ(GC_FindFreedReference(bits({}).data(), n, nullptr), nullptr);
}

}  }  // namespace
