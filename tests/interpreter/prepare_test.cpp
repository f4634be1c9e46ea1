// Preparation: handler choice, instruction lengths and the checks that turn
// malformed code into a load error.
#include <cstring>

#include "vm_fixture.h"

#include "foundation/console.h"
#include "interpreter/vm_handlers.h"

namespace { namespace VANTOR_UNITY_ID {

using PrepareTest = VMTest;

TEST_F(PrepareTest, ChoosesHandlersAndFastForms) {
  // The code is never reached (the stack check follows only reachable code).
  CCodeUnit* unit = Load(
      "b end\n"
      "push.v self.px\n"          // 0
      "pop.v.v local.t\n"        // 1: fast local store
      "pop.v.v local.t[]\n"      // 2: indexed, still the fast form
      "pop.v.v self.px\n"         // 3
      "call.i $0 0\n"            // 4: built-in
      "call.i $100000 0\n"       // 5: script
      "call.i $500000 0\n"       // 6: extension 0 -> general call
      "call.i $499999 1\n"       // 7: script_execute -> general call
      "call.i $500001 0\n"       // 8: extension -> general call
      "break 0\n"                // 9
      "push.d 2.5\n"             // 10
      ".word 0x5E0C0000\n"       // 11: bit 30 with type 12: no operand
      "end:\n");
  ASSERT_TRUE(unit);
  VMBuffer* b = unit->code;
  ASSERT_TRUE(b->Prepare()) << b->PrepareError();
  const VMHandler expected[] = {DoB, Push,         DoPopToLocal, DoPopToLocal, Pop,    DoCallBuiltin, DoCallScript,
                                DoCall,       DoCall,       DoCall,       DoPopNull, Push,       DoPopNull};
  // A shape with a fast form gets it in place of the handler named here.
  for (size_t i = 0, offset = 0; i < std::size(expected); ++i) {
    uint32_t w;
    std::memcpy(&w, b->code + offset, 4);
    VMHandler fast = VM_ChooseFastFormAt(b->code, int32_t(offset), b->size);
    EXPECT_EQ(b->handlers[i], fast ? fast : expected[i]) << "instruction " << i;
    offset += size_t(Instr_Length(w));
  }
  EXPECT_EQ(b->handlers[std::size(expected)], nullptr);
  // indexOf: instruction starts map to their index, operand words to 0.
  EXPECT_EQ(b->indexOf[0], 0);
  EXPECT_EQ(b->indexOf[1], 1);
  EXPECT_EQ(b->indexOf[2], 0);
  EXPECT_EQ(b->indexOf[3], 2);
  EXPECT_EQ(b->indexOf[(4 + 9 * 8 + 4) / 4], 11);      // push.d after eight 8-byte instructions and a break word
  EXPECT_EQ(b->indexOf[(4 + 9 * 8 + 4 + 12) / 4], 12); // 12 bytes later
}

// A level gets a locals object only when its code may reach one: through
// the local or local-or-self selector, the enclosing scopes, an argument of
// an outer scope, or a selector taken from the stack at run time.
TEST_F(PrepareTest, FindsWhetherCodeReachesItsLocals) {
  const std::pair<const char*, bool> cases[] = {
      {"push.d 1\npop.v.d self.px", false},
      {"push.v global.g\npush.v id:100001.px\npush.v argument.$0\npopz.v\npopz.v\npopz.v", false},
      {"pushloc.v t\npopz.v", true},
      {"push.v local.t\npopz.v", true},
      {"push.d 1\npop.v.d local.t", true},
      {"push.v localorself.$100000\npopz.v", true},
      {"push.v enclosing.$100000\npopz.v", true},
      {"push.v argument.$256\npopz.v", true},
      {"push.e -7\npush.v stack.$100000\npopz.v", true},
  };
  for (auto& [code, reaches] : cases) {
    CCodeUnit* unit = Load(std::string(".locals 1\n") + code);
    ASSERT_TRUE(unit && unit->code->Prepare()) << code;
    EXPECT_EQ(unit->code->reachesLocals, reaches) << code;
  }
  // A local reached only through a selector from the stack is there.
  SValue r = Run(".unit vnl_test\n.locals 1\npush.d 5\npush.e -7\npop.v.d stack.$100000\npush.e -7\n"
                 "push.v stack.$100000\nret.v");
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.val, 5.0);
}

struct SBadCode {
  const char* source;
  const char* message;
};

TEST_F(PrepareTest, MalformedCodeIsALoadErrorWithItsReason) {
  const SBadCode cases[] = {
      {".word 0x40000000 0", "at offset 0: operand runs past the end of the code"},
      {"b 5\npush.i 1", "at offset 0: branch target 20 is not an instruction start"},
      {"push.i 1\nbt -1", "at offset 8: branch target 4 is not an instruction start"},
      {"b -1", "at offset 0: branch target -4 is not an instruction start"},
      {"popenv 2\npush.d 1", "at offset 0: with-block start target 8 is not an instruction start"},
      {"push.v self.$100007", "at offset 0: variable slot 7 is beyond the instance table (7)"},
      {"pop.v.i global.$100007", "at offset 0: variable slot 7 is beyond the global table (7)"},
      {"push.v local.$100004", "at offset 0: variable slot 4 is beyond the local table (4)"},
      {"push.v self.$50000", "at offset 0: variable id 50000 names no variable"},
      {"push.v self.$9999", "at offset 0: built-in variable 9999 does not exist"},
      {"call.i $99999 0", "at offset 0: built-in function 99999 does not exist"},
      {"call.i $-1 0", "at offset 0: built-in function -1 does not exist"},
      {"push.s \"a\"\n.word 0x40060000 7", "at offset 8: string 7 does not exist"},
      {"push.t9", "at offset 0: push of type 9"},
  };
  for (const SBadCode& c : cases) {
    CCodeUnit* unit = Load(".unit bad\n" + std::string(c.source));
    ASSERT_TRUE(unit) << c.source;
    EXPECT_FALSE(unit->code->Prepare()) << c.source;
    EXPECT_EQ(unit->code->PrepareError(), std::string("Invalid code in bad ") + c.message) << c.source;
    EXPECT_EQ(unit->code->handlers, nullptr);
  }
}

// Code that reads the operand stack otherwise than it was filled, or takes
// more than its level pushed, never runs.
TEST_F(PrepareTest, StackMisuseIsALoadError) {
  const SBadCode cases[] = {
      {"popz.v", "at offset 0: takes 16 bytes from a stack of 0"},
      {"push.i 1\npop.v.v self.px", "at offset 8: takes 16 bytes from a stack of 4"},
      {"push.i 1\npop.e.i 0 8", "at offset 8: takes 32 bytes from a stack of 4"},
      {"push.i 1\ncall.i $0 1", "at offset 8: takes 16 bytes from a stack of 4"},
      {"ret.v", "at offset 0: takes 16 bytes from a stack of 0"},
      {"t: bt t", "at offset 0: takes 4 bytes from a stack of 0"},
      {"push.v stack.px", "at offset 0: takes 4 bytes from a stack of 0"},
      {"push.d 1\npush.d 2\npop.v.v self.px", "at offset 24: reads a value from an item that is not one"},
      {"push.i 1\npush.i 2\nconv.s.v", "at offset 16: reads a string from an item that is not one"},
      {"push.i 1\npush.i 2\nconv.s.n\npopz.d", "at offset 16: reads a string from an item that is not one"},
      {"push.d 1\npush.d 2\nconv.v.u\npopz.d\npopz.d", "at offset 24: reads a value from an item that is not one"},
      {"push.d 1\nadd.s.s", "at offset 12: reads a string from an item that is not one"},
      {"push.s \"a\"\ndup.d 0\npopz.s", "at offset 12: reads a string from an item that is not one"},
      {"push.d 1\ndup.s 0", "at offset 12: copies a string from an item that is not one"},
      {"push.v self.px\npush.i 1\npop.e.i 2 0\npopz.v", "at offset 20: reads a value from an item that is not one"},
      {"push.i 1\npush.v self.px\nbt e\ne: popz.v", "at offset 20: reads a value from an item that is not one"},
      {"pop.e.i 0 -1", "at offset 0: rotation uncovers 4 bytes"},
      {"t: push.i 1\nb t", "at offset 8: stack of 4 bytes meets one of 0 bytes at offset 0"},
      {"push.e 1\nbt x\npush.v self.px\nx: popz.v",
       "at offset 8: stack of 16 bytes meets one of 0 bytes at offset 16"},
      {"popenv drop", "at offset 0: leaves a with-block that is not on the stack"},
      {"pushi 0\npushenv e\nb: popz.i\ne: popenv b", "at offset 8: reaches into a with-block record"},
      {"pushi 0\npushenv e\nb: pushi 1\ne: popenv b", "at offset 8: stack of 44 bytes meets one of 40 bytes at offset 12"},
  };
  for (const SBadCode& c : cases) {
    CCodeUnit* unit = Load(".unit bad\n" + std::string(c.source));
    ASSERT_TRUE(unit) << c.source;
    EXPECT_FALSE(unit->code->Prepare()) << c.source;
    EXPECT_EQ(unit->code->PrepareError(), std::string("Invalid code in bad ") + c.message) << c.source;
  }
}

TEST_F(PrepareTest, TargetsAtTheEndAndObjectRuntimeSelectorsAreAccepted) {
  CCodeUnit* unit = Load("b end\npush.v argument.$3\npush.v scope.$100900\nend:");
  ASSERT_TRUE(unit);
  EXPECT_TRUE(unit->code->Prepare()) << unit->code->PrepareError();
}

TEST_F(PrepareTest, LoadTimePreparationReportsAndRunTimeRefusesToRun) {
  CCodeUnit* unit = Load(".unit vnl_bad\nb 7\n");
  EXPECT_FALSE(Code_PrepareUnit(unit));
  ASSERT_TRUE(ErrorLast);
  EXPECT_STREQ(ErrorLast->m_pString,
               "Error on load\nInvalid code in vnl_bad at offset 0: branch target 28 is not an instruction start\n");
  EXPECT_TRUE(ErrorFatalShown);
  Error_ResetState();
  EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(1),
              "Invalid code in vnl_bad at offset 0: branch target 28");
}

}  }  // namespace
