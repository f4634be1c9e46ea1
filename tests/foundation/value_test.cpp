/*
 * Checks how SValue, a value tagged with its kind, is copied, stored, released, indexed, turned
 * into text and saved. Strings share a counted record. Arrays share one too, but it also names an
 * owner, and whether a write copies the record first depends on which value does the writing.
 * Failed accesses show up in the global ArrayRangeError, or as runtime errors that end the process
 * unless VMIgnoreErrors is set. The last part gives an object a native toString to check the text
 * of objects.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/value.h"
#include "foundation/value_helpers.h"
#include "interpreter/vm_error.h"
#include "library/buffer.h"
#include "object_test_support.h"
#include "test_values.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

// Packs row and column into the single index that the array calls take. The calls split it again
// by the same stride, as the range error cases show.
int32_t Index(int32_t row, int32_t column) { return row * ARRAY_INDEX_STRIDE + column; }

TEST(ValueTest, StringCopiesShareOneRecordReleasedAtTheLast) {
  SValue a = Str("shared");
  SValue b = Undefined(), c = Undefined();
  SValue_Copy(b, a);
  SValue_Copy(c, b);
  SRefString* record = a.pRefString;
  EXPECT_EQ(b.pRefString, record);
  // a, b and c hold one count each, so clearing two of them must leave the text alive for the
  // third.
  EXPECT_EQ(record->m_refCount, 3);
  EXPECT_EQ(record->m_Size, 6);
  SValue_Clear(a);
  SValue_Clear(b);
  EXPECT_STREQ(c.pRefString->m_pString, "shared");
  SValue_Clear(c);  // a second release of the record would fail under the sanitizer
  EXPECT_EQ(SValue_Kind(c), VALUE_UNDEFINED);
}

TEST(ValueTest, StringConstructors) {
  // A null text still makes a string value with a record; the text pointer in it is null and the
  // size 0.
  SValue v = Str(nullptr);
  EXPECT_EQ(SValue_Kind(v), VALUE_STRING);
  EXPECT_EQ(v.pRefString->m_pString, nullptr);
  EXPECT_EQ(v.pRefString->m_Size, 0);
  // The value's own text may be set again.
  SValue_SetString(v, "abc");
  // The source text belongs to the record being replaced, so it has to be copied before that
  // record is released.
  SValue_SetString(v, v.pRefString->m_pString);
  EXPECT_STREQ(v.pRefString->m_pString, "abc");
  SValue copy = Real(1);
  SValue_SetStringRecordCopy(copy, v.pRefString);
  SValue_Clear(v);
  EXPECT_STREQ(copy.pRefString->m_pString, "abc");
  EXPECT_EQ(copy.pRefString->m_Size, 3);
  SValue_Clear(copy);
}

TEST(ValueTest, TextHelpers) {
  // The limit caps the length: 4 of 6 characters are counted, while an earlier terminator ends the
  // count at 2.
  EXPECT_EQ(VM_StrNLen("abcdef", 4), 4);
  EXPECT_EQ(VM_StrNLen("ab", 4), 2);
  EXPECT_EQ(VM_StrDup(nullptr), nullptr);
  char* copy = VM_StrDup("text");
  EXPECT_STREQ(copy, "text");
  VM_Free(copy);
}

// Holds values that start undefined and are cleared after each test, so the tests leave no array
// records behind.
struct ArrayTest : ::testing::Test {
  SValue a = Undefined(), b = Undefined(), result = Undefined();
  void TearDown() override {
    SValue_Clear(a);
    SValue_Clear(b);
    SValue_Clear(result);
  }
  // Reads an element by way of result, so the previous content of result is lost, and the number
  // returned has meaning for real elements. v is a reference to the caller's own value because a
  // read can make that value the owner of an ownerless record, which then stores its address.
  double At(SValue& v, int32_t row, int32_t column) {
    EXPECT_TRUE(SValue_GetElement(result, v, Index(row, column)));
    return result.val;
  }
};

TEST_F(ArrayTest, WriteThroughACopyCopiesFirst) {
  SValue_Assign(a, Real(1), Index(0, 0));
  // ARRAY_NO_INDEX replaces the whole value: b now shares the record, while a stays its owner.
  SValue_Assign(b, a, ARRAY_NO_INDEX);
  ASSERT_EQ(a.pRefArray, b.pRefArray);
  // b is not the owner, so it gets a record of its own before the write, and a keeps its 1.
  SValue_Assign(b, Real(9), Index(0, 0));
  EXPECT_NE(a.pRefArray, b.pRefArray);
  EXPECT_EQ(At(a, 0, 0), 1);
  EXPECT_EQ(At(b, 0, 0), 9);
  // Splitting off also gave up b's count on the shared record.
  EXPECT_EQ(a.pRefArray->refcount, 1);
}

TEST_F(ArrayTest, WriteThroughTheOwnerIsSeenByEveryHolder) {
  SValue_Assign(a, Real(1), Index(0, 0));
  SValue_Assign(b, a, ARRAY_NO_INDEX);
  // a owns the record, so the write happens in place and b, which shares it, reads 9 as well.
  SValue_Assign(a, Real(9), Index(0, 0));
  EXPECT_EQ(a.pRefArray, b.pRefArray);
  EXPECT_EQ(At(b, 0, 0), 9);
}

TEST_F(ArrayTest, ReleasingTheOwnerLetsTheNextReaderAdopt) {
  SValue_Assign(a, Real(1), Index(0, 0));
  SValue_Assign(b, a, ARRAY_NO_INDEX);
  SRefArray* record = a.pRefArray;
  SValue_Clear(a);
  EXPECT_EQ(record->owner, nullptr);
  // This read matters for its side effect: it makes b the owner, so the write below stays in the
  // same record instead of copying it.
  At(b, 0, 0);
  EXPECT_EQ(record->owner, &b);
  SValue_Assign(b, Real(5), Index(0, 0));
  EXPECT_EQ(b.pRefArray, record);
}

TEST_F(ArrayTest, WritingFarOutGrowsRowsAndColumnsWithZeros) {
  // Row 2 forces rows 0 to 2 into being, but only row 2 gets elements: columns 0 to 4 as real 0,
  // and the 7 in column 5.
  SValue_Assign(a, Real(7), Index(2, 5));
  const SRefArray* record = a.pRefArray;
  ASSERT_EQ(record->rowCount, 3);
  EXPECT_EQ(record->rows[0].length, 0);
  EXPECT_EQ(record->rows[1].length, 0);
  ASSERT_EQ(record->rows[2].length, 6);
  for (int c = 0; c < 5; ++c) {
    EXPECT_EQ(SValue_Kind(record->rows[2].items[c]), VALUE_REAL);
    EXPECT_EQ(record->rows[2].items[c].val, 0.0);
  }
  EXPECT_EQ(record->rows[2].items[5].val, 7);
}

TEST_F(ArrayTest, OutOfRangeReadsFillTheRangeError) {
  struct Case {
    int32_t index;
    int32_t row, column, rowCount, rowLength;
  };
  SValue_Assign(a, Real(1), Index(0, 2));
  // The last two fields are the number of rows and the length of the addressed row, or -1 when
  // there is no such row. Negative indexes split with rounding toward zero: -1 is row 0, column
  // -1, and -32001 is row -1, column -1.
  const Case cases[] = {
      {-1, 0, -1, 1, 3},
      {Index(0, 3), 0, 3, 1, 3},
      {Index(4, 0), 4, 0, 1, -1},
      {-32001, -1, -1, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ArrayRangeError = {};
    // Starting from a string shows that a failed read replaces the old value by real 0 instead of
    // leaving it.
    SValue_SetString(result, "was here");
    EXPECT_FALSE(SValue_GetElement(result, a, c.index));
    EXPECT_EQ(SValue_Kind(result), VALUE_REAL);
    EXPECT_EQ(result.val, 0.0);
    EXPECT_EQ(ArrayRangeError.raised, 1);
    EXPECT_EQ(ArrayRangeError.row, c.row);
    EXPECT_EQ(ArrayRangeError.column, c.column);
    EXPECT_EQ(ArrayRangeError.rowCount, c.rowCount);
    EXPECT_EQ(ArrayRangeError.rowLength, c.rowLength);
  }
}

TEST_F(ArrayTest, NegativeWritesStoreNothing) {
  SValue_Assign(a, Real(1), Index(0, 0));
  ArrayRangeError = {};
  // Splits into row 0, column -5. The row exists, yet the write is refused and its single element
  // stays.
  SValue_Assign(a, Real(2), -5);
  EXPECT_EQ(ArrayRangeError.raised, 1);
  EXPECT_EQ(ArrayRangeError.column, -5);
  EXPECT_EQ(a.pRefArray->rows[0].length, 1);
  EXPECT_EQ(SValue_ElementRef(a, -5), nullptr);
}

// The source may live in the row that the write grows (and so moves).
TEST_F(ArrayTest, ElementCopiedIntoItsOwnGrowingRow) {
  SValue text = Str("first");
  SValue_Assign(a, text, Index(0, 0));
  SValue_Clear(text);
  // Column 40 needs 41 cells, so the reference passed in can go stale halfway through; the element
  // must be secured before the old storage is given up.
  SValue_SetElement(a, *SValue_ElementPtr(a, 0), Index(0, 40));
  EXPECT_STREQ(SValue_ElementPtr(a, Index(0, 40))->pRefString->m_pString, "first");
  // text was cleared, so the two counts are those of the cells at columns 0 and 40.
  EXPECT_EQ(SValue_ElementPtr(a, 0)->pRefString->m_refCount, 2);
  // And a value stored over itself.
  text = Str("self");
  SValue_Assign(b, text, ARRAY_NO_INDEX);
  SValue_Clear(text);
  // b holds the last count of its string, so releasing the target before taking the source would
  // destroy the text being stored.
  SValue_Assign(b, b, ARRAY_NO_INDEX);
  EXPECT_STREQ(b.pRefString->m_pString, "self");
}

TEST_F(ArrayTest, ElementRefMakesTheValueAnArrayOfItsOwn) {
  a = Real(3);
  // Asking for a cell replaces the number 3 by a new array, grown far enough to hold row 1, column
  // 1.
  SValue* cell = SValue_ElementRef(a, Index(1, 1));
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(SValue_Kind(a), VALUE_ARRAY);
  EXPECT_EQ(a.pRefArray->owner, &a);
  EXPECT_EQ(SValue_ElementPtr(a, Index(1, 1)), cell);
  // Unlike SValue_ElementRef, this lookup does not grow the row: past its two cells it gives null.
  EXPECT_EQ(SValue_ElementPtr(a, Index(1, 2)), nullptr);
  SValue_Assign(b, a, ARRAY_NO_INDEX);
  // Handing out a writable cell counts as a write, so b splits off from the record that a owns.
  EXPECT_NE(SValue_ElementRef(b, 0), nullptr);
  EXPECT_NE(a.pRefArray, b.pRefArray);
}

TEST(ValueDeathTest, MisusedValuesAreRuntimeErrors) {
  SValue unset = OfKind(VALUE_UNSET);
  SValue number = Real(1), result = Undefined();
  // Each EXPECT_EXIT statement runs in a child process, which must print the message and exit with
  // code 1; the values here stay as they are.
  EXPECT_EXIT(SValue_ElementPtr(unset, 0), testing::ExitedWithCode(1), "ARRAY argument is unset");
  EXPECT_EXIT(SValue_GetElement(result, number, 3), testing::ExitedWithCode(1),
              "trying to index a variable which is not an array");
  EXPECT_EXIT(TextOf(unset), testing::ExitedWithCode(1), "STRING argument is unset");
}

TEST(ValueTest, IgnoredErrorsGoOn) {
  // Both flags are global, so they are set back at the end for the tests that follow. With errors
  // ignored, indexing a number yields the number itself, and VMErrorRaised tells that something
  // went wrong.
  VMIgnoreErrors = true;
  VMErrorRaised = false;
  SValue number = Real(4), result = Undefined();
  EXPECT_TRUE(SValue_GetElement(result, number, 3));
  EXPECT_EQ(result.val, 4);
  EXPECT_TRUE(VMErrorRaised);
  VMIgnoreErrors = false;
  VMErrorRaised = false;
}

// Counts deletions through a pointer to the test's counter, which is still there after the object
// is gone.
struct Owned : SValueOwned {
  explicit Owned(int* deletions) : deletions(deletions) {}
  ~Owned() override { ++*deletions; }
  int* deletions;
};

TEST(ValueTest, CopiesOfOwningPointersDoNotOwn) {
  int deletions = 0;
  SValue owner = OfKind(VALUE_PTR, reinterpret_cast<int64_t>(new Owned(&deletions)));
  // The second flag bit shows that a copy loses the owning flag alone and keeps the rest.
  owner.flags = VALUE_FLAG_OWNS_POINTER | 0x01;
  SValue copy = Undefined();
  SValue_Copy(copy, owner);
  EXPECT_EQ(copy.ptr, owner.ptr);
  EXPECT_EQ(copy.flags, 0x01u);
  // If the copy deleted the object, clearing the owner would delete it a second time.
  SValue_Clear(copy);
  EXPECT_EQ(deletions, 0);
  SValue_Clear(owner);
  EXPECT_EQ(deletions, 1);
}

TEST(ValueTest, CopyRuleByKind) {
  SValue dest = Undefined();
  SValue source = OfKind(VALUE_INT32, -1);  // upper half not part of an int32
  SValue_Copy(dest, source);
  EXPECT_EQ(dest.v64, int64_t(0xFFFFFFFF));
  source = OfKind(VALUE_VEC3 | 0x01000000, 1234);
  // The full kind word survives the copy, with the bits above the kind, but the payload does not:
  // 1234 becomes 0.
  SValue_Copy(dest, source);
  EXPECT_EQ(dest.kind, VALUE_VEC3 | 0x01000000u);
  EXPECT_EQ(dest.v64, 0);
}

TEST(ValueTest, KindNames) {
  // Names go by the kind without its upper bits, so 0x05000001 is still a string.
  const std::pair<uint32_t, const char*> cases[] = {
      {VALUE_REAL, "number"}, {VALUE_STRING, "string"}, {VALUE_ARRAY, "array"},  {VALUE_PTR, "ptr"},
      {VALUE_VEC3, "vec3"},   {VALUE_UNDEFINED, "undefined"}, {VALUE_OBJECT, "object"}, {VALUE_INT32, "int32"},
      {VALUE_VEC4, "vec4"},   {VALUE_VEC44, "vec44"},   {VALUE_INT64, "int64"}, {VALUE_ACCESSOR, "accessor"},
      {VALUE_NULL, "null"},   {VALUE_BOOL, "bool"},     {VALUE_ITERATOR, "iterator"}, {VALUE_UNSET, "unknown"},
      {15, "unknown"},        {0x05000001, "string"},
  };
  for (const auto& [kind, name] : cases) EXPECT_STREQ(SValue_KindName(OfKind(kind)), name) << kind;
}

TEST(ValueTest, TextForms) {
  // Whole numbers print without decimals and others with two. 1e19 is whole but beyond the int64
  // range, so it takes the form with decimals. An object value without an object reads null, while
  // the kind VALUE_NULL gives no text.
  const std::pair<SValue, const char*> cases[] = {
      {Real(3.0), "3"},
      {Real(2.5), "2.50"},
      {Real(0.1), "0.10"},
      {Real(-4.0), "-4"},
      {Real(1e19), "10000000000000000000.00"},
      {Int32(7), "7"},
      {Int64(-9000000000), "-9000000000"},
      {Bool(1), "1"},
      {Bool(0), "0"},
      {Undefined(), "undefined"},
      {OfKind(VALUE_OBJECT), "null"},
      {OfKind(VALUE_VEC3), ""},
      {OfKind(VALUE_NULL), ""},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(TextOf(value), text);
  // How a NaN is printed, such as its sign, varies between C libraries, so only the letters are
  // looked for.
  EXPECT_EQ(TextOf(Real(std::numeric_limits<double>::quiet_NaN())).find("nan") != std::string::npos, true);
  // 301 digits, the point and two decimals make 304.
  EXPECT_EQ(TextOf(Real(1e300)).size(), 304u);
}

TEST_F(ArrayTest, ArrayTextForms) {
  SValue_Assign(a, Real(1), Index(0, 0));
  SValue_Assign(a, Real(2.5), Index(0, 1));
  // Each row is followed by a comma and a space, the last one too, hence the two spaces before the
  // closing brace.
  EXPECT_EQ(TextOf(a), "{ { 1,2.50 },  }");
  SValue_Assign(b, Real(1), Index(0, 0));
  SValue_Assign(b, Real(2), Index(0, 1));
  SValue_Assign(b, Real(3), Index(1, 0));
  EXPECT_EQ(TextOf(b), "{ { 1,2 }, { 3 },  }");
  // An array met again inside its own walk is not entered twice.
  SValue_Assign(a, a, Index(0, 1));
  EXPECT_EQ(TextOf(a), "{ { 1,{  } },  }");
  // An array that holds itself keeps its own count above zero, so clearing a would never free it.
  SValue_Assign(a, Real(0), Index(0, 1));  // breaks the cycle
  SValue none = OfKind(VALUE_ARRAY);
  EXPECT_EQ(TextOf(none), "{  }");
}

// m_Position stands after the last byte written, so this must be called before the buffer is moved
// back for reading.
std::vector<uint8_t> Bytes(const IBuffer& buffer) {
  return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_Position);
}

TEST_F(ArrayTest, SerialisedArrayLayout) {
  SValue_Assign(a, Real(1), Index(0, 0));
  SValue_Assign(a, Int32(-2), Index(0, 1));
  SValue_ElementRef(a, Index(1, 0));
  a.pRefArray->rows[1].length = a.pRefArray->rows[1].capacity = 0;  // a second row without elements
  Code_FreeMemory(a.pRefArray->rows[1].items);
  // Without this, releasing the array would free the same storage again.
  a.pRefArray->rows[1].items = nullptr;
  CBuffer buffer(1, BUFFER_GROW, 1);
  SValue_Serialise(a, &buffer);
  // Words are little-endian. Each element is its kind followed by its payload, 8 bytes for a real
  // and 4 for an int32; a row without elements is just its length.
  const std::vector<uint8_t> expected = {
      2, 0, 0, 0,  2, 0, 0, 0,  2, 0, 0, 0,                 // kind, rows, row 0 length
      0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0xF0, 0x3F,          // real 1.0
      7, 0, 0, 0,  0xFE, 0xFF, 0xFF, 0xFF,                  // int32 -2
      0, 0, 0, 0,                                          // row 1 length
  };
  EXPECT_EQ(Bytes(buffer), expected);
}

TEST(ValueTest, SerialisedRoundTrips) {
  SValue inner = Str("inner"), nested = Undefined(), outer = Undefined();
  // Leaves row 0 empty and puts the string at the end of row 1, so the round trip covers uneven
  // rows as well as an array inside an array.
  SValue_Assign(nested, inner, Index(1, 2));
  SValue_Assign(outer, nested, Index(0, 0));
  SValue_Assign(outer, Int64(int64_t(1) << 40), Index(0, 1));
  SValue text = Str("text");
  const SValue originals[] = {Real(-2.5), Bool(1), Int32(-7), Int64(-123456789012), OfKind(VALUE_PTR, 0x1234),
                              Undefined(), OfKind(VALUE_OBJECT), text, outer};
  CBuffer buffer(8, BUFFER_GROW, 1);
  // All values go back to back into one buffer, so reading a byte too many or too few from one
  // spoils those after it.
  for (const SValue& v : originals) SValue_Serialise(v, &buffer);
  buffer.Seek(BUFFER_SEEK_START, 0);
  for (const SValue& v : originals) {
    SValue back = Undefined();
    SValue_Deserialise(back, &buffer);
    EXPECT_EQ(back.kind, v.kind);
    EXPECT_EQ(TextOf(back), TextOf(v));
    // Strings and arrays come back with records of their own. Their payload is a pointer that
    // differs, so the text comparison has to do for them.
    if (SValue_Kind(v) != VALUE_STRING && SValue_Kind(v) != VALUE_ARRAY) {
      EXPECT_EQ(back.v64, v.v64);
    }
    SValue_Clear(back);
  }
  for (SValue* v : {&inner, &nested, &outer, &text}) SValue_Clear(*v);
}

TEST(ValueTest, StringWithoutTextIsSavedAsTheNullMark) {
  SValue none = Str(nullptr);
  CBuffer buffer(8, BUFFER_GROW, 1);
  SValue_Serialise(none, &buffer);
  // The four-byte kind is followed by the mark, 4 and 0, in the place of the text.
  const std::vector<uint8_t> expected = {1, 0, 0, 0, 4, 0};
  EXPECT_EQ(Bytes(buffer), expected);
  SValue_Clear(none);
}

// Counts that the rest of the data cannot hold are corrupt: nothing is made of them.
TEST(ValueTest, CorruptSavedArraysReadAsEmpty) {
  CBuffer buffer(16, BUFFER_GROW, 1);
  SValue scratch = Int32(VALUE_ARRAY);
  buffer.Write(BUFFER_S32, scratch);
  // Claims 2147483647 rows with no bytes after the count; the result is still an array, but one
  // with no rows.
  scratch = Int32(0x7FFFFFFF);
  buffer.Write(BUFFER_S32, scratch);
  buffer.Seek(BUFFER_SEEK_START, 0);
  SValue back = Undefined();
  SValue_Deserialise(back, &buffer);
  ASSERT_EQ(SValue_Kind(back), VALUE_ARRAY);
  EXPECT_EQ(back.pRefArray->rowCount, 0);
  SValue_Clear(back);
}

}  // namespace

namespace {

// Must be set before an object with ToStringHook is turned into text, since the hook hands out
// this pointer.
CFunctionObject* g_toString = nullptr;

void ToStringHandler(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  SValue_SetString(result, "obj!");
}

// Answers a lookup of toString with a method value and leaves out untouched for other names. It
// overwrites the fields without releasing anything, so out must not hold a string or array on
// entry.
void ToStringHook(CObjectBase*, SValue* out, const char* name) {
  if (std::strcmp(name, "toString") != 0) return;
  out->v64 = 0;
  out->flags = 0;
  out->kind = VALUE_OBJECT;
  out->pObj = g_toString;
}

using ObjectTextTest = ObjectTest;

TEST_F(ObjectTextTest, ObjectsWriteTheirToStringText) {
  g_toString = new CFunctionObject(0, VALUE_UNSET);
  g_toString->m_native = ToStringHandler;
  CObjectBase* object = CObjectBase::Alloc(0, VALUE_UNSET, false);
  // The object stores the address of this table, so the table is static and stays valid for as
  // long as the object may use it.
  static const SObjectOperations toStringOperations = {ToStringHook, nullptr, nullptr};
  object->m_pOperations = &toStringOperations;
  SValue value = OfKind(VALUE_OBJECT, reinterpret_cast<int64_t>(object));
  SValue method = OfKind(VALUE_OBJECT, reinterpret_cast<int64_t>(g_toString));
  // Both values are of kind VALUE_OBJECT; the name depends on the object, and a function object
  // reads as a method.
  EXPECT_STREQ(SValue_KindName(method), "method");
  EXPECT_STREQ(SValue_KindName(value), "object");
  EXPECT_EQ(TextOf(value), "obj!");
  SValue array = Undefined();
  SValue_Assign(array, value, 0);
  SValue_Assign(array, value, 1);
  SValue_Assign(array, Real(5), 2);
  SValue_Assign(array, value, 3);
  // Met again right after itself the object is skipped; after another element it is written again.
  EXPECT_EQ(TextOf(array), "{ { obj!,,5,obj! },  }");
  SValue_Clear(array);
  // An object without a callable toString writes nothing.
  object->m_pOperations = nullptr;
  EXPECT_EQ(TextOf(value), "");
}

}  // namespace

}  }  // namespace
