// Breakpoints, their conditions and patches, the array index check, and
// each stepping mode, with an in-process debugger session.
#include <string>
#include <vector>

#include "foundation/run_globals.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_frame.h"
#include "network/debug_interface.h"
#include "vm_eval.h"

namespace { namespace VANTOR_UNITY_ID {

// Records where each pause happens; on the first pause starts a step.
class Session : public IDebugSession {
 public:
  bool Pause() override {
    SVMFrame* f = VMCurrentFrame;
    int line = VM_GetSourceLine(VM_FindLineEntry(VM_FrameLineTable(f), f->pc), VM_FrameSourceText(f), nullptr);
    const char* name = VM_FrameName(f);
    pauses.push_back(std::string(name ? name : "?") + ":" + std::to_string(line) + "@" + std::to_string(f->pc));
    // The entry was added just above, so a size of 1 means the first pause. The pause where the
    // step lands starts no further step.
    if (pauses.size() == 1 && stepMode >= 0) VM_BeginStep(f, stepMode);
    return stepMode >= 0;
  }
  // The condition bytes are not read; a test sets the result in advance.
  double EvaluateCondition(const uint8_t* code, uint32_t length) override { return condition; }
  std::vector<std::string> pauses;
  int32_t stepMode = -1;
  double condition = 1.0;
};

class BreakTest : public VMEvalTest {
 protected:
  void SetUp() override {
    VMEvalTest::SetUp();
    VM_ResetBreakpoints();
    VMStep = SVMStepState{};
  }
  void TearDown() override {
    Debug_AttachSession(nullptr);
    // The patches come out while the table still lists their addresses, so this goes before the
    // reset.
    VM_RemoveBreakpointPatches();
    VM_ResetBreakpoints();
    VMStep = SVMStepState{};
    Run_Version2 = false;
    VMEvalTest::TearDown();
  }
  // The offset counts bytes, not words. Const is cast away because breakpoints are patched into
  // the code in place.
  static uint32_t* At(CCodeUnit* unit, int32_t offset) {
    return reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(unit->code->code) + offset);
  }
  // Gives a unit its source text and a line table of (offset, position) pairs.
  void Lines(CCodeUnit* unit, const char* source, std::vector<int32_t> pairs) {
    auto* table = new VMBuffer();
    // The table points into the stored vector's heap block. Moving a vector keeps that block, so
    // tables made earlier stay valid when pairsStore_ grows.
    pairsStore_.push_back(std::move(pairs));
    table->code = reinterpret_cast<const uint8_t*>(pairsStore_.back().data());
    // The size is in bytes: three pairs are six 4-byte numbers, 24 bytes.
    table->size = int32_t(pairsStore_.back().size() * 4);
    unit->lineTable = table;  // the unit owns it
    unit->sourceText = source;
    unit->source = source;
  }
  std::vector<std::vector<int32_t>> pairsStore_;
};

TEST_F(BreakTest, ArrayIndexCheck) {
  EXPECT_EQ(ErrorOf("push.i 31999\nbreak 65535\npopz.i"), "");
  EXPECT_NE(ErrorOf("push.i 32000\nbreak 65535\npopz.i").find("Array index must be < 32000"), std::string::npos);
  EXPECT_NE(ErrorOf("push.i -1\nbreak 65535\npopz.i").find("Array index must be positive"), std::string::npos);
  EXPECT_EQ(ErrorOf("push.i -1\nbreak 7\npopz.i"), "");  // other immediates do nothing
}

// A break word with the operand bit carries operand bytes as any word does;
// running it goes on after them (its operands could read as a branch).
TEST_F(BreakTest, ABreakWordWithOperandBytesGoesOnAfterThem) {
  EXPECT_EQ(ErrorOf(".word 0xFFA00000 0 0xB67E0500\npush.i 4\npop.v.i self.px"), "");
  EXPECT_EQ(InstanceVar(self_, "px")->val, 4);
}

TEST_F(BreakTest, TheTableKeepsOneEntryPerAddressAndAtMost255) {
  // Static, because the table still holds these addresses when TearDown removes the patches, after
  // the locals of the test body are gone.
  static uint32_t words[300] = {};
  VM_SetBreakpoint(&words[0], 0, nullptr);
  VM_SetBreakpoint(&words[0], 0, nullptr);
  int used = 0;
  for (const SVMBreakpoint& e : VM_Breakpoints) used += e.address != nullptr;
  EXPECT_EQ(used, 1);
  // Entry 0 is taken, so words[i] lands in entry i up to 254; words[255] to words[299] find no
  // room and are dropped.
  for (int i = 1; i < 300; ++i) VM_SetBreakpoint(&words[i], 0, nullptr);
  EXPECT_EQ(VM_Breakpoints[254].address, &words[254]);
  EXPECT_EQ(VM_Breakpoints[255].address, nullptr);  // the last entry stays free
  VM_RemoveBreakpoint(&words[3]);
  EXPECT_EQ(VM_Breakpoints[3].address, nullptr);
  // Refused while the table was full, words[299] now takes the entry that words[3] gave up.
  VM_SetBreakpoint(&words[299], 0, nullptr);
  EXPECT_EQ(VM_Breakpoints[3].address, &words[299]);
}

TEST_F(BreakTest, PausesRunTheCoveredInstructionOnceAndRestoreThePatch) {
  CCodeUnit* unit = Load(".unit vnl_main\npush.d 1\npop.v.d self.px\npush.v self.px\npush.d 2\nadd.d.v\npop.v.v self.px\n");
  ASSERT_TRUE(unit->code->Prepare());
  // The four instructions before the add take 12 + 8 + 8 + 12 = 40 bytes, the pc in the expected
  // pause.
  uint32_t* add = At(unit, 12 + 8 + 8 + 12);
  uint32_t original = *add;
  Session session;
  Debug_AttachSession(&session);
  VM_SetBreakpoint(add, 0, nullptr);
  VM_ApplyBreakpointPatches();
  RunUnit(unit, nullptr, nullptr);
  EXPECT_EQ(session.pauses, std::vector<std::string>{"vnl_main:-1@40"});
  EXPECT_EQ(InstanceVar(self_, "px")->val, 3);  // the add ran exactly once
  // The patch is back in place after the covered add has run, so the breakpoint stays armed.
  EXPECT_EQ(*add, VM_BREAKPOINT_PATCH);
  VM_RemoveBreakpointPatches();
  EXPECT_EQ(*add, original);
}

TEST_F(BreakTest, ConditionsDecideOnVersionTwoContent) {
  // A result of 0.5 does not pause, 0.6 does.
  const std::pair<double, size_t> cases[] = {{0.5, 0}, {0.6, 1}};
  static const uint8_t condition[] = {1, 2, 3};
  for (auto [value, pauses] : cases) {
    CCodeUnit* unit = Load(".unit vnl_main\npush.d 1\npop.v.d self.px\n");
    ASSERT_TRUE(unit->code->Prepare());
    Session session;
    session.condition = value;
    Debug_AttachSession(&session);
    Run_Version2 = true;
    VM_ResetBreakpoints();
    VM_SetBreakpoint(At(unit, 12), sizeof condition, condition);
    VM_ApplyBreakpointPatches();
    RunUnit(unit, nullptr, nullptr);
    VM_RemoveBreakpointPatches();
    EXPECT_EQ(session.pauses.size(), pauses) << value;
    // A breakpoint whose condition fails must still run the pop it covers, so px is 1 in both
    // cases.
    EXPECT_EQ(InstanceVar(self_, "px")->val, 1);
  }
}

struct SStepCase {
  int32_t mode;
  bool inScript;  // the breakpoint lies in the called script
  const char* expected;
};

TEST_F(BreakTest, SteppingModes) {
  const SStepCase cases[] = {
      {STEP_OVER, false, "vnl_main:2@12"},
      {STEP_INTO, false, "scr_f:1@0"},
      {STEP_INTO, true, "scr_f:2@20"},
      {STEP_OUT, true, "vnl_main:1@8"},
  };
  for (const SStepCase& c : cases) {
    CCodeUnit* main = Load(
        ".unit vnl_main\ncall.i scr_f 0\npopz.v\npush.d 1\npop.v.d self.px\npush.d 2\npop.v.d self.py\n"
        ".unit scr_f\npush.d 5\npop.v.d self.hp\npush.d 6\nconv.d.v\nret.v\n");
    CCodeUnit* f = Script_Data(Script_Find("scr_f"))->codeUnit;
    Lines(main, "call f\nafter\nend\n", {0, 0, 12, 7, 32, 13});
    Lines(f, "f1\nf2\n", {0, 0, 20, 3});
    ASSERT_TRUE(main->code->Prepare());
    ASSERT_TRUE(f->code->Prepare());
    Session session;
    session.stepMode = c.mode;
    Debug_AttachSession(&session);
    VM_ResetBreakpoints();
    VM_SetBreakpoint(c.inScript ? At(f, 12) : At(main, 0), 0, nullptr);
    VM_ApplyBreakpointPatches();
    RunUnit(main, nullptr, nullptr);
    VM_RemoveBreakpointPatches();
    ASSERT_EQ(session.pauses.size(), 2u) << c.expected;
    EXPECT_EQ(session.pauses[1], c.expected);
    EXPECT_EQ(VMStep.mode, STEP_OFF);
    EXPECT_EQ(InstanceVar(self_, "py")->val, 2);  // the run went on to its end
  }
}

TEST_F(BreakTest, ABreakRequestStopsAtTheNextInstruction) {
  CCodeUnit* unit = Load(".unit vnl_main\npush.d 1\npop.v.d self.px\n");
  Session session;
  Debug_AttachSession(&session);
  // With no breakpoint set, the flag alone stops the run before the instruction at 0. It is
  // cleared there, so one request gives one pause.
  VMStep.breakRequested = true;
  RunUnit(unit, nullptr, nullptr);
  EXPECT_EQ(session.pauses, std::vector<std::string>{"vnl_main:-1@0"});
  EXPECT_FALSE(VMStep.breakRequested);
}

}  }  // namespace
