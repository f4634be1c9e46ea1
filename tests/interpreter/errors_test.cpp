// Runtime errors: the report with its call stack, exit statuses, ignored
// errors; source lines of the debug line tables; call-stack texts.
#include <cstring>
#include <new>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/run_globals.h"
#include "foundation/value_helpers.h"
#include "interpreter/vm_callstack.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_text_buffer.h"
#include "vm_fixture.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {

// Fixture for the runs that fail on purpose. Run_HasExitGame is cleared after each test because it
// is global: left true, it would let later runs go on after an error, while the exit status tests
// need the process to end.
struct ErrorsTest : VMTest {
  void TearDown() override {
    Run_HasExitGame = false;
    VMTest::TearDown();
  }
  // Gives a unit a source text and a line table of (code offset, source position) pairs.
  void Attach(CCodeUnit* unit, const char* source, std::vector<int32_t> pairs) {
    // Each table points straight into its vector's storage. When pairs_ grows, the inner vectors
    // are moved and their storage stays where it is, so tables attached earlier remain valid.
    pairs_.push_back(std::move(pairs));
    auto* table = new VMBuffer();
    table->code = reinterpret_cast<const uint8_t*>(pairs_.back().data());
    // The size is in bytes, four for each int32_t, so a table of two pairs has size 16.
    table->size = static_cast<int32_t>(pairs_.back().size() * 4);
    unit->lineTable = table;  // the unit owns it
    unit->source = unit->sourceText = source;
  }
  // Backs the line tables, so it has to live as long as the units that read them.
  std::vector<std::vector<int32_t>> pairs_;
};

const std::string kHashes(92, '#');
const std::string kDashes(92, '-');

// Carries the text out of the built-in, which has no other way to hand it to the test body.
std::string g_stackText;
void TestStackText(SValue& result, CGameInstance*, CGameInstance*, int, SValue*) {
  char* text = VM_GetCallStackText();
  g_stackText = text;
  VM_Free(text);
}

TEST_F(ErrorsTest, ReportNamesTheMessageLocationAndCallStack) {
  const char* source = "// head\n#line vnl_Object_obj_player_Create_7 10\nx = 1;\ny = scr_fail();\n";
  CCodeUnit* main = Load(
      ".unit vnl_main\npush.i 1\npop.v.i self.px\ncall.i scr_fail 0\npopz.v\n"
      ".unit scr_fail\npush.v self.hp\nret.v\n");
  // Positions are taken from the source with strstr, so they follow the text if it is edited. The
  // entry at code offset 16 has to cover the call to scr_fail.
  int32_t callAt = static_cast<int32_t>(std::strstr(source, "y =") - source);
  Attach(main, source, {0, static_cast<int32_t>(std::strstr(source, "x =") - source), 16, callAt});
  Run_HasExitGame = true;  // the report stays in error_last and the run goes on
  RunUnit(main, nullptr, nullptr);
  ASSERT_TRUE(ErrorLast);
  // The unit name is split into action 7, the Create event and obj_player. The #line directive
  // numbers the line after it 10, so the call one line further is 11. scr_fail has no line table,
  // hence line -1 and no source text.
  std::string expected = kHashes + "\nFATAL ERROR in\naction number 7\nof Create Event\nfor object obj_player:\n\n\n" +
                         "Variable obj_player.hp(100004, -2147483648) not set before reading it.\n" +
                         "at scr_fail\n" + kHashes + "\n" + kDashes + "\nstack frame is\nscr_fail (line -1)\n" +
                         "called from - vnl_Object_obj_player_Create_7 (line 11) - y = scr_fail();\n";
  EXPECT_EQ(std::string(ErrorLast->m_pString), expected);
  EXPECT_TRUE(VMErrorRaised);
}

void RefusingBuiltin(SValue&, CGameInstance*, CGameInstance*, int, SValue*) { throw std::bad_alloc(); }

// A built-in left by a refused request, with an exit game (the run goes on
// after the report): the built-in being called and the collector's owner
// stack of an object-runtime game are as they were before the call.
TEST_F(ErrorsTest, ABuiltInLeftByARefusalGivesBackWhatItsCallSet) {
  int32_t index = 0;
  // Registration is guarded because the name may already be known when the test is repeated in one
  // process.
  if (!Code_Function_Find("test_refuse", index)) Code_Function_Register("test_refuse", RefusingBuiltin, 0, 0);
  CCodeUnit* unit = Load(".unit vnl_refused\ncall.i test_refuse 0\npopz.v\n");
  Run_HasExitGame = true;
  const bool objectRuntime = Game_ObjectRuntime;
  Game_ObjectRuntime = true;
  alignas(CObjectBase) unsigned char mark[sizeof(CObjectBase)];  // an owner only compared, never read
  auto* owner = reinterpret_cast<CObjectBase*>(mark);
  {
    CGCOwnerHold hold(owner);
    RunUnit(unit, nullptr, nullptr);
    // Checked inside the scope, while the hold is still in force: the owner is on top again only
    // if nothing set for the abandoned call remains above it.
    EXPECT_EQ(VM_GCOwnerTop(), owner);
  }
  // Restored before the assertions, since a failing ASSERT leaves the test at once and would leak
  // the setting into later tests.
  Game_ObjectRuntime = objectRuntime;
  EXPECT_EQ(VMCurrentBuiltin, nullptr);
  ASSERT_TRUE(ErrorLast);
  EXPECT_NE(std::string(ErrorLast->m_pString).find("Out of memory running vnl_refused\n"), std::string::npos)
      << ErrorLast->m_pString;
}

TEST_F(ErrorsTest, LocationOfAFrameWithALineTable) {
  const char* source = "a = 1;\nb = c;\n";
  CCodeUnit* unit = Load(".unit vnl_Object_obj_player_Step_0\npush.i 1\npop.v.i self.px\npush.v self.hp\n");
  Attach(unit, source, {0, 0, 16, 7});
  Run_HasExitGame = true;
  RunUnit(unit, nullptr, nullptr);
  ASSERT_TRUE(ErrorLast);
  std::string report = ErrorLast->m_pString;
  // With a known line the location row starts with a space and adds the line number and its text;
  // a unit without a table gives just its name.
  EXPECT_NE(report.find("\n at vnl_Object_obj_player_Step_0 (line 2) - b = c;\n" + kHashes), std::string::npos)
      << report;
  // The failing frame is listed with its line number alone; the source text is added on the
  // "called from" rows.
  EXPECT_NE(report.find("stack frame is\nvnl_Object_obj_player_Step_0 (line 2)\n"), std::string::npos) << report;
}

TEST_F(ErrorsTest, ExitStatusesOfFrameAndFramelessErrors) {
  // EXPECT_EXIT runs the statement in a child process, so the test survives it. An error raised
  // with no frame running exits with 1, one raised inside a unit with 255.
  EXPECT_EXIT(VM_Error("plain %d", 3), ::testing::ExitedWithCode(1), "plain 3");
  CCodeUnit* unit = Load(".unit vnl_x\npush.v self.hp\n");
  EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255), "not set before reading it");
}

// Member selectors (-9, -10) take object values from the stack only as the
// instruction's own selector; popped from the stack they name no instance.
TEST_F(ErrorsTest, APoppedMemberSelectorTakesNoObjectValues) {
  for (const char* selector : {"-9", "-10"}) {
    std::string source = ".unit vnl_u\npushi 7\npushi 7\npushi 7\npushi 7\npushi 7\npushi 7\npushi 7\npushi 7\n"
                         "pushi " + std::string(selector) + "\npush.v stack.px\n";
    CCodeUnit* unit = Load(source);
    // Preparation is checked first, so the exit expected below comes from running the read and not
    // from code that could not be prepared.
    ASSERT_TRUE(unit->code->Prepare()) << unit->code->PrepareError();
    EXPECT_EXIT(RunUnit(unit, nullptr, nullptr), ::testing::ExitedWithCode(255), "not set before reading it")
        << selector;
  }
}

TEST_F(ErrorsTest, IgnoredErrorsAreNotReported) {
  VMIgnoreErrors = true;
  VM_Error("quiet");
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_FALSE(ErrorOccurred);
  // Reset before the run, so that the cleared flag checked below is not owed to errors being
  // ignored.
  VMIgnoreErrors = false;
  CCodeUnit* unit = Load(".unit vnl_ok\npush.i 1\npop.v.i self.px\n");
  SValue result{};
  Code_Run(nullptr, nullptr, unit, &result, 0);  // a run starts with the flag clear
  EXPECT_FALSE(VMErrorRaised);
}

TEST_F(ErrorsTest, CallStackTextsListEveryLevel) {
  int32_t index;
  if (!Code_Function_Find("test_stack_text", index)) Code_Function_Register("test_stack_text", TestStackText, 0, 0);
  char* outside = VM_GetCallStackText();
  EXPECT_STREQ(outside, "allocated_outside_vm:-1");
  VM_Free(outside);

  const char* source = "q = 1;\nscr_a();\n";
  CCodeUnit* main = Load(
      ".unit vnl_main\ncall.i scr_a 0\npopz.v\ncall.i debug_get_callstack 0\npop.v.v self.arr\n"
      ".unit scr_a\ncall.i test_stack_text 0\nret.v\n");
  Attach(main, source, {0, 7});
  RunUnit(main, nullptr, nullptr);
  // The innermost level comes first, and scr_a shows -1 because it has no line table.
  EXPECT_EQ(g_stackText, "scr_a:-1\nvnl_main:2\n");
  SValue* arr = InstanceVar(self_, "arr");
  ASSERT_EQ(SValue_Kind(*arr), VALUE_ARRAY);
  SValue first{}, second{};
  ASSERT_TRUE(SValue_GetElement(first, *arr, 0));
  ASSERT_TRUE(SValue_GetElement(second, *arr, 1));
  ASSERT_EQ(SValue_Kind(first), VALUE_STRING);
  // By this call scr_a has returned, so the array holds one level followed by a real 0 that ends
  // the list.
  EXPECT_STREQ(first.pRefString->m_pString, "vnl_main:2");
  EXPECT_EQ(SValue_Kind(second), VALUE_REAL);
  EXPECT_EQ(second.val, 0);
  SValue_Free(first);
}

// One lookup: the position in the source, then the expected line number, #line name (null when no
// directive applies) and line text. A position past the end, such as 99, gives the last line.
struct SLineCase {
  const char* source;
  int32_t position;
  int32_t line;
  const char* name;
  const char* text;
};

TEST(SourceLines, LinesNamesAndTexts) {
  const SLineCase cases[] = {
      {"one\ntwo\nthree", 0, 1, nullptr, "one"},
      {"one\ntwo\nthree", 5, 2, nullptr, "two"},
      {"one\ntwo\nthree", 99, 3, nullptr, "three"},
      {"a\n#line scr_x 40\nb\nc", 17, 40, "scr_x", "b"},
      {"a\n#line scr_x 40\nb\nc", 19, 41, "scr_x", "c"},
      // The line counts the position in bytes, the text in characters.
      {"\xC3\xA9\xC3\xA9\nz", 1, 1, nullptr, "\xC3\xA9\xC3\xA9"},
      {"\xC3\xA9\xC3\xA9\nz", 3, 1, nullptr, "z"},
      {"\xC3\xA9\xC3\xA9\nz", 5, 2, nullptr, "z"},
  };
  for (const SLineCase& c : cases) {
    int32_t entry[2] = {0, c.position};
    // The name is allocated for the caller, who frees it; it stays null when the source has no
    // #line before the position.
    char* name = nullptr;
    EXPECT_EQ(VM_GetSourceLine(entry, c.source, &name), c.line) << c.source << " @" << c.position;
    EXPECT_STREQ(name, c.name) << c.source;
    VM_Free(name);
    EXPECT_STREQ(VM_GetSourceLineText(entry, c.source), c.text) << c.source << " @" << c.position;
  }
  EXPECT_EQ(VM_GetSourceLine(nullptr, "px", nullptr), -1);
  EXPECT_STREQ(VM_GetSourceLineText(nullptr, "px"), "<unknown source line>");

  // Three pairs with code offsets 0, 8 and 20. The lookup takes the last entry not past the
  // offset: 12 gives the pair at 8, and 20 matches its own pair.
  int32_t pairs[] = {0, 0, 8, 4, 20, 9};
  VMBuffer table;
  table.code = reinterpret_cast<const uint8_t*>(pairs);
  table.size = sizeof pairs;
  EXPECT_EQ(VM_FindLineEntry(&table, 12), &pairs[2]);
  EXPECT_EQ(VM_FindLineEntry(&table, 20), &pairs[4]);
  // With the first offset raised to 4, offset 2 lies before every entry and nothing is found.
  pairs[0] = 4;
  EXPECT_EQ(VM_FindLineEntry(&table, 2), nullptr);
  EXPECT_EQ(VM_FindLineEntry(nullptr, 2), nullptr);
  // The buffer only borrows the local array, so the pointer is dropped before the buffer goes out
  // of scope.
  table.code = nullptr;
}

}  // namespace

namespace {

TEST(VMTextBufferTest, AppendsFormattedTextAndGrows) {
  VMTextBuffer text;
  text.Output("%s (line %d)\n", "main", 3);
  EXPECT_STREQ(text.Text(), "main (line 3)\n");
  std::string chunk(10000, 'x');
  for (int i = 0; i < 12; ++i) text.Output("%s", chunk.c_str());
  // The first line is 14 characters with its newline, and twelve chunks of 10000 follow; the
  // terminating null is not counted.
  EXPECT_EQ(text.Length(), 14 + 120000);
  // The start is read again to show that growing kept the text written earlier.
  EXPECT_EQ(std::string(text.Text()).substr(0, 14), "main (line 3)\n");
}

}  // namespace

}  }  // namespace
