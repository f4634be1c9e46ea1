/*
 * Checks what the console channels write and what travels beside them: the copy mirrored into the
 * debugger's output buffer and the message box. Tests capture the standard streams before the
 * calls, then compare what arrived with the expected text. The mirror flag and the buffer are
 * globals, so the fixture resets them before and after a test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/console.h"
#include "host/dialogs.h"
#include "network/debug_interface.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
struct ConsoleTest : ::testing::Test {
  void SetUp() override {
    Debug_ClearOutput();
    Debug_MirrorConsole = false;
  }
  void TearDown() override {
    Debug_ClearOutput();
    Debug_MirrorConsole = false;
  }
};
}  // namespace

TEST_F(ConsoleTest, DebugConsoleDropsOneTrailingNewlineAndMirrorsTheLineUnchanged) {
  struct Case {
    const char* text;
    const char* log;
  };
  // The log line ends in one newline of the console's own, after one trailing newline of the text
  // is dropped: "one\n" stays "one\n", "two\n\n" keeps both, and an empty text still logs "\n".
  const Case cases[] = {
      {"plain", "plain\n"},
      {"one\n", "one\n"},
      {"two\n\n", "two\n\n"},
      {"", "\n"},
      {"\n", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Debug_ClearOutput();
    Debug_MirrorConsole = true;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    DebugConsole->Output("%s", c.text);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, c.log);
    EXPECT_EQ(err, "");
    EXPECT_EQ(Debug_GetOutput(), c.text);
  }
}

TEST_F(ConsoleTest, ChannelsGoToTheirOwnStreams) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  ErrorConsole->Output("ERROR!!! :: %s\n", "bad");
  // This line must appear in neither stream, since both comparisons below are exact.
  ReleaseConsole->Output("Create Window\n");
  DebugConsole->Output("trace %d\n", 7);
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "trace 7\n");
  EXPECT_EQ(err, "ERROR!!! :: bad\n");
  EXPECT_EQ(Debug_GetOutput(), "");  // mirroring off
}

// A message past the line buffer is written whole, to the log and to the
// mirror alike: none loses its end, and none is cut inside a character.
TEST_F(ConsoleTest, LongLinesAreWrittenWhole) {
  std::string twoByte;
  while (twoByte.size() < 3001) twoByte += "\xC3\x84";  // a character across byte 1,023
  const std::string texts[] = {
      std::string(3000, 'x'),
      std::string(1023, 'x'),
      std::string(1024, 'x'),
      std::string(1026, 'x'),
      "x" + twoByte,
      std::string(1022, 'x') + "\xE2\x82\xAC",  // a three-byte character ending at byte 1,025
      std::string(1500, 'x') + "\n" + std::string(1500, 'y'),
      std::string(1 << 20, 'z'),
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    Debug_ClearOutput();
    Debug_MirrorConsole = true;
    testing::internal::CaptureStdout();
    DebugConsole->Output("%s\n", text.c_str());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(out == text + "\n");
    // The mirror is compared only for texts that fit its buffer of 32,766 bytes; the megabyte text
    // does not.
    if (text.size() < 32000) {
      EXPECT_TRUE(Debug_GetOutput() == text + "\n");
    }
  }
}

// An append that does not fit is dropped whole, not cut: 32,760 + 7 is refused and leaves the size
// alone, so the next 6 bytes still fit.
TEST_F(ConsoleTest, DebuggerOutputBufferDropsWhatDoesNotFit) {
  Debug_AppendOutput(std::string(32760, 'a').c_str());
  Debug_AppendOutput("1234567");  // would make 32767
  Debug_AppendOutput("123456");   // makes exactly 32766
  EXPECT_EQ(Debug_GetOutput().size(), 32766u);
  EXPECT_EQ(Debug_GetOutput().substr(32760), "123456");
}

TEST_F(ConsoleTest, TraceShowMessagePrintsThenShowsTheBox) {
  std::vector<std::string> shown;
  Host_SetMessageHook([&](const std::string& text) { shown.push_back(text); });
  testing::internal::CaptureStdout();
  Trace_ShowMessage("hello");
  std::string out = testing::internal::GetCapturedStdout();
  // The hook refers to the local vector, so it must be gone before the test returns.
  Host_SetMessageHook({});
  EXPECT_EQ(out, "Vantor: hello\n");
  EXPECT_EQ(shown, std::vector<std::string>{"hello"});
}

}  }  // namespace
