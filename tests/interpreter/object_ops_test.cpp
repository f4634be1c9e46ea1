// The interpreter's object operations: those of a runtime that is off, and
// the object runtime's own once it has registered them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/test_values.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_error.h"

namespace { namespace VANTOR_UNITY_ID {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// What an operation returns when it has no result to give; 0 means success.
constexpr int kFailed = 1;

// An object value; the runtime that is off never looks inside.
SValue AnObject() { return OfKind(VALUE_OBJECT); }

// Gives "?" for a value that is no text or has no characters behind it, so a wrong result shows up
// as a failed comparison instead of a null read.
std::string Text(const SValue& v) {
  return SValue_Kind(v) == VALUE_STRING && v.pRefString && v.pRefString->m_pString ? v.pRefString->m_pString : "?";
}

// Asks the default table directly, because VM_ObjectOps holds the operations the engine registered
// at start-up.
TEST(ObjectOpsOff, ConvertPlainNumbersAndTextsOnly) {
  const SObjectRuntimeOps& off = VM_DefaultObjectRuntimeOps();
  // Numbers, ints and bools give the numbers of the row; undefined and
  // objects fail toNumber, toInt32 and toUint32 (their numbers unused).
  struct SCase {
    const char* what;
    SValue value;
    double number, int32, uint32;
    bool truth;
    // These two are return codes, 0 or kFailed, not converted values.
    int toString, toPrimitive;
  };
  // The integer columns wrap modulo 2^32: 4294967298 is 2^32 + 2 and gives 2 both ways, -1 becomes
  // 4294967295 unsigned, and 2^31 becomes -2147483648 signed. NaN gives 0 for both.
  const SCase cases[] = {
      {"real", Real(2.75), 2.75, 2, 2, true, kFailed, 0},
      {"negative int", Int32(-1), -1, -1, 4294967295.0, true, kFailed, 0},
      {"int64 past 2^32", Int64(4294967298), 4294967298.0, 2, 2, true, kFailed, 0},
      {"2^31", Real(2147483648.0), 2147483648.0, -2147483648.0, 2147483648.0, true, kFailed, 0},
      {"bool", Bool(1), 1, 1, 1, true, kFailed, 0},
      {"NaN", Real(kNaN), kNaN, 0, 0, false, kFailed, 0},
      {"zero", Real(0), 0, 0, 0, false, kFailed, 0},
      {"undefined", Undefined(), 0, 0, 0, false, kFailed, 0},
      {"object", AnObject(), 0, 0, 0, true, kFailed, kFailed},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    const bool plain = SValue_Kind(c.value) != VALUE_UNDEFINED && SValue_Kind(c.value) != VALUE_OBJECT;
    SValue out = Undefined();
    ASSERT_EQ(off.toNumber(out, c.value), plain ? 0 : kFailed);
    if (plain) {
      EXPECT_EQ(SValue_Kind(out), VALUE_REAL);
      // NaN compares unequal even to itself, so it needs its own check.
      if (std::isnan(c.number)) EXPECT_TRUE(std::isnan(out.val));
      else EXPECT_EQ(out.val, c.number);
      // Both integer results are read from val, where 4294967295 fits without wrapping.
      ASSERT_EQ(off.toInt32(out, c.value), 0);
      EXPECT_EQ(out.val, c.int32);
      ASSERT_EQ(off.toUint32(out, c.value), 0);
      EXPECT_EQ(out.val, c.uint32);
    } else {
      EXPECT_EQ(off.toInt32(out, c.value), kFailed);
      EXPECT_EQ(off.toUint32(out, c.value), kFailed);
    }
    EXPECT_EQ(off.toBoolean(c.value), c.truth);
    EXPECT_EQ(off.toString(out, c.value), c.toString);
    EXPECT_EQ(off.toPrimitive(out, c.value, 0), c.toPrimitive);
    EXPECT_EQ(off.toObject(out, c.value), kFailed);
  }
  // Texts behave the other way round from the numbers above: toString hands them back, while
  // toNumber fails without trying to parse them.
  SValue text = Str("ab"), empty = Str(""), out = Undefined();
  EXPECT_EQ(off.toNumber(out, text), kFailed);
  ASSERT_EQ(off.toString(out, text), 0);
  EXPECT_EQ(Text(out), "ab");
  SValue_Clear(out);
  EXPECT_TRUE(off.toBoolean(text));
  EXPECT_FALSE(off.toBoolean(empty));
  SValue_Clear(text);
  SValue_Clear(empty);
}

TEST(ObjectOpsOff, CompareNumbersAndLikeKinds) {
  const SObjectRuntimeOps& off = VM_DefaultObjectRuntimeOps();
  // Two values made separately with the same characters, for the row that expects texts to be
  // equal.
  SValue a = Str("a"), a2 = Str("a");
  // less and equal: the out value (1 or 0), kUndefinedOut, or kFails when
  // the operation answers kFailed.
  constexpr int kUndefinedOut = -1, kFails = 99;
  struct SCase {
    const char* what;
    SValue left, right;
    int less;
    int equal;
    bool strict;
  };
  // Real 2 and int 2 are strictly equal, since number kinds don't count as different, but true and
  // 1 are equal only loosely. Comparing with NaN succeeds and leaves undefined, whereas ordering
  // two texts fails outright. A text against a number fails both operations, yet strictEquals
  // still answers false.
  const SCase cases[] = {
      {"1 < 2", Real(1), Real(2), 1, 0, false},
      {"real 2, int 2", Real(2), Int32(2), 0, 1, true},
      {"true, 1", Bool(1), Real(1), 0, 1, false},
      {"NaN, 1", Real(kNaN), Real(1), kUndefinedOut, 0, false},
      {"texts", a, a2, kFails, 1, true},
      {"text, number", a, Real(1), kFails, kFails, false},
      {"undefined twice", Undefined(), Undefined(), kFails, 1, true},
  };
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.what);
    SValue out = Undefined();
    int r = off.relationalCompare(out, c.left, c.right, true);
    if (c.less == kFails) {
      EXPECT_EQ(r, kFailed);
    } else {
      ASSERT_EQ(r, 0);
      if (c.less == kUndefinedOut) EXPECT_EQ(SValue_Kind(out), VALUE_UNDEFINED);
      else EXPECT_EQ(out.val, c.less);
    }
    // Reset so that the result of the first comparison can't pass for that of the second.
    out = Undefined();
    r = off.abstractEquals(out, c.left, c.right);
    if (c.equal == kFails) {
      EXPECT_EQ(r, kFailed);
    } else {
      ASSERT_EQ(r, 0);
      EXPECT_EQ(out.val, c.equal);
    }
    // Returns its answer directly and has no failure code.
    EXPECT_EQ(off.strictEquals(c.left, c.right), c.strict);
  }
  SValue_Clear(a);
  SValue_Clear(a2);
}

TEST(ObjectOpsOff, MembersAreUndefinedAndNothingIsCallable) {
  const SObjectRuntimeOps& off = VM_DefaultObjectRuntimeOps();
  // The out value starts as unset, so finding undefined afterwards proves that the operation wrote
  // it. It is set back to unset before each further call that fills it.
  SValue object = AnObject(), out = OfKind(VALUE_UNSET);
  off.getMemberByKey(object, Real(0), out);
  EXPECT_EQ(SValue_Kind(out), VALUE_UNDEFINED);
  out = OfKind(VALUE_UNSET);
  off.getOwnByPrototypeOps(nullptr, &out, "name");
  // Unlike the other reads here, this one ends with the value unset rather than undefined.
  EXPECT_EQ(SValue_Kind(out), VALUE_UNSET);
  out = OfKind(VALUE_UNSET);
  off.callGetter(nullptr, &out, &object);
  EXPECT_EQ(SValue_Kind(out), VALUE_UNDEFINED);
  EXPECT_FALSE(off.deleteMember(object, nullptr, 0));
  EXPECT_FALSE(off.isCallable(object));
  EXPECT_EQ(off.findOwnCell(nullptr, 0), nullptr);
  EXPECT_EQ(off.arrayStore(nullptr), nullptr);
  // -1 stands for no id, even for a name such as "length".
  EXPECT_EQ(off.nameId(nullptr, "length", true), -1);
  out = OfKind(VALUE_UNSET);
  off.createArgumentsObject(out, nullptr, 0, nullptr, 0);
  EXPECT_EQ(SValue_Kind(out), VALUE_UNDEFINED);
  EXPECT_EQ(out.pObj, nullptr);
}

TEST(ObjectOpsOff, AThrowIsARuntimeError) {
  const SObjectRuntimeOps& off = VM_DefaultObjectRuntimeOps();
  // Lets the raised error be noted in VMErrorRaised while the test carries on.
  VMIgnoreErrors = true;
  for (void (*thrower)(const char*) : {off.throwTypeError, off.throwReferenceError}) {
    // Cleared on each round, or the second thrower would pass on the flag the first one left.
    VMErrorRaised = false;
    thrower("no object runtime");
    EXPECT_TRUE(VMErrorRaised);
  }
  // Both flags are global, so they go back to false for later tests.
  VMIgnoreErrors = false;
  VMErrorRaised = false;
}

// Every test program registers the engine's hooks at start-up: the runtime's
// operations are in force, and a field left null keeps the default.
TEST(ObjectOps, TheRuntimeRegistersItsOwn) {
  SValue out = Undefined();
  // The default toString fails for a number, so success here shows that the runtime's own
  // operation is in force.
  ASSERT_EQ(VM_ObjectOps.toString(out, Real(3)), 0);
  EXPECT_EQ(Text(out), "3");
  SValue_Clear(out);

  // Kept so the whole table can be put back at the end; later tests would otherwise run on the
  // defaults.
  const SObjectRuntimeOps registered = VM_ObjectOps;
  SObjectRuntimeOps some{};
  some.toString = registered.toString;
  VM_SetObjectRuntimeOps(some);
  EXPECT_EQ(VM_ObjectOps.toString, registered.toString);
  // The null fields fall back to the defaults, not to what was registered before: setting a table
  // replaces the old one and does not merge with it.
  EXPECT_EQ(VM_ObjectOps.toNumber, VM_DefaultObjectRuntimeOps().toNumber);
  EXPECT_EQ(VM_ObjectOps.clearRuntime, VM_DefaultObjectRuntimeOps().clearRuntime);
  VM_ObjectOps = registered;
}

}  }  // namespace
