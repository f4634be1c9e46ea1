/*
 * Checks the shared base of the data structures: id tables, value comparison, and the binary
 * records used to save values as hex text. The table tests allocate an id, store a container under
 * it and count how often the release handler runs. The record tests write a value to a stream,
 * turn it into hex, and read it back, including older layouts and damaged input. The comparison
 * precision is global, so the test that changes it puts it back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/memory.h"
#include "foundation/value.h"
#include "library/ds_core.h"

namespace { namespace VANTOR_UNITY_ID {

SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}
SValue Int32(int32_t i) {
  SValue v{};
  v.v32 = i;
  v.kind = VALUE_INT32;
  return v;
}
SValue Int64(int64_t i) {
  SValue v{};
  v.v64 = i;
  v.kind = VALUE_INT64;
  return v;
}
// A bool keeps its value as a double, which is why its record later carries eight payload bytes.
SValue Bool(bool b) {
  SValue v{};
  v.val = b ? 1.0 : 0.0;
  v.kind = VALUE_BOOL;
  return v;
}
SValue Text(const char* text) {
  SValue v{};
  SValue_InitString(v, text);
  return v;
}

// Gives the complete record of a value as hex, so expected layouts can be written as plain text.
std::string Hex(const SValue& value) {
  CStream stream;
  WriteValue(stream, value);
  return DS_StreamToText(stream);
}

// Global because the release handler is a bare function pointer and cannot carry a counter; a test
// sets it to 0 before use.
int g_released = 0;
void CountRelease(void* container) {
  ++g_released;
  delete static_cast<int*>(container);
}

TEST(DsCore, IdsAreTheFirstFreeSlotAndTablesDouble) {
  SDsIdTable table{};
  g_released = 0;
  DsTable_SetHandlers(table, CountRelease, nullptr);
  for (int i = 0; i < 3; ++i) {
    int32_t id = DsTable_Allocate(table);
    EXPECT_EQ(id, i);
    // Storing the container is what occupies the slot, so it happens before the next id is
    // requested.
    DsTable_Store(table, id, new int(i));
  }
  EXPECT_EQ(table.capacity, 16);
  EXPECT_TRUE(DsTable_Free(table, 0));
  EXPECT_FALSE(DsTable_Free(table, 0));  // already free
  EXPECT_FALSE(DsTable_IsLive(table, 0));
  EXPECT_FALSE(DsTable_IsLive(table, -1));
  // Id 3 is within the capacity of 16 but has not been handed out, so it is not live.
  EXPECT_FALSE(DsTable_IsLive(table, 3));
  EXPECT_EQ(DsTable_Allocate(table), 0);
  DsTable_Store(table, 0, new int(0));
  // Fourteen more bring the slots to 17, one beyond 16, and the capacity doubles to 32; the next
  // loop reaches 33 and doubles it again.
  for (int i = 3; i < 17; ++i) DsTable_Store(table, DsTable_Allocate(table), new int(i));
  EXPECT_EQ(table.count, 17);
  EXPECT_EQ(table.capacity, 32);
  for (int i = 17; i < 33; ++i) DsTable_Store(table, DsTable_Allocate(table), new int(i));
  EXPECT_EQ(table.capacity, 64);
  DsTable_FreeAll(table);
  // One release came from freeing id 0 earlier and 33 from the slots in use now; the refused
  // second free added none.
  EXPECT_EQ(g_released, 34);
  EXPECT_EQ(table.count, 33);  // the high-water mark stays
  EXPECT_EQ(DsTable_Allocate(table), 0);  // after freeing all, ids start again from the lowest
  DsTable_ReleaseArrays(table);
}

// Any mix of creating and destroying hands out the ids the first-null-slot
// rule gives (checked against that rule walking the slots).
TEST(DsCore, IdsFollowTheLowestFreeSlotRuleUnderChurn) {
  SDsIdTable table{};
  g_released = 0;
  DsTable_SetHandlers(table, CountRelease, nullptr);
  // A plain model of the table: one flag per slot handed out so far. It does not shrink, just as
  // the table's count does not.
  std::vector<bool> live;
  // A fixed seed makes a failing step repeatable.
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int32_t created = 0;
  for (int step = 0; step < 20000; ++step) {
    // Phases that mostly destroy, then mostly create, so the table fills and empties.
    const bool creating = (step / 2500) % 2 == 0 ? next() % 4 != 0 : next() % 4 == 0;
    // The first step must create, because picking an id to destroy divides by the number of slots.
    if (creating || created == 0) {
      // With no free slot, find returns the end, and the expected id is the next new one.
      int32_t expected = int32_t(std::find(live.begin(), live.end(), false) - live.begin());
      int32_t id = DsTable_Allocate(table);
      // Stops the test at once, since the model and the table would disagree from here on.
      ASSERT_EQ(id, expected) << "step " << step;
      DsTable_Store(table, id, new int(id));
      if (id == int32_t(live.size())) live.push_back(true);
      else live[size_t(id)] = true;
      ++created;
    } else {
      int32_t id = int32_t(next() % live.size());
      // The chosen id may already be free, in which case the table has to answer false.
      EXPECT_EQ(DsTable_Free(table, id), bool(live[size_t(id)]));
      live[size_t(id)] = false;
    }
  }
  EXPECT_EQ(table.count, int32_t(live.size()));
  DsTable_FreeAll(table);
  DsTable_ReleaseArrays(table);
}

TEST(DsCore, KindsHaveTheirOwnTables) {
  EXPECT_EQ(DS_TableOf(DS_KIND_MAP), &DS_MapTable());
  EXPECT_EQ(DS_TableOf(DS_KIND_PRIORITY), &DS_PriorityTable());
  EXPECT_NE(DS_TableOf(DS_KIND_STACK), DS_TableOf(DS_KIND_QUEUE));
  // Kinds are numbered from 1, so 0 has no table, and neither does 7.
  EXPECT_EQ(DS_TableOf(0), nullptr);
  EXPECT_EQ(DS_TableOf(7), nullptr);
}

TEST(DsCore, ComparisonTable) {
  const double eps = 1e-8;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  SValue abc = Text("abc"), abd = Text("abd"), empty = Text(""), none{};
  // Has the string kind but a null record pointer, which the comparison must cope with.
  none.kind = VALUE_STRING;  // a string value without a record
  SValue arrayA{}, arrayB{};
  arrayA.kind = arrayB.kind = VALUE_ARRAY;
  arrayA.pRefArray = SRefArray_Create(&arrayA);
  arrayB.pRefArray = SRefArray_Create(&arrayB);
  SValue arrayA2{};
  // The copy shares the record of arrayA, which makes the two compare equal; arrays are compared
  // by record, not by content.
  SValue_Copy(arrayA2, arrayA);
  SValue object{};
  object.kind = VALUE_OBJECT;
  SValue undefined = SValue_MakeUndefined();
  SValue low{}, high{};
  low.kind = high.kind = VALUE_PTR;
  // Made-up addresses that serve for ordering alone and must not be followed.
  low.ptr = reinterpret_cast<void*>(0x1000);
  high.ptr = reinterpret_cast<void*>(0x2000);
  struct SCase {
    const char* name;
    SValue a, b;
    // The kinds decide how numbers meet. An int32 against a real is compared in single precision,
    // where 16777217 rounds to 16777216, yet 1.5 still beats 1. Against an int64 the real is
    // truncated, so 2.7 equals 2. Pointers sort in reverse, the lower address counting as greater,
    // and an object is not even equal to itself, so a search by value cannot rely on 0 for it.
    int expected;
  } cases[] = {
      {"0.1+0.2 vs 0.3", Real(0.1 + 0.2), Real(0.3), 0},
      {"1 vs 2", Real(1), Real(2), -1},
      {"2 vs 1", Real(2), Real(1), 1},
      {"NaN equals a real", Real(nan), Real(5), 0},
      {"NaN equals a bool", Bool(true), Real(nan), 0},
      {"bool true vs real 1", Bool(true), Real(1), 0},
      {"int32 16777217 vs real 16777216 (single precision)", Int32(16777217), Real(16777216), 0},
      {"real 1.5 vs int32 1", Real(1.5), Int32(1), 1},
      {"int32 vs int32", Int32(3), Int32(4), -1},
      {"int32 vs bool (truncated)", Int32(1), Bool(true), 0},
      {"real 2.7 vs int64 2", Real(2.7), Int64(2), 0},
      {"int64 vs int32", Int64(5), Int32(6), -1},
      {"abc vs abd", abc, abd, -1},
      {"abd vs abc", abd, abc, 1},
      {"abc vs abc", abc, abc, 0},
      {"missing record vs text", none, abc, 1},
      {"real vs string", Real(1), abc, -1},
      {"string vs real", abc, Real(1), 1},
      {"same array record", arrayA, arrayA2, 0},
      {"different arrays", arrayA, arrayB, 1},
      {"object vs itself", object, object, 1},
      {"real vs object", Real(0), object, -1},
      {"undefined vs undefined", undefined, undefined, 0},
      {"pointer lower", low, high, 1},
      {"pointer higher", high, low, -1},
      {"pointer equal", low, low, 0},
      {"undefined vs real", undefined, Real(0), 1},
  };
  for (const SCase& c : cases) EXPECT_EQ(DS_CompareValues(&c.a, &c.b, eps), c.expected) << c.name;
  (void)empty;
  SValue_Free(abc);
  SValue_Free(abd);
  SValue_Free(empty);
  // The copy holds its own reference to the shared record and is released separately from arrayA.
  SValue_Free(arrayA2);
  SValue_Free(arrayA);
  SValue_Free(arrayB);
}

TEST(DsCore, PrecisionIsTheAbsoluteValue) {
  double before = DS_GetPrecision();
  EXPECT_DOUBLE_EQ(before, 1e-8);
  // The sign is dropped, so -0.5 is stored as 0.5 and the difference of 0.4 between 1.4 and 1
  // counts as equal.
  DS_SetPrecision(-0.5);
  EXPECT_DOUBLE_EQ(DS_GetPrecision(), 0.5);
  SValue a = Real(1.4), b = Real(1);
  EXPECT_EQ(DS_CompareValues(&a, &b, DS_GetPrecision()), 0);
  // Comparisons elsewhere use the same setting, so it must be restored.
  DS_SetPrecision(before);
  EXPECT_EQ(DS_CompareValues(&a, &b, DS_GetPrecision()), 1);
}

TEST(DsCore, ValueRecordsInHex) {
  SValue ab = Text("ab");
  SValue undefined = SValue_MakeUndefined();
  SValue ptr{};
  ptr.kind = VALUE_PTR;
  // Sets the pointer through the integer that shares its storage, giving a known byte order to
  // look for.
  ptr.v64 = 0x0102030405060708;
  struct SCase {
    SValue value;
    // A record is a four-byte kind, lowest byte first, then the payload. Reals and bools take
    // eight bytes; a string has a four-byte length and its characters without a closing zero;
    // undefined has no payload. For example 258 is 0x0102, so the int64 payload begins 02 01.
    const char* hex;
  } cases[] = {
      {Real(1), "00000000000000000000F03F"},
      {Bool(true), "0D000000000000000000F03F"},
      {ab, "01000000020000006162"},
      {Int32(-2), "07000000FEFFFFFF"},
      {Int64(258), "0A0000000201000000000000"},
      {ptr, "030000000807060504030201"},
      {undefined, "05000000"},
  };
  for (const SCase& c : cases) {
    EXPECT_EQ(Hex(c.value), c.hex);
    CStream stream;
    DS_TextToStream(stream, c.hex);
    SValue back = SValue_MakeUndefined();
    ASSERT_TRUE(ReadValue(back, stream, DS_LAYOUT_CURRENT));
    EXPECT_EQ(back.kind, c.value.kind);
    // A precision of 0 demands exact equality after the round trip.
    EXPECT_EQ(DS_CompareValues(&back, &c.value, 0), 0) << c.hex;
    EXPECT_EQ(Hex(back), c.hex);
    SValue_Clear(back);
  }
  SValue_Free(ab);
}

TEST(DsCore, ArraysRoundTrip) {
  SValue array{};
  array.kind = VALUE_ARRAY;
  array.pRefArray = SRefArray_Create(&array);
  SValue one = Real(1), text = Text("x");
  SValue_SetElement(array, one, 0);
  // An element index combines row and column: row times the stride, plus the column. This one is
  // row 1, column 0.
  SValue_SetElement(array, text, 1 * ARRAY_INDEX_STRIDE + 0);
  const std::string hex = Hex(array);
  // After the row count, each row gives its own length and then complete value records, so rows
  // may differ in length. Here both rows hold one value: the real 1 and the string "x", whose byte
  // is 78.
  EXPECT_EQ(hex,
            "02000000"                  // kind
            "02000000"                  // rows
            "01000000" "00000000000000000000F03F"
            "01000000" "01000000" "01000000" "78");
  CStream stream;
  DS_TextToStream(stream, hex.c_str());
  SValue back = SValue_MakeUndefined();
  ASSERT_TRUE(ReadValue(back, stream, DS_LAYOUT_CURRENT));
  EXPECT_EQ(Hex(back), hex);
  SValue_Clear(back);
  SValue_Free(array);
  SValue_Free(text);
}

TEST(DsCore, MarkedAndUnsupportedWordsWriteTheWordAlone) {
  SValue marked = Real(3);
  // The mark is the top bit of the kind word, so the word prints as -2147483648 and matches no
  // plain kind.
  marked.kind = DS_MARK_MAP;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Hex(marked), "00000080");
  CStream stream;
  DS_TextToStream(stream, "0000008000000000000000000000F03F");
  SValue back = Real(7);
  // An unknown kind is not a failure: reading succeeds with undefined. Its payload size is
  // unknown, so the bytes after the word stay unread.
  EXPECT_TRUE(ReadValue(back, stream, DS_LAYOUT_CURRENT));
  EXPECT_EQ(back.kind, VALUE_UNDEFINED);
  EXPECT_EQ(stream.GetPosition(), 4);  // the word alone was consumed
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out,
            "Attempting to WriteValue for unsupported type -2147483648\n"
            "Attempting to ReadValue for unsupported type -2147483648\n");
}

TEST(DsCore, OlderLayouts) {
  // Early layout: an int32 word keeps its kind with a zero payload and reads nothing more.
  {
    CStream stream;
    DS_TextToStream(stream, "07000000" "00000000000000000000F03F");
    SValue v = SValue_MakeUndefined();
    ASSERT_TRUE(ReadValue(v, stream, DS_LAYOUT_EARLY));
    EXPECT_EQ(v.kind, VALUE_INT32);
    EXPECT_EQ(v.v32, 0);
    EXPECT_EQ(stream.GetPosition(), 4);
    // The next record starts right after the word, so this read finds kind 0 and the real 1.
    ASSERT_TRUE(ReadValue(v, stream, DS_LAYOUT_EARLY));
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.val, 1.0);
  }
  // Oldest layout: word, real and string always present.
  {
    CStream stream;
    DS_TextToStream(stream, "01000000" "0000000000000000" "02000000" "6869"
                            "00000000" "0000000000000040" "00000000");
    SValue v = SValue_MakeUndefined();
    // The kind word selects which field to keep, but both are consumed. Skipping the unused one
    // would leave the next record starting in the wrong place.
    ASSERT_TRUE(ReadValue(v, stream, DS_LAYOUT_OLDEST));
    ASSERT_EQ(v.kind, VALUE_STRING);
    EXPECT_STREQ(v.pRefString->m_pString, "hi");
    ASSERT_TRUE(ReadValue(v, stream, DS_LAYOUT_OLDEST));
    EXPECT_EQ(v.kind, VALUE_REAL);
    EXPECT_EQ(v.val, 2.0);
    SValue_Clear(v);
  }
}

TEST(DsCore, HostileCountsAreRefusedAndCutTextsReadZero) {
  // Counts are checked against the bytes that remain before anything is built from them. The
  // second text claims 0x10 = 16 characters with three present, and the fourth claims 0x7FFFFFFF
  // rows with none.
  const char* refused[] = {
      "01000000FFFFFFFF",          // negative string length
      "0100000010000000414141",    // length beyond the bytes left
      "02000000FFFFFFFF",          // negative row count
      "02000000FFFFFF7F",          // row count beyond the bytes left
      "020000000100000040000000",  // row length beyond the bytes left
  };
  for (const char* hex : refused) {
    CStream stream;
    DS_TextToStream(stream, hex);
    SValue v = Real(1);
    EXPECT_FALSE(ReadValue(v, stream, DS_LAYOUT_CURRENT)) << hex;
    // A refused read still leaves a defined value behind, replacing the 1 that was there.
    EXPECT_EQ(v.kind, VALUE_UNDEFINED) << hex;
  }
  // Deep nesting is refused rather than recursed into.
  std::string deep;
  // Each repeat is an array of one row with one value, and that value is the next array.
  for (int i = 0; i < 300; ++i) deep += "020000000100000001000000";
  // Closes the innermost array properly, so the depth of 300 is the one reason left to refuse.
  deep += "05000000";
  CStream stream;
  DS_TextToStream(stream, deep.c_str());
  SValue v = SValue_MakeUndefined();
  EXPECT_FALSE(ReadValue(v, stream, DS_LAYOUT_CURRENT));
  // A text cut inside a real reads real 0 for what is missing.
  CStream cut;
  DS_TextToStream(cut, "00000000");
  SValue r = Real(9);
  // Unlike an impossible count, a missing payload is accepted, and the old 9 must not show
  // through.
  EXPECT_TRUE(ReadValue(r, cut, DS_LAYOUT_CURRENT));
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.val, 0.0);
}

TEST(DsCore, ResultsAreMasked) {
  SValue stored = Real(4);
  stored.kind = DS_MARK_LIST;
  // Starts as a string so that the call also has to replace an earlier result.
  SValue result = Text("old");
  DS_SetResultValue(result, stored);
  // The mark is stripped from the kind and the number is kept, so scripts see a plain real and not
  // the internal list mark.
  EXPECT_EQ(result.kind, VALUE_REAL);
  EXPECT_EQ(result.val, 4.0);
}

}  }  // namespace
