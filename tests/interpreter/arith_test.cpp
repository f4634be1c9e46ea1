// Arithmetic, bitwise, negate/not, comparison and conversion instructions:
// each operator over the operand kinds, with results and error reports.
#include <cstring>

#include "foundation/object.h"
#include "interpreter/math_epsilon.h"
#include "world/instance.h"
#include "vm_eval.h"

namespace { namespace VANTOR_UNITY_ID {

// Holds one variable of each kind for the operators to work on. The first value pushed is the left
// operand, and the suffixes name the top of the stack first: push.i 10, push.d 3, sub.d.i gives 10
// - 3 = 7.
class ArithTest : public VMEvalTest {
 protected:
  void SetUp() override {
    VMEvalTest::SetUp();
    // Math_Epsilon is a global that one test sets to 0, so it is set both here and in TearDown to
    // keep tests independent of their order.
    Math_Epsilon = 0.00001;
    // The palette of variable operands on self (and one global).
    Set(InstanceVar(self_, "px"), VALUE_REAL, [](SValue& v) { v.val = 2.5; });
    Set(InstanceVar(self_, "hp"), VALUE_INT32, [](SValue& v) { v.v32 = -8; });
    // Too large for 32 bits, so any narrowing shows: its low 32 bits are 5000000000 - 4294967296 =
    // 705032704.
    Set(InstanceVar(self_, "l"), VALUE_INT64, [](SValue& v) { v.v64 = 5000000000LL; });
    // A bool keeps its value in the double field, as a real does, and not in v32 or v64.
    Set(InstanceVar(self_, "b"), VALUE_BOOL, [](SValue& v) { v.val = 1.0; });
    Set(InstanceVar(self_, "py"), VALUE_UNDEFINED, [](SValue& v) { v.v64 = 0; });
    SValue_SetString(*InstanceVar(self_, "s"), "ab");
    SValue* arr = InstanceVar(self_, "arr");
    SValue_Clear(*arr);
    // Asking for element 0 turns the cleared value into an array; without it arr would not set off
    // the illegal array use errors.
    SValue_ElementRef(*arr, 0)->val = 1;
    // The tests need only the pointer kind; 0x10 is not the address of an object, so nothing may
    // read through it.
    Set(GlobalVar("g"), VALUE_PTR, [](SValue& v) { v.ptr = reinterpret_cast<void*>(0x10); });
  }
  void TearDown() override {
    Math_Epsilon = 0.00001;
    VMEvalTest::TearDown();
  }
  // Clears the old value while its kind still describes it, then zeroes all 8 bytes because fill
  // may write only the 4 of v32. The kind is set last, so fill has to supply the payload alone.
  template <class F>
  static void Set(SValue* v, uint32_t kind, F fill) {
    SValue_Clear(*v);
    v->v64 = 0;
    fill(*v);
    v->flags = 0;
    v->kind = kind;
  }
};

// One run of the interpreter: ret names the kind of value that code leaves behind and how Eval
// prints it, so an int32 7 is i:7. For 'v' the text names the variable's own kind, as in real:4.5.
struct SCase {
  const char* code;
  char ret;
  const char* expected;
};

void Check(ArithTest& t, const SCase* cases, size_t n);

TEST_F(ArithTest, OperandKindPairsGiveTheirResultKinds) {
  // Rem and the bitwise operators cut doubles to integers first: 7 rem 2.9 is 7 / 2 = 3, and 12.9
  // or 3 is 12 | 3 = 15. A string is repeated when the number is pushed before it; the other order
  // is among the errors further down.
  const SCase cases[] = {
      // typed pairs: int32 stays 4 bytes, int64 and doubles 8
      {"push.i 10\npush.i 3\nsub.i.i", 'i', "i:7"},
      {"push.i 10\npush.d 3\nsub.d.i", 'd', "d:7"},
      {"push.l 10\npush.i 3\nsub.i.l", 'l', "l:7"},
      {"push.i 10\npush.l 3\nmul.l.i", 'l', "l:30"},
      {"push.d 1.5\npush.l 2\nadd.l.d", 'd', "d:3.5"},
      {"push.i 7\npush.i 2\ndiv.i.i", 'i', "i:3"},
      {"push.i -7\npush.i 2\nmod.i.i", 'i', "i:-1"},
      {"push.d 7.5\npush.d 2\nmod.d.d", 'd', "d:1.5"},
      {"push.d 7\npush.d 2.9\nrem.d.d", 'd', "d:3"},
      {"push.d 7\npush.l 2\nrem.l.d", 'l', "l:3"},
      {"push.b true\npush.b false\nor.b.b", 'b', "b:1"},
      {"push.b true\npush.b true\nxor.b.b", 'b', "b:0"},
      {"push.i 12\npush.i 10\nand.i.i", 'i', "i:8"},
      {"push.d 12.9\npush.d 3\nor.d.d", 'd', "d:15"},
      {"push.s \"ab\"\npush.s \"cd\"\nadd.s.s", 's', "s:abcd"},
      // with a variable the result is a variable of the result's kind
      {"push.v self.px\npush.i 2\nadd.i.v", 'v', "real:4.5"},
      {"push.v self.hp\npush.i 3\nsub.i.v", 'v', "int32:-11"},
      {"push.v self.hp\npush.v self.hp\nmul.v.v", 'v', "int32:64"},
      {"push.v self.l\npush.i 1\nadd.i.v", 'v', "int64:5000000001"},
      {"push.v self.b\npush.i 1\nadd.i.v", 'v', "real:2"},
      {"push.v self.s\npush.v self.s\nadd.v.v", 'v', "string:abab"},
      {"push.d 3\npush.v self.s\nmul.v.d", 'v', "string:ababab"},
      {"push.d -1\npush.v self.s\nmul.v.d", 'v', "string:"},
      // a variable on a 4-byte boundary (above an int32)
      {"push.i 7\npush.i 2\npush.v self.s\nmul.v.i", 'v', "string:abab"},
      {"push.i 1\npush.v self.px\nsub.v.i\nneg.v\nnot.v\nconv.v.d", 'd', "d:-2"},
      {"push.i 1\npush.v self.px\ncmp.v.i lt", 'b', "b:1"},
      {"push.v self.hp\npush.i 3\nshl.i.v", 'v', "int32:-64"},
      {"push.v self.px\npush.i 1\nshl.i.v", 'v', "real:4"},
      {"push.d 9\npush.v self.hp\nrem.v.d", 'v', "real:-1"},
  };
  Check(*this, cases, std::size(cases));
}

TEST_F(ArithTest, IntegerEdgesWrapWithoutTrapping) {
  // The smallest int32 divided by -1 would be 2147483648, one more than the type holds, so the
  // quotient wraps and the remainder is 0. A plain x86 division would trap on it. A shift count is
  // taken modulo the width: 33 on an int32 shifts by 1 and gives 2, while an int64 count widens
  // the result to 2^33. With 0x8000 the right shift fills with zeros, so 0xFFFFFFF8 becomes
  // 0x7FFFFFFC, which is 2147483644.
  const SCase cases[] = {
      {"push.i -2147483648\npush.i -1\ndiv.i.i", 'i', "i:-2147483648"},
      {"push.i -2147483648\npush.i -1\nmod.i.i", 'i', "i:0"},
      {"push.l -9223372036854775808\npush.l -1\ndiv.l.l", 'l', "l:-9223372036854775808"},
      {"push.l -9223372036854775808\npush.l -1\nmod.l.l", 'l', "l:0"},
      {"push.l -9223372036854775808\npush.l -1\nrem.l.l", 'l', "l:-9223372036854775808"},
      {"push.i 2147483647\npush.i 1\nadd.i.i", 'i', "i:-2147483648"},
      {"push.i -8\npush.i 1\nshr.i.i", 'i', "i:-4"},
      {"push.i -8\npush.i 1\nshr.i.i imm 0x8000", 'i', "i:2147483644"},
      {"push.l -8\npush.i 1\nshr.i.l imm 0x8000", 'l', "l:9223372036854775804"},
      {"push.i 1\npush.i 33\nshl.i.i", 'i', "i:2"},
      {"push.i 1\npush.l 33\nshl.l.i", 'l', "l:8589934592"},
      {"push.d 1e300\npush.i 0\nor.i.d", 'd', "d:9.22337e+18"},
  };
  Check(*this, cases, std::size(cases));
}

TEST_F(ArithTest, NegateAndNot) {
  // Not on a number flips the bits of its integer part, so 5.7 becomes 5 and then -6; on a bool it
  // is logical. Negating the smallest int32 gives the same number back, since its positive does
  // not fit.
  const SCase cases[] = {
      {"push.d 2.5\nneg.d", 'd', "d:-2.5"},
      {"push.i 5\nneg.i", 'i', "i:-5"},
      {"push.i -2147483648\nneg.i", 'i', "i:-2147483648"},
      {"push.l 5\nneg.l", 'l', "l:-5"},
      {"push.v self.b\nneg.v", 'v', "bool:-1"},
      {"push.v self.hp\nneg.v", 'v', "int32:8"},
      {"push.d 5.7\nnot.d", 'd', "d:-6"},
      {"push.i 0\nnot.i", 'i', "i:-1"},
      {"push.b true\nnot.b", 'b', "b:0"},
      {"push.v self.px\nnot.v", 'v', "real:-3"},
      {"push.v self.l\nnot.v", 'v', "int64:-5000000001"},
  };
  Check(*this, cases, std::size(cases));
}

struct SErrorCase {
  const char* code;
  const char* message;
};

TEST_F(ArithTest, BadOperandsReportTheirInstructionsError) {
  // Where a message has a digit, 1 is the top of the stack and 2 the operand below, so arr pushed
  // before an int32 is reported as :2:. Rem cuts its divisor to an integer, which makes 0.5 a
  // zero, and mod already treats 1e-11 as one.
  const SErrorCase cases[] = {
      {"push.v self.arr\npush.i 1\nsub.i.v", "DoSub :2: illegal array use"},
      {"push.d 1\npush.v self.arr\nsub.v.d", "DoSub :1: illegal array use"},
      {"push.d 1\npush.v global.g\nsub.v.d", "DoSub :1: illegal pointer use"},
      {"push.v self.py\npush.i 1\nadd.i.v", "DoAdd :2: undefined value"},
      {"push.d 1\npush.v self.arr\nmul.v.d", "illegal array use"},
      {"push.d 1\npush.v self.py\nshl.v.d", "DoShl :: undefined value"},
      {"push.v self.s\npush.i 1\nsub.i.v", "DoSub :: Execution Engine - Cannot operate on string type"},
      {"push.v self.s\npush.i 3\nmul.i.v", "DoMul :: Execution Error"},
      {"push.v self.s\npush.i 3\nadd.i.v", "DoAdd :: Execution Error"},
      {"push.v self.s\npush.i 3\nand.i.v", "DoAnd :2: Execution Engine - Cannot operate on string type"},
      {"push.s \"a\"\npush.s \"b\"\nor.s.s", "DoOr :: Execution Engine - Cannot operate on string type"},
      {"push.d 3\npush.v self.s\nshr.v.d", "DoShr :1: Execution Engine - Cannot operate on string type"},
      {"push.b true\npush.d 1\nsub.d.b", "DoSub:: Execution Error"},
      {"push.b true\npush.b true\nadd.b.b", "DoAdd :: Execution Error"},
      {"push.i 1\npush.i 0\ndiv.i.i", "DoDiv :: Divide by zero"},
      {"push.d 7\npush.d 0.5\nrem.d.d", "DoRem :: Divide by zero"},
      {"push.d 7\npush.d 1e-11\nmod.d.d", "DoMod :: Divide by zero"},
      {"push.l 7\npush.l 0\nmod.l.l", "DoMod :: Divide by zero"},
      {"push.s \"a\"\nneg.s", "DoNeg :: Execution Engine - Cannot operate on string type"},
      {"push.v self.s\nneg.v", "DoNeg :1: Execution Engine - Cannot operate on string type"},
      {"push.v global.g\nneg.v", "DoNeg :1: illegal pointer use"},
      {"push.v self.arr\nnot.v", "DoNot :: illegal array use"},
      {"push.v self.py\nnot.v", "DoNot :: Malformed variable"},
  };
  for (const SErrorCase& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(ArithTest, DivisionByZeroOfDoublesFollowsFloatingPoint) {
  // With a double on the left, div gives infinity instead of the error that div.i.i reports, even
  // when the zero is an int32.
  const SCase cases[] = {
      {"push.d 1\npush.d 0\ndiv.d.d", 'd', "d:inf"},
      {"push.d 1\npush.i 0\ndiv.i.d", 'd', "d:inf"},
  };
  Check(*this, cases, std::size(cases));
}

TEST_F(ArithTest, ComparisonsUseTheEpsilonAndNeverOverflow) {
  // Doubles closer than 0.00001 count as equal, so 1 is not less than 1.000001 but is less than
  // 1.0001. Integers have to be compared directly: the smallest int32 minus 1 would wrap to a
  // positive number, and 9007199254740993, which is 2^53 + 1, would round to its neighbour as a
  // double. Undefined equals undefined but not 0.
  const SCase cases[] = {
      {"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\ncmp.d.d eq", 'b', "b:1"},
      {"push.d 1\npush.d 1.000001\ncmp.d.d lt", 'b', "b:0"},
      {"push.d 1\npush.d 1.0001\ncmp.d.d lt", 'b', "b:1"},
      {"push.d 1.000001\npush.d 1\ncmp.d.d le", 'b', "b:1"},
      {"push.d 1.000001\npush.d 1\ncmp.d.d ne", 'b', "b:0"},
      {"push.i -2147483648\npush.i 1\ncmp.i.i lt", 'b', "b:1"},
      {"push.i 2147483647\npush.i -1\ncmp.i.i gt", 'b', "b:1"},
      {"push.l -9223372036854775808\npush.l 1\ncmp.l.l lt", 'b', "b:1"},
      {"push.l 9223372036854775807\npush.l -9223372036854775808\ncmp.l.l gt", 'b', "b:1"},
      {"push.l 9007199254740993\npush.l 9007199254740992\ncmp.l.l gt", 'b', "b:1"},
      {"push.b true\npush.d 1.7\ncmp.d.b eq", 'b', "b:1"},
      {"push.v self.s\npush.s \"ab\"\ncmp.s.v eq", 'b', "b:1"},
      {"push.s \"abc\"\npush.s \"abd\"\ncmp.s.s lt", 'b', "b:1"},
      {"push.v self.s\npush.i 1\ncmp.i.v ne", 'b', "b:1"},
      {"push.v self.s\npush.i 1\ncmp.i.v eq", 'b', "b:0"},
      {"push.v self.s\npush.i 1\ncmp.i.v lt", 'b', "b:0"},
      {"push.v self.py\npush.v self.py\ncmp.v.v eq", 'b', "b:1"},
      {"push.v self.py\npush.i 0\ncmp.i.v eq", 'b', "b:0"},
      {"push.v self.arr\npush.v self.arr\ncmp.v.v eq", 'b', "b:1"},
      {"push.v self.l\npush.v self.hp\ncmp.v.v gt", 'b', "b:1"},
      {"push.v self.b\npush.i 1\ncmp.i.v eq", 'b', "b:1"},
  };
  Check(*this, cases, std::size(cases));
  // The tolerance is read at run time, so with 0 the sum 0.30000000000000004 no longer equals 0.3.
  Math_Epsilon = 0;
  const SCase exact[] = {{"push.d 0.1\npush.d 0.2\nadd.d.d\npush.d 0.3\ncmp.d.d eq", 'b', "b:0"}};
  Check(*this, exact, std::size(exact));
}

TEST_F(ArithTest, ConversionTable) {
  // Doubles are cut toward zero, so -2.7 gives -2, but turn true only above 0.5. An int32 becomes
  // a real variable, while an int64 stays int64, since a double could lose its last digits. A
  // string gives its leading number, so 42abc is 42.
  const SCase cases[] = {
      {"push.d 2.7\nconv.d.i", 'i', "i:2"},
      {"push.d -2.7\nconv.d.l", 'l', "l:-2"},
      {"push.d 0.6\nconv.d.b", 'b', "b:1"},
      {"push.d 0.5\nconv.d.b", 'b', "b:0"},
      {"push.d 2.5\nconv.d.s", 's', "s:2.5"},
      {"push.d 2.5\nconv.d.v", 'v', "real:2.5"},
      {"push.i -3\nconv.i.s", 's', "s:-3"},
      {"push.i 7\nconv.i.v", 'v', "real:7"},
      {"push.l 5000000000\nconv.l.i", 'i', "i:705032704"},
      {"push.l 5000000000\nconv.l.v", 'v', "int64:5000000000"},
      {"push.l 5000000000\nconv.l.s", 's', "s:5000000000"},
      {"push.b true\nconv.b.s", 's', "s:true"},
      {"push.b true\nconv.b.v", 'v', "bool:1"},
      {"push.s \"2.25\"\nconv.s.d", 'd', "d:2.25"},
      {"push.s \"42abc\"\nconv.s.i", 'i', "i:42"},
      {"push.s \"true\"\nconv.s.b", 'b', "b:1"},
      {"push.s \"hi\"\nconv.s.v", 'v', "string:hi"},
      {"push.v self.py\nconv.v.s", 's', "s:false"},
      {"push.v self.py\nconv.v.b", 'b', "b:0"},
      {"push.v self.s\nconv.v.s", 's', "s:ab"},
      {"push.s \"true\"\nconv.s.v\nconv.v.b", 'b', "b:1"},
      {"push.s \"yes\"\nconv.s.v\nconv.v.b", 'b', "b:0"},
      {"push.v self.hp\nconv.v.d", 'd', "d:-8"},
      {"push.v self.l\nconv.v.i", 'i', "i:705032704"},
      {"push.v self.px\nconv.v.i", 'i', "i:2"},
  };
  Check(*this, cases, std::size(cases));
}

TEST_F(ArithTest, ConversionErrorsReportAndFallBack) {
  const SErrorCase cases[] = {
      {"push.v self.arr\nconv.v.d\npopz.d", "DoConv :1: illegal array use"},
      {"push.v global.g\nconv.v.i\npopz.i", "DoConv :1: illegal pointer use"},
      {"push.i 1\nconv.i.u", "DoConv :: Execution Error"},
  };
  for (const SErrorCase& c : cases) EXPECT_NE(ErrorOf(c.code).find(c.message), std::string::npos) << c.code;
}

TEST_F(ArithTest, ObjectRuntimeModesConvertThroughTheRuntime) {
  // Bits in the immediate choose other rules: under 0x100 the string a plus 1 joins to a1, under
  // 0x200 the string 2 plus 1 adds up to 3. The 0x8000 bit still fills with zeros: -7 is
  // 0xFFFFFFF9 in 32 bits, and shifted right by 28 it leaves 15. Mod by zero gives NaN here, not
  // an error.
  const SCase cases[] = {
      {"push.s \"a\"\npush.d 1\nadd.d.s imm 0x100", 'v', "string:a1"},
      {"push.s \"2\"\npush.d 1\nadd.d.s imm 0x200", 'v', "real:3"},
      {"push.d -7\npush.d 1\nshr.d.d imm 0x100", 'v', "real:-4"},
      {"push.d -7\npush.d 28\nshr.d.d imm 0x8100", 'v', "real:15"},
      {"push.d 7\npush.d 0\nmod.d.d imm 0x100", 'v', "real:nan"},
      {"push.s \"1\"\nneg.s imm 0x100", 'v', "real:-1"},
      {"push.d 0\nnot.d imm 0x100", 'b', "b:1"},
      {"push.d 1\npush.s \"1\"\ncmp.s.d 12", 'b', "b:1"},
      {"push.d 1\npush.s \"1\"\ncmp.s.d 14", 'b', "b:0"},
      {"push.d 1\npush.d 2\ncmp.d.d 8", 'b', "b:0"},
      {"push.d 1\npush.d 2\ncmp.d.d 9", 'b', "b:1"},
      {"push.s \"5\"\nconv.s.v imm 0x200", 'v', "real:5"},
      {"push.s \"\"\nconv.s.b imm 0x100", 'b', "b:0"},
  };
  Check(*this, cases, std::size(cases));
}

// Storing an element needs the value below and an int32 index on top, hence the conv.v.i before
// the store in the loop. The bf leaves the loop once i reaches 300.
TEST_F(ArithTest, ArraysFilledElementByElementKeepEveryValue) {
  // a[i] = i * 2 for i < 300, then a[1000] = 1: a[150] and a[299] hold
  // theirs, a[600] reads as the real 0.
  const char* fill =
      ".locals 2\npush.d 0\npop.v.d local.i\n"
      "top: pushloc.v i\npush.d 300\ncmp.d.v lt\nbf done\n"
      "pushloc.v i\npush.d 2\nmul.d.v\npushloc.v i\nconv.v.i\npop.v.v local.a[]\n"
      "pushloc.v i\npush.e 1\nadd.i.v\npop.v.v local.i\nb top\n"
      "done: push.d 1\nconv.d.v\npush.i 1000\npop.v.v local.a[]\n";
  // In the last case local.i takes over the array, so both locals hold the same one. Writing 9 to
  // i[150] must leave a[150] at 300, giving 309; a write into the shared array would give 18.
  const SCase cases[] = {
      {"push.i 150\npush.v local.a[]", 'v', "real:300"},
      {"push.i 299\npush.v local.a[]", 'v', "real:598"},
      {"push.i 600\npush.v local.a[]", 'v', "real:0"},
      {"push.i 1000\npush.v local.a[]", 'v', "real:1"},
      // a shared array is copied on write: the other holder keeps its value
      {"pushloc.v a\npop.v.v local.i\npush.d 9\nconv.d.v\npush.i 150\npop.v.v local.i[]\n"
       "push.i 150\npush.v local.a[]\npush.i 150\npush.v local.i[]\nadd.v.v",
       'v', "real:309"},
  };
  for (const SCase& c : cases) EXPECT_EQ(Eval(std::string(fill) + c.code, c.ret), c.expected) << c.code;
}

void Check(ArithTest& t, const SCase* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(t.Eval(cases[i].code, cases[i].ret), cases[i].expected) << cases[i].code;
}

}  }  // namespace
