/*
 * Checks how a runtime error is laid out, where its report goes and whether it ends the game. A
 * report is printed on the error console, kept in ErrorLast and then, depending on the flags,
 * handed to a debugger or shown in a box; a pending room of -400 marks the game as ending. All of
 * this state is global and a fatal error silences later ones, so tests reset it between cases.
 * VM_Error adds its own outcomes: suppressed, ending the game, or ending the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_streams.h"
#include "foundation/console.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "interpreter/vm_error.h"
#include "runner/engine_hooks.h"
#include "world/events.h"

// This file's names stay its own when the test program is built from combined sources.
namespace { namespace VANTOR_UNITY_ID {

namespace {
const std::string kHashes(92, '#');
const std::string kBoxTop = "\r\n" + std::string(43, '_') + "\r\n";

// Collects the texts of message boxes instead of showing them. The hook holds a pointer to the
// fixture, so TearDown removes it before the fixture is destroyed.
struct ErrorTest : ::testing::Test {
  std::vector<std::string> shown;

  void SetUp() override {
    Reset();
    Host_SetMessageHook([this](const std::string& text) { shown.push_back(text); });
  }
  void TearDown() override {
    Host_SetMessageHook({});
    Reset();
  }
  // Static and callable in the middle of a test, for loops over cases. It restores the default
  // flags, under which errors are displayed, so a quiet case must turn displayErrors off again
  // afterwards. It does not empty the list of shown boxes.
  static void Reset() {
    Error_ResetState();
    Run_PendingRoom = -1;
    Run_HasExitGame = false;
    Run_CommandLineFlags = {};
    Game_Options = {};
    VMIgnoreErrors = false;
    VMErrorRaised = false;
    Current_Event_Object = 0;
    Current_Event_Type = 0;
    Current_Event_Number = 0;
    Current_Event_Action = 0;
  }
  // Gives "" both when no error is stored and when the stored one has no text; tests that must
  // tell these apart look at ErrorLast itself.
  static std::string LastError() {
    return ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
  }
};

}  // namespace

TEST_F(ErrorTest, MessageBoxLayoutJoinsLineEndPairsAndExpandsTabs) {
  // Both "\r\n" and "\n\n" count as one line end and come out as a single "\r\n"; the tab becomes
  // seven spaces. The second argument ends up in continueFlag.
  EXPECT_TRUE(Error_ShowMessageBox("a\r\nb\n\nc\td", true));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], kBoxTop + "a\r\nb\r\nc       d");
  EXPECT_EQ(ErrorForm->continueFlag, 1);

  // Seven spaces per tab, however many: the layout is never cut.
  shown.clear();
  Error_ShowMessageBox((std::string(100, '\t') + "end").c_str(), false);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], kBoxTop + std::string(700, ' ') + "end");
  EXPECT_EQ(ErrorForm->continueFlag, 0);
}

TEST_F(ErrorTest, ALongNameIsShownCutAtACharacterBoundaryAndMarked) {
  // Names are cut at 960 bytes. After the leading "x" the two-byte letters start at odd offsets,
  // so one covers bytes 959 and 960 and the cut falls back to 959. The three-byte letter starts at
  // 958, so there 958 bytes are kept.
  const std::string twoByte = "\xC3\x84";
  std::string letters;  // "x", then two-byte letters: byte 960 is inside one
  for (letters = "x"; letters.size() < 1101;) letters += twoByte;
  std::string wide;  // a three-byte letter on bytes 958 to 960
  wide = std::string(958, 'x') + "\xE2\x82\xAC" + std::string(100, 'x');
  const struct {
    const char* what;
    const char* name;
    std::string shown;
  } cases[] = {
      {"none", nullptr, ""},
      {"empty", "", ""},
      {"short", "rm_a", "rm_a"},
      {"at the limit", "", std::string(960, 'x')},
      {"one past the limit", "", std::string(960, 'x') + "...(cut from 961 bytes)"},
      {"two-byte letters", "", letters.substr(0, 959) + "...(cut from 1101 bytes)"},
      {"a three-byte letter", "", std::string(958, 'x') + "...(cut from 1061 bytes)"},
      {"a megabyte", "", std::string(960, 'x') + "...(cut from 1048576 bytes)"},
      // Four continuation bytes from 957 on belong to no character: cut at the limit.
      {"stray continuation bytes", "", std::string(957, 'x') + "\x84\x84\x84...(cut from 1000 bytes)"},
  };
  // Matched to the cases by index, so both lists must keep the same order. Entry 0 is replaced by
  // a null pointer in the loop.
  const std::string names[] = {"",      "",   "rm_a", std::string(960, 'x'), std::string(961, 'x'),
                               letters, wide, std::string(1 << 20, 'x'),
                               std::string(957, 'x') + "\x84\x84\x84\x84" + std::string(39, 'x')};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The kept text is taken by its length and the marker is a separate field, empty when nothing
    // was cut.
    const SReportName shown = Error_ReportName(i == 0 ? nullptr : names[i].c_str());
    EXPECT_EQ(std::string(shown.text, size_t(shown.length)) + shown.marker, cases[i].shown);
  }
}

namespace {
// The event a long-name test reports from, and what its debugger was handed.
SErrorEvent g_longEvent{};
// At namespace scope so that the hooks, lambdas without captures, can reach them.
std::vector<std::string> g_debuggerGot;
bool g_debuggerConnected = false;
}  // namespace

// A runtime error whose event and owner have names of 100,000 bytes (tabs and
// two-byte letters among them): the report keeps its message and stays small
// on the console, in error_last, in the box and in a connected debugger.
TEST_F(ErrorTest, LongNamesLeaveTheErrorInEveryCopyOfTheReport) {
  std::string name = "n";
  while (name.size() < 100000) name += (name.size() % 7 == 0) ? "\t" : "\xC3\x84";
  const std::string marker = "...(cut from " + std::to_string(name.size()) + " bytes)";
  struct SRestore {
    // A destructor, so the engine's own hooks come back even when a failed ASSERT leaves the test
    // early.
    ~SRestore() {
      g_debuggerConnected = false;
      Engine_RegisterHooks();
    }
  } restore;
  Error_SetEventHook([] { return g_longEvent; });
  // The return value says whether a debugger took the report: true means no box is shown, false
  // leaves it to the box.
  Error_SetDebuggerHook([](const std::string& laidOut) {
    if (!g_debuggerConnected) return false;
    g_debuggerGot.push_back(laidOut);
    return true;
  });
  // The action number is printed one higher than stored, so 0 reads "action number 1", and no
  // blank stands between "time step" and its number.
  const struct {
    const char* what;
    SErrorEvent event;
    std::string lines;
  } cases[] = {
      {"room creation code", {0, false, 0, "", name.c_str(), EPlacedCode::kRoomCreation},
       "room creation code\nfor room "},
      {"instance creation code", {0, false, 100001, "", name.c_str(), EPlacedCode::kInstanceCreation},
       "creation code of instance 100001\nfor object "},
      {"time line moment", {0, true, 5, "", name.c_str()}, "action number 1\nat time step5\nof time line "},
      {"event", {0, false, 0, name.c_str(), name.c_str()}, "action number 1\nof "},
  };
  for (const auto& c : cases) {
    for (const bool debugger : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (debugger ? " with a debugger" : " in the box"));
      Reset();
      shown.clear();
      g_debuggerGot.clear();
      g_debuggerConnected = debugger;
      g_longEvent = c.event;
      auto [out, err] = Captured([] { Error_ShowRuntime("DoDiv :: Divide by zero", false); });
      const std::string message = ":\n\n\nDoDiv :: Divide by zero\n";
      // The header and the marker with the message are searched for separately, because the
      // shortened name stands between them.
      EXPECT_NE(err.find("ERROR!!! :: " + kHashes + "\nERROR in\n" + c.lines), std::string::npos);
      EXPECT_NE(err.find(marker + message), std::string::npos);
      // The full name alone would be 100,000 bytes or more, so this bound fails if one slips
      // through uncut.
      EXPECT_LT(err.size(), 5000u);
      EXPECT_NE(LastError().find(marker + message), std::string::npos);
      const std::vector<std::string>& boxes = debugger ? g_debuggerGot : shown;
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(debugger ? shown.size() : g_debuggerGot.size(), 0u);
      // The laid-out copy joins the first two of the three line feeds after the colon into one
      // line end, so two remain.
      EXPECT_NE(boxes[0].find(marker + ":\r\n\r\nDoDiv :: Divide by zero\r\n"), std::string::npos);
    }
  }
}

TEST_F(ErrorTest, AMessagePastItsBufferIsCutAtACharacterBoundary) {
  Run_CommandLineFlags.displayErrors = false;
  // With this set, VM_Error returns after reporting; otherwise it would end the test process with
  // status 1.
  Run_HasExitGame = true;
  std::string letters = "xx";
  while (letters.size() < 1500) letters += "\xC3\x84";
  Captured([&] { VM_Error("%s", letters.c_str()); });
  // 1,023 bytes would end inside a letter: the message keeps 1,022.
  EXPECT_NE(LastError().find("\n\n\n" + letters.substr(0, 1022) + "\n"), std::string::npos);
}

TEST_F(ErrorTest, NonFatalRuntimeErrorWithoutDisplayOutsideAnyScript) {
  Run_CommandLineFlags.displayErrors = false;
  auto [out, err] = Captured([] { Error_ShowRuntime("boom", false); });

  // With the event state all zero, the header names the first action of the Create event, and
  // without an object the owner reads "<undefined>". The report ends in its own newline and the
  // console adds another.
  const std::string report = kHashes + "\nERROR in\naction number 1\nof Create Event\nfor object <undefined>:\n\n\nboom\n" +
                             kHashes + "\n";
  EXPECT_EQ(err, "ERROR!!! :: " + report + "\n");
  EXPECT_EQ(out, "");
  EXPECT_TRUE(ErrorOccurred);
  EXPECT_EQ(LastError(), report);
  EXPECT_EQ(ErrorLast->m_Size, static_cast<int32_t>(report.size()));
  EXPECT_FALSE(ErrorFatalShown);
  EXPECT_EQ(Run_PendingRoom, -1);
  EXPECT_TRUE(shown.empty());
}

TEST_F(ErrorTest, RuntimeHeaderForms) {
  Run_CommandLineFlags.displayErrors = false;
  struct Case {
    int32_t type, number, action;
    bool fatal;
    const char* header;
  };
  const Case cases[] = {
      {EVENT_TIMELINE_MOMENT, 7, 0, true,
       "FATAL ERROR in\naction number 1\nat time step7\nof time line <undefined>:\n\n\nmsg"},
      {7, 62, 2, false, "ERROR in\naction number 3\nof Async Event: HTTP\nfor object <undefined>:\n\n\nmsg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // The first case is fatal, and without a reset the second error would be ignored.
    Reset();
    Run_CommandLineFlags.displayErrors = false;
    Current_Event_Type = c.type;
    Current_Event_Number = c.number;
    Current_Event_Action = c.action;
    Captured([&] { Error_ShowRuntime("msg", c.fatal); });
    EXPECT_EQ(LastError(), kHashes + "\n" + c.header + "\n" + kHashes + "\n");
  }
}

TEST_F(ErrorTest, WhenTheErrorEndsTheGame) {
  struct Case {
    const char* name;
    bool headless, display, fatal, everyErrorFatal;
    bool boxShown;
    int32_t pendingRoom;
  };
  // The game ends when the error is fatal, when the option makes every error fatal, or when a box
  // is shown with no debugger connected. Headless suppresses the box and with it that last reason,
  // so a non-fatal error goes on even with display switched on.
  const Case cases[] = {
      {"quiet non-fatal goes on", false, false, false, false, false, -1},
      {"box without debugger ends the game", false, true, false, false, true, -400},
      {"fatal shown in the box", false, true, true, false, true, -400},
      {"headless shows no box and goes on", true, true, false, false, false, -1},
      {"headless fatal", true, true, true, false, false, -400},
      {"option makes every error fatal", false, false, false, true, false, -400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    shown.clear();
    Run_CommandLineFlags.headless = c.headless;
    Run_CommandLineFlags.displayErrors = c.display;
    Game_Options.everyErrorFatal = c.everyErrorFatal;
    auto [out, err] = Captured([&] { Error_Show("bad thing", c.fatal); });
    // Printed once, on the error console, whether the box shows it or not.
    EXPECT_EQ(err, "ERROR!!! :: bad thing\n");
    EXPECT_EQ(out, "");
    EXPECT_EQ(Run_PendingRoom, c.pendingRoom);
    EXPECT_EQ(ErrorFatalShown, c.pendingRoom == -400);
    EXPECT_TRUE(ErrorOccurred);
    if (c.boxShown) {
      EXPECT_EQ(shown, std::vector<std::string>{kBoxTop + "bad thing"});
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(ErrorTest, ErrorsAfterAFatalOneAreIgnored) {
  Run_CommandLineFlags.displayErrors = false;
  // A fatal error closes reporting: neither entry point may print again or replace the stored
  // text.
  Captured([] { Error_Show("first", true); });
  auto [out, err] = Captured([] {
    Error_Show("second", false);
    Error_ShowRuntime("third", true);
  });
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  EXPECT_EQ(LastError(), "first");
}

TEST_F(ErrorTest, NullTextIsAnEmptyError) {
  Run_CommandLineFlags.displayErrors = false;
  // An earlier text is stored first, so the empty one below proves that it was replaced and not
  // merely never set.
  Captured([] { Error_Show("earlier", false); });
  auto [out, err] = Captured([] { Error_Show(nullptr, false); });
  EXPECT_EQ(err, "ERROR!!! :: \n");
  ASSERT_NE(ErrorLast, nullptr);
  EXPECT_EQ(ErrorLast->m_Size, 0);
  EXPECT_EQ(LastError(), "");
}

TEST_F(ErrorTest, VMErrorSuppressedWhileErrorsAreIgnored) {
  // While errors are ignored only VMErrorRaised records the failure: nothing is printed, stored or
  // counted as an error.
  VMIgnoreErrors = true;
  auto [out, err] = Captured([] { VM_Error("DoDiv :: %s", "Divide by zero"); });
  EXPECT_TRUE(VMErrorRaised);
  EXPECT_FALSE(ErrorOccurred);
  EXPECT_EQ(ErrorLast, nullptr);
  EXPECT_EQ(out + err, "");
}

TEST_F(ErrorTest, VMErrorWithExitGameEndsTheGameOnly) {
  Run_CommandLineFlags.displayErrors = false;
  Run_HasExitGame = true;
  // The error is reported as fatal and the room request ends the game, but control returns here
  // and VMErrorRaised stays false.
  Captured([] { VM_Error("DoDiv :: %s", "Divide by zero"); });
  EXPECT_EQ(Run_PendingRoom, -400);
  EXPECT_NE(LastError().find("FATAL ERROR in\n"), std::string::npos);
  EXPECT_NE(LastError().find("\n\n\nDoDiv :: Divide by zero\n"), std::string::npos);
  EXPECT_FALSE(VMErrorRaised);
}

TEST_F(ErrorTest, VMErrorEndsTheProcessWithStatus1) {
  Run_CommandLineFlags.displayErrors = false;
  // EXPECT_EXIT runs the call in a child process, so the exit does not stop the test program. The
  // pattern is matched against the child's error stream, and its middle part spans the lines
  // between the header and the message.
  EXPECT_EXIT(VM_Error("Pop :: %s", "Execution Error"), testing::ExitedWithCode(1),
              "ERROR!!! :: #+\nFATAL ERROR in\n(.|\n)*Pop :: Execution Error\n");
}

}  }  // namespace
