/*
 * Checks the built-in array functions by calling their handlers directly, without running a code
 * unit. An SArray plays the caller's variable: Share makes the argument for a call as a second
 * reference to the same record, and At and Length then read the variable itself to see what the
 * call wrote. Elements of later rows are named by one packed index, row * 32000 + column, so 32002
 * is row 1, column 2. Misuse is seen through the global VMErrorRaised.
 */
#include "library/array_functions.h"
#include "interpreter/math_epsilon.h"
#include "library_call.h"

namespace { namespace VANTOR_UNITY_ID {

using namespace libtest;

// An array variable of the test; arguments share its record as the
// interpreter's arguments share the caller's.
struct SArray {
  SValue value{};
  explicit SArray(std::vector<double> row0) {
    SCall create(F_Array_Create, {Real(0)});
    SValue_Copy(value, create.result);
    // The record names its owner by address, so an SArray has to stay where it was built: a copied
    // or moved one would leave owner pointing at the old value.
    value.pRefArray->owner = &value;
    for (size_t i = 0; i < row0.size(); ++i) SValue_SetElement(value, Real(row0[i]), int32_t(i));
  }
  ~SArray() { SValue_Clear(value); }
  SValue Share() const {
    SValue v{};
    SValue_Copy(v, value);
    return v;
  }
  // Takes a packed index. A missing element reads as -999, which keeps it apart from a gap that
  // was filled with 0.
  double At(int32_t packed) {
    SValue* e = SValue_ElementPtr(value, packed);
    return e ? e->val : -999;
  }
  // Answers -1 for a row past the last one, so it differs from an existing row of length 0; row
  // must not be negative.
  int32_t Length(int32_t row = 0) const {
    return row < value.pRefArray->rowCount ? value.pRefArray->rows[row].length : -1;
  }
};

using ArrayTest = LibraryTest;

TEST_F(ArrayTest, CreateLengthsAndHeights) {
  SCall three(F_Array_Create, {Real(3)});
  ASSERT_EQ(three.Kind(), uint32_t(VALUE_ARRAY));
  SValue shared{};
  SValue_Copy(shared, three.result);
  EXPECT_EQ(CallReal(F_Array_Length_1D, {shared}), 3.0);
  SCall filled(F_Array_Create, {Real(2), Text("x")});
  SValue* last = SValue_ElementPtr(filled.result, 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(TextOf(*last), "x");
  SCall empty(F_Array_Create, {Real(0)});
  EXPECT_EQ(empty.Kind(), uint32_t(VALUE_ARRAY));
  SArray a({1, 2});
  // Packed index 64004 is row 2, column 4, so the height becomes 3 and row 2 gets length 5. The
  // rows outside, 3 and -1, answer length 0.
  SValue_SetElement(a.value, Real(9), 2 * 32000 + 4);
  EXPECT_EQ(CallReal(F_Array_Height_2D, {a.Share()}), 3.0);
  EXPECT_EQ(CallReal(F_Array_Height_2D, {a.Share(), Real(0)}), 0.0);
  EXPECT_EQ(CallReal(F_Array_Length_2D, {a.Share(), Real(2)}), 5.0);
  EXPECT_EQ(CallReal(F_Array_Length_2D, {a.Share(), Real(3)}), 0.0);
  EXPECT_EQ(CallReal(F_Array_Length_2D, {a.Share(), Real(-1)}), 0.0);
  EXPECT_EQ(CallReal(F_Array_Length_1D, {Real(5)}), 0.0);
}

TEST_F(ArrayTest, SetWritesTheCallersArrayAndGetReadsIt) {
  SArray a({1, 2, 3});
  { SCall set(F_Array_Set, {a.Share(), Real(5), Real(7)}); }
  EXPECT_EQ(a.Length(), 6);
  EXPECT_EQ(a.At(5), 7.0);
  EXPECT_EQ(a.At(4), 0.0);
  EXPECT_EQ(CallReal(F_Array_Get, {a.Share(), Real(5)}), 7.0);
  {
    // The Pre form answers the value just written, the Post form the one it replaced: 11 goes in
    // here, then the Post call answers 11 and leaves 12.
    SCall pre(F_Array_Set_Pre, {a.Share(), Real(0), Real(11)});
    EXPECT_EQ(pre.Number(), 11.0);
  }
  {
    SCall post(F_Array_Set_Post, {a.Share(), Real(0), Real(12)});
    EXPECT_EQ(post.Number(), 11.0);
    EXPECT_EQ(a.At(0), 12.0);
  }
  { SCall set(F_Array_Set_2D, {a.Share(), Real(1), Real(2), Real(8)}); }
  EXPECT_EQ(a.At(32002), 8.0);
  EXPECT_EQ(CallReal(F_Array_Get_2D, {a.Share(), Real(1), Real(2)}), 8.0);
  // Row 7 does not exist, yet this read answers 0 without an error, unlike F_Array_Get past the
  // end of a row.
  EXPECT_EQ(CallReal(F_Array_Get_2D, {a.Share(), Real(7), Real(2)}), 0.0);
  {
    SCall post(F_Array_Set_2D_Post, {a.Share(), Real(1), Real(2), Real(9)});
    EXPECT_EQ(post.Number(), 8.0);
  }
  {
    SCall pre(F_Array_Set_2D_Pre, {a.Share(), Real(1), Real(0), Text("t")});
    EXPECT_EQ(pre.String(), "t");
  }
  SCall notArray(F_Array_Get, {Real(1), Real(0)});
  EXPECT_EQ(notArray.Kind(), uint32_t(VALUE_UNDEFINED));
  EXPECT_FALSE(VMErrorRaised);
}

TEST_F(ArrayTest, MisuseIsAFatalError) {
  SArray a({1});
  struct SCase {
    const char* name;
    TBuiltinHandler handler;
    std::vector<SValue> (*args)(SArray&);
  };
  const SCase cases[] = {
      {"array_get out of range", F_Array_Get, [](SArray& a) { return std::vector<SValue>{a.Share(), Real(3)}; }},
      {"array_set of a number", F_Array_Set, [](SArray&) { return std::vector<SValue>{Real(0), Real(0), Real(0)}; }},
      {"array_set with 2", F_Array_Set, [](SArray& a) { return std::vector<SValue>{a.Share(), Real(0)}; }},
      {"array_set_2D with 3", F_Array_Set_2D, [](SArray& a) { return std::vector<SValue>{a.Share(), Real(0), Real(0)}; }},
      {"array_equals with 1", F_Array_Equals, [](SArray& a) { return std::vector<SValue>{a.Share()}; }},
      {"array_equals of a number", F_Array_Equals, [](SArray& a) { return std::vector<SValue>{a.Share(), Real(1)}; }},
      {"array_copy with 4", F_Array_Copy,
       [](SArray& a) { return std::vector<SValue>{a.Share(), Real(0), a.Share(), Real(0)}; }},
      {"array_copy from a number", F_Array_Copy,
       [](SArray& a) { return std::vector<SValue>{a.Share(), Real(0), Real(0), Real(0), Real(1)}; }},
  };
  for (const SCase& c : cases) {
    // Cleared for each case, or one error would let all later cases pass.
    VMErrorRaised = false;
    { SCall call(c.handler, c.args(a)); }
    EXPECT_TRUE(VMErrorRaised) << c.name;
  }
  EXPECT_EQ(a.Length(), 1);
}

TEST_F(ArrayTest, CopyRunsFromTheEnd) {
  SArray a({1, 2, 3, 4, 5});
  { SCall copy(F_Array_Copy, {a.Share(), Real(2), a.Share(), Real(0), Real(3)}); }
  std::vector<double> got;
  for (int i = 0; i < a.Length(); ++i) got.push_back(a.At(i));
  // A copy from the front would read index 2 after overwriting it and end in 1, 2, 1, 2, 1.
  EXPECT_EQ(got, (std::vector<double>{1, 2, 1, 2, 3}));
  SArray b({9});
  // Missing source elements leave the destination; copies past its end grow it.
  { SCall copy(F_Array_Copy, {b.Share(), Real(3), a.Share(), Real(3), Real(4)}); }
  // Four elements are asked for, but a has only indices 3 and 4 left, so b ends at index 4 and not
  // at 6.
  EXPECT_EQ(b.Length(), 5);
  EXPECT_EQ(b.At(3), 2.0);
  EXPECT_EQ(b.At(4), 3.0);
  { SCall none(F_Array_Copy, {b.Share(), Real(0), a.Share(), Real(0), Real(0)}); }
  EXPECT_EQ(b.At(0), 9.0);
}

TEST_F(ArrayTest, EqualsWithinTheTolerance) {
  SArray a({1, 2, 3}), b({1, 2, 3.000001}), c({1, 2, 3.1}), d({1, 2});
  SArray e({}), f({});
  auto equals = [](SArray& x, SArray& y) {
    SCall call(F_Array_Equals, {x.Share(), y.Share()});
    EXPECT_EQ(call.Kind(), uint32_t(VALUE_BOOL));
    return call.Number() == 1.0;
  };
  EXPECT_TRUE(equals(a, b));
  EXPECT_FALSE(equals(a, c));
  EXPECT_FALSE(equals(a, d));
  EXPECT_TRUE(equals(e, f));
  // The tolerance is global and has to be put back for later tests; EXPECT does not leave the
  // test, so the restore is reached.
  double saved = Math_Epsilon;
  Math_Epsilon = 1e-9;
  EXPECT_FALSE(equals(a, b));
  Math_Epsilon = saved;
}

}  }  // namespace
