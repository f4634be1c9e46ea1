// The exception state without an interpreter frame, finish catch/finally,
// and the text builder.
#include <cstring>

#include "objects/js_services.h"
#include "runtime_fixture.h"

namespace { namespace VANTOR_UNITY_ID {

using Exceptions = RuntimeTest;

TEST_F(Exceptions, ThrowWithoutAHandlerStaysInFlightUntilACatchFinishes) {
  SValue value = Str("oops"), result = Num(0);
  F_JS_Throw(result, nullptr, nullptr, 1, &value);
  SValue_Free(value);
  EXPECT_TRUE(VMErrorRaised);  // reported: no handler anywhere
  EXPECT_TRUE(JS_ExceptionState.inFlight);
  // No handler exists, so nothing waits to be delivered.
  EXPECT_FALSE(JS_ExceptionState.deliveryPending);
  // value was freed above, so the state must keep its own hold on the text.
  EXPECT_EQ(Text(JS_ExceptionState.thrown), "oops");
  F_JS_FinishCatch(result, nullptr, nullptr, 0, nullptr);
  EXPECT_FALSE(JS_ExceptionState.inFlight);
  // After the catch has finished, finish finally does nothing.
  VMErrorRaised = false;
  SValue finallyResult = Num(5);
  F_JS_FinishFinally(finallyResult, nullptr, nullptr, 0, nullptr);
  // The 5 is a marker: it survives only if the call writes no other result.
  EXPECT_EQ(finallyResult.val, 5);
  EXPECT_FALSE(VMErrorRaised);
  // A try hook without a running frame is ignored.
  SValue offsets[2] = {Int(0), Int(-1)};
  // Nothing is checked after these two calls; they only have to return.
  F_JS_TryHook(result, nullptr, nullptr, 2, offsets);
  F_JS_TryUnhook(result, nullptr, nullptr, 0, nullptr);
}

TEST_F(Exceptions, ThrowHelpersMakeErrorObjectsOfTheirType) {
  const struct {
    void (*thrower)(const char*);
    const char* text;
  } cases[] = {{JS_ThrowTypeError, "TypeError: a"}, {JS_ThrowReferenceError, "ReferenceError: a"},
               {JS_ThrowSyntaxError, "SyntaxError: a"}, {JS_ThrowRangeError, "RangeError: a"}};
  for (const auto& c : cases) {
    c.thrower("a");
    // pObj is followed below, so a thrown value of another kind must end the test here.
    ASSERT_TRUE(JS_IsObjectValue(JS_ExceptionState.thrown));
    EXPECT_EQ(Text(JS_ExceptionState.thrown), c.text);
    SValue stack;
    JS_GetOwnProperty(JS_ExceptionState.thrown.pObj, &stack, "callstack");
    EXPECT_EQ(SValue_Kind(stack), VALUE_STRING);
    JS_ResetExceptionState();
  }
}

TEST_F(Exceptions, TextBuilderGrowsAndAppendsValues) {
  STextBuilder builder;
  // Appending null allocates nothing: the text pointer is still null.
  TextBuilder_Append(builder, nullptr);
  EXPECT_EQ(builder.text, nullptr);
  std::string expected;
  // The 600 characters are added three at a time and the whole text is compared afterwards, so a
  // piece lost while growing would show.
  for (int i = 0; i < 200; ++i) {
    TextBuilder_Append(builder, "abc");
    expected += "abc";
  }
  TextBuilder_AppendValue(builder, Num(2.5));
  expected += "2.50";  // the engine's text form of a real
  EXPECT_EQ(std::string(builder.text), expected);
  EXPECT_EQ(builder.length, expected.size());
  // Strictly greater, since the terminator needs a byte beyond length; the std::string made above
  // relies on finding it.
  EXPECT_GT(builder.capacity, builder.length);
  TextBuilder_Free(builder);
}

}  }  // namespace
