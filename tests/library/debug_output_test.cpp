/*
 * Runs the debug and external-library handlers directly, without game instances, and checks what
 * they print, return or change in global flags. The fixture resets the error state, switches to
 * headless mode and hooks the message dialogs, then undoes this so that later tests start alike.
 * Printed is the common path: it captures standard output around one handler call and releases the
 * arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "interpreter/interpreter_services.h"
#include "library/debug_output.h"
#include "runner/command_line.h"

namespace { namespace VANTOR_UNITY_ID {

struct DebugOutputTest : ::testing::Test {
  std::vector<std::string> shown;
  void SetUp() override {
    Error_ResetState();
    Run_CommandLineFlags.headless = true;
    // The hook holds a pointer to this fixture, so TearDown must remove it before the object is
    // destroyed.
    Host_SetMessageHook([this](const std::string& text) { shown.push_back(text); });
  }
  void TearDown() override {
    Host_SetMessageHook({});
    Run_CommandLineFlags.headless = false;
    Error_ResetState();
    Run_PendingRoom = -1;
  }
};

SValue Real(double value) {
  SValue v{};
  SValue_SetReal(v, value);
  return v;
}

SValue Text(const std::string& text) {
  SValue v{};
  SValue_InitString(v, text.c_str());
  return v;
}

// Takes over the arguments: strings inside them are freed here, so the caller must not free or use
// them again.
std::string Printed(void (*handler)(SValue&, CGameInstance*, CGameInstance*, int, SValue*), std::vector<SValue> args) {
  SValue result = Real(0);
  ::testing::internal::CaptureStdout();
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  std::string out = ::testing::internal::GetCapturedStdout();
  for (SValue& arg : args) SValue_Free(arg);
  SValue_Free(result);
  return out;
}

TEST_F(DebugOutputTest, ShowDebugMessagePrintsTheTextForm) {
  struct SCase {
    SValue value;
    std::string printed;
  };
  // With at most 1,023 bytes to a line, 3,000 letters split into 1,023 + 1,023 + 954, with a
  // newline after each piece.
  const std::string long3000(3000, 'a');
  std::vector<SCase> cases;
  cases.push_back({Real(3), "3\n"});
  cases.push_back({Real(2.5), "2.50\n"});
  // The percent signs must come out unchanged, which shows that the text is not used as a format
  // string.
  cases.push_back({Text("100%s of %d"), "100%s of %d\n"});
  cases.push_back({Text(long3000), std::string(1023, 'a') + "\n" + std::string(1023, 'a') + "\n" + std::string(954, 'a') + "\n"});
  // Two-byte letters after "xx": byte 1,023 of each piece would be inside one, so each piece keeps 1,022.
  auto letters = [](size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i) text += "\xC3\x84";
    return text;
  };
  // The first piece is 2 + 510 * 2 = 1,022 bytes and the second 511 * 2 = 1,022, leaving 478
  // letters.
  cases.push_back({Text("xx" + letters(1499)),
                   "xx" + letters(510) + "\n" + letters(511) + "\n" + letters(478) + "\n"});
  for (SCase& c : cases) {
    EXPECT_EQ(Printed(F_SHOW_Debug_Message, {c.value}), c.printed);
  }
}

TEST_F(DebugOutputTest, ExternalDefineReportsAndFails) {
  struct SCase {
    std::vector<double> numbers;  // after the library and function names
    const char* message;
  };
  // The third number is the argument count, and one type per argument must follow it. A count of 2
  // with two types passes the checks and fails at the definition itself, while a third type is a
  // wrong number of arguments. In the row with 5 arguments, type 1 marks the string that is
  // refused.
  const SCase cases[] = {
      {{0, 0, 2, 0, 0}, "Error defining an external function."},
      {{0, 0, 2, 0, 0, 0}, "Wrong number of arguments to external_define()"},
      {{0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "DLL functions can have at most 16 arguments"},
      {{0, 0, 5, 1, 0, 0, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
      {{}, "Wrong number of arguments to external_define()"},
  };
  for (const SCase& c : cases) {
    // Errors and the pending room are reset for each row so that one failure cannot affect the
    // next check.
    Error_ResetState();
    Run_PendingRoom = -1;
    std::vector<SValue> args = {Text("lib.so"), Text("fn")};
    for (double n : c.numbers) args.push_back(Real(n));
    SValue result = Real(0);
    ::testing::internal::CaptureStderr();
    F_EXTERNAL_Define(result, nullptr, nullptr, int(args.size()), args.data());
    std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result.val, -1) << c.message;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(Run_PendingRoom, -1) << "not fatal";
    for (SValue& arg : args) SValue_Free(arg);
  }
}

TEST_F(DebugOutputTest, ExternalCallsAnswerWithoutCalling) {
  struct SCase {
    std::vector<double> args;
    double result;
  };
  const SCase cases[] = {{{-5}, -1}, {{0, 1, 2}, 0}, {{}, -1}};
  for (const SCase& c : cases) {
    std::vector<SValue> args;
    for (double n : c.args) args.push_back(Real(n));
    // Starting at 7, which no row expects, proves that the handler sets the result.
    SValue result = Real(7);
    F_EXTERNAL_Call(result, nullptr, nullptr, int(args.size()), args.data());
    EXPECT_EQ(result.val, c.result);
  }
}

TEST_F(DebugOutputTest, DebugEventCommandsCompareTheirPrefix) {
  VM_TraceFlag = false;
  // The trailing X is ignored, since the text need only begin with the command.
  Printed(F_DEBUG_Event, {Text("VMTraceOnX")});
  EXPECT_TRUE(VM_TraceFlag);
  Printed(F_DEBUG_Event, {Text("VMTraceOff")});
  EXPECT_FALSE(VM_TraceFlag);
  VM_MultithreadGC = true;
  Printed(F_DEBUG_Event, {Text("MultithreadGCOff")});
  EXPECT_FALSE(VM_MultithreadGC);
  // Switches the flag back on, as the command above left it off.
  VM_MultithreadGC = true;
  EXPECT_NE(Printed(F_DEBUG_Event, {Text("DumpMe")}).find("Total memory used = "), std::string::npos);
}

TEST_F(DebugOutputTest, OverlaySwitchTouchesOnlyItsBit) {
  DebugOverlay_Flags = 0x11;
  Printed(F_SHOW_Debug_Overlay, {Real(1)});
  // Switching on sets bit 0x02, turning 0x11 into 0x13; the other bits belong to other settings
  // and must survive.
  EXPECT_EQ(DebugOverlay_Flags, 0x13);
  Printed(F_SHOW_Debug_Overlay, {Real(0)});
  EXPECT_EQ(DebugOverlay_Flags, 0x11);
  DebugOverlay_Flags = 0;
}

}  }  // namespace
