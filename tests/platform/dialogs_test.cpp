// Dialogs without a window: the scripted answers (file and hook) taken in
// order by every kind, the cancelled answer when there is none, the
// asynchronous dialog queue one at a time, and the interaction built-ins
// (message texts, get_integer, what each form does to the input state).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ide_client.h"
#include "fifo_guard.h"
#include "foundation/args.h"
#include "foundation/async_requests.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/file_layer.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "library/ds_async.h"
#include "library/ds_map.h"
#include "network/debug_interface.h"
#include "network/debug_server.h"
#include "network/network_services.h"
#include "library/library_services.h"
#include "platform/dialog_functions.h"
#include "platform/input_query.h"
#include "platform/io_input.h"
#include "platform/push_notifications.h"

namespace { namespace VANTOR_UNITY_ID {

// Looks a built-in up by name and registers the dialog functions only when the first lookup
// misses, so a test needs no registration step of its own. A name still missing after that gives
// nullptr, which SCall reports as a failed expectation.
TBuiltinHandler Handler(const char* name) {
  int32_t index = -1;
  if (!Code_Function_Find(name, index)) {
    Interaction_RegisterDialogFunctions();
    if (!Code_Function_Find(name, index)) return nullptr;
  }
  const char* n;
  TBuiltinHandler handler = nullptr;
  int32_t argc, flag;
  Code_Function_GetInfo(index, n, handler, argc, flag);
  return handler;
}

SValue Real(double v) {
  SValue value{};
  SValue_SetReal(value, v);
  return value;
}
// The value returned owns its string, so whoever takes it must pass it to SValue_Clear, as Find
// does with its key and SCall with its arguments.
SValue Text(const char* text) {
  SValue value{};
  SValue_SetString(value, text);
  return value;
}

// One call of a built-in by name; owns its arguments and result.
struct SCall {
  // Cleared by the destructor, so a value handed in must not be cleared or used again by the
  // caller. A test that needs its value later passes a copy made with SValue_Copy.
  std::vector<SValue> args;
  SValue result{};
  // The call happens here, in the constructor, so an SCall that goes out of scope at once is still
  // a complete call. Without a handler the result stays zero-initialised and the test goes on.
  SCall(const char* name, std::vector<SValue> values) : args(std::move(values)) {
    TBuiltinHandler handler = Handler(name);
    EXPECT_NE(handler, nullptr) << name;
    if (handler) handler(result, nullptr, nullptr, int(args.size()), args.empty() ? nullptr : args.data());
    Arg_ReleaseScratch();
  }
  ~SCall() {
    for (SValue& a : args) SValue_Clear(a);
    SValue_Clear(result);
  }
  // Gives "" for a result that is no string as well as for an empty string, so a test that must
  // tell them apart also checks result.kind.
  std::string String() const {
    return result.kind == VALUE_STRING && result.pRefString && result.pRefString->m_pString
               ? result.pRefString->m_pString
               : "";
  }
};

// The value under the key, or null.
const SValue* Find(CDsMap* map, const char* key) {
  // The key is only needed for the lookup and is cleared before returning. The pointer handed back
  // is for reading while the map exists, so callers finish with it before DsMap_DestroyById.
  SValue name = Text(key);
  const SValue* value = map->FindValue(name);
  SValue_Clear(name);
  return value;
}

// The text comes before the user name and password, which is why login answers pass "" in second
// place.
SHostAnswer Answer(SHostAnswer::EKind kind, std::string text = "", std::string user = "", std::string password = "") {
  SHostAnswer answer;
  answer.kind = kind;
  answer.text = std::move(text);
  answer.user = std::move(user);
  answer.password = std::move(password);
  return answer;
}

// The answer queue, both hooks and the dialog queue are process-wide, so the fixture empties them
// on both sides of each test. An answer left over would otherwise be taken by the first dialog of
// the next test.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    Host_ClearAnswers();
    Host_SetDialogHook({});
    Host_SetMessageHook({});
    InputQuery_Reset();
    Run_Version2 = false;
  }
  // Many hooks capture locals of the test body by reference. They are dropped here because those
  // locals are gone once the body returns.
  void TearDown() override {
    Host_ClearAnswers();
    Host_SetDialogHook({});
    Host_SetMessageHook({});
    InputQuery_Reset();
  }
};

TEST_F(Dialogs, AnswersFileReadsEveryFormAndRefusesBadLines) {
  std::vector<SHostAnswer> answers;
  std::string error;
  ASSERT_TRUE(Host_ParseAnswers("yes\nno\n; a comment\n\nok\ncancel\ntext 12 apples\ntext \nlogin bob pa#ss\n"
                                "login \"\" secret\r\n",
                                "a.txt", answers, error))
      << error;
  // Ten lines give eight answers: the line starting with a semicolon and the blank one are
  // skipped.
  ASSERT_EQ(answers.size(), 8u);
  EXPECT_EQ(answers[0].kind, SHostAnswer::kYes);
  EXPECT_EQ(answers[1].kind, SHostAnswer::kNo);
  EXPECT_EQ(answers[2].kind, SHostAnswer::kOk);
  EXPECT_EQ(answers[3].kind, SHostAnswer::kCancel);
  // The text is the whole rest of the line, inner spaces included, and "text " with nothing behind
  // it is a valid empty answer.
  EXPECT_EQ(answers[4].text, "12 apples");
  EXPECT_EQ(answers[5].kind, SHostAnswer::kText);
  EXPECT_EQ(answers[5].text, "");
  EXPECT_EQ(answers[6].user, "bob");
  // A # inside a word is an ordinary character and starts no comment.
  EXPECT_EQ(answers[6].password, "pa#ss");
  // A pair of quotes stands for an empty user name. The same line ends in \r\n, and the password
  // check below shows that the \r is not kept.
  EXPECT_EQ(answers[7].user, "");
  EXPECT_EQ(answers[7].password, "secret");

  const struct {
    const char* text;
    const char* message;
  } kBad[] = {
      {"maybe\n", "a.txt:1: unknown answer maybe"},
      {"yes\nyes please\n", "a.txt:2: yes takes nothing after it"},
      {"login bob\n", "a.txt:1: login needs a user name and a password"},
  };
  for (const auto& bad : kBad) {
    std::vector<SHostAnswer> none;
    EXPECT_FALSE(Host_ParseAnswers(bad.text, "a.txt", none, error));
    // rfind with position 0 can match only at the start, so this asks whether the error begins
    // with the message and allows more text after it.
    EXPECT_EQ(error.rfind(bad.message, 0), 0u) << error;
  }
  EXPECT_FALSE(Host_LoadAnswers("/nonexistent/answers.txt", error));
}

TEST_F(Dialogs, ScriptedAnswersAreTakenInOrderByEveryKind) {
  // Six answers for the six dialogs below, taken strictly in this order. The message takes the
  // first OK, and Host_QueueAnswer(true) serves the question as a yes.
  Host_QueueDialogAnswer(Answer(SHostAnswer::kOk));
  Host_QueueAnswer(true);
  Host_QueueDialogAnswer(Answer(SHostAnswer::kText, "typed"));
  Host_QueueDialogAnswer(Answer(SHostAnswer::kLogin, "", "ann", "pw"));
  Host_QueueDialogAnswer(Answer(SHostAnswer::kCancel));
  Host_QueueDialogAnswer(Answer(SHostAnswer::kOk));
  Host_ShowMessage("first");
  EXPECT_TRUE(Host_AskQuestion("c", "sure?"));
  std::string text, user, password;
  EXPECT_TRUE(Host_GetString("c", "name?", "default", text));
  // The typed text wins over the offered "default", which counts only when the answer is a plain
  // OK, as in the last string dialog.
  EXPECT_EQ(text, "typed");
  EXPECT_TRUE(Host_GetLogin("u", "p", user, password));
  EXPECT_EQ(user, "ann");
  EXPECT_EQ(password, "pw");
  EXPECT_FALSE(Host_GetString("c", "again?", "x", text));  // cancel
  EXPECT_TRUE(Host_GetString("c", "keep?", "kept", text));  // OK on the default
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(Host_AnswersLeft(), 0u);
  // None left and no window: cancelled.
  EXPECT_FALSE(Host_AskQuestion("c", "nobody there?"));
  EXPECT_FALSE(Host_GetLogin("u", "p", user, password));
}

TEST_F(Dialogs, TheHookAnswersBeforeTheQueueAndMayPass) {
  std::vector<std::string> seen;
  // Returning nullopt passes the dialog on to the queue, while returning an answer leaves the
  // queue untouched. The hook is called for every dialog here, so seen lists all three.
  Host_SetDialogHook([&](const SHostDialog& dialog) -> std::optional<SHostAnswer> {
    seen.push_back(dialog.text + "|" + dialog.defaultText);
    if (dialog.kind == EHostDialog::kQuestion) return Answer(SHostAnswer::kNo);
    return std::nullopt;
  });
  Host_QueueDialogAnswer(Answer(SHostAnswer::kText, "from the queue"));
  Host_QueueAnswer(true);
  EXPECT_FALSE(Host_AskQuestion("c", "q?"));  // the hook's no; the queue stays
  std::string text;
  EXPECT_TRUE(Host_GetString("c", "p", "d", text));
  EXPECT_EQ(text, "from the queue");  // the hook passed: the oldest queued answer
  // Two were queued and only the text has been taken, so the yes is still there for the next
  // dialog.
  EXPECT_EQ(Host_AnswersLeft(), 1u);
  // The oldest answer is taken whatever its kind: a yes is no text.
  EXPECT_FALSE(Host_GetString("c", "p2", "d", text));
  // The extra parentheses keep the commas of the braced list from being read as separate macro
  // arguments.
  EXPECT_EQ(seen, (std::vector<std::string>{"q?|", "p|d", "p2|d"}));
}

// The asynchronous queue: each dialog shown once the one before was
// delivered, answers by kind as the events carry them.
TEST_F(Dialogs, AsynchronousDialogsCompleteOneAtATimeOldestFirst) {
  std::vector<std::string> shown;
  Host_SetDialogHook([&](const SHostDialog& dialog) -> std::optional<SHostAnswer> {
    shown.push_back(dialog.kind == EHostDialog::kLogin ? "login " + dialog.defaultText + "/" + dialog.defaultPassword
                                                       : dialog.text);
    return std::nullopt;
  });
  // The message goes to this hook and takes no scripted answer, so "12abc" is still the oldest
  // when the input dialog is shown, and the login answer follows it.
  Host_SetMessageHook([&](const std::string& text) { shown.push_back("message " + text); });
  Host_QueueDialogAnswer(Answer(SHostAnswer::kText, "12abc"));
  Host_QueueDialogAnswer(Answer(SHostAnswer::kLogin, "", "bob", "pa#ss"));
  const int32_t message = InputQuery_QueueMessage("cap", "hello");
  const int32_t input = InputQuery_QueueInput("cap", "how many?", "3");
  const int32_t login = InputQuery_QueueLogin("u", "p");
  EXPECT_EQ(shown, std::vector<std::string>{"message hello"});  // only the first is shown
  // The dialog already shown counts as pending until its event has been delivered.
  EXPECT_EQ(InputQuery_Pending(), 3);

  std::vector<std::string> events;
  // Walk the records as the runner's pass does, reading the maps it makes.
  for (int round = 0; round < 3 && HttpRequest_List; ++round) {
    for (HTTP_REQ_CONTEXT* record = HttpRequest_List; record; record = record->m_pNext) {
      // A dialog that has not been shown and answered yet has a record that is not done, so it is
      // left for a later round.
      if (record->m_Status != HTTP_STATUS_DONE) continue;
      // Taken off the list first, because the record is deleted below and the list must not keep a
      // pointer to it.
      HttpRequest_Unlink(record);
      int32_t map = -1;
      // The process function makes the map and hands its id back through the last argument. The
      // test then owns that map and destroys it after reading.
      EXPECT_EQ(record->m_pProcess(record, nullptr, &map), 63);
      CDsMap* values = DsMap_GetById(map);
      ASSERT_NE(values, nullptr);
      std::string line = std::to_string(record->m_ID);
      for (const char* key : {"status", "result", "value", "username", "password"}) {
        const SValue* v = Find(values, key);
        // Absent keys are left out of the line, so the comparison also proves what an event does
        // not carry: the message has a status and nothing else.
        if (!v) continue;
        line += std::string(" ") + key + "=" +
                (v->kind == VALUE_STRING ? std::string(v->pRefString->m_pString) : std::to_string(int(v->val)));
      }
      events.push_back(line);
      DsMap_DestroyById(map);
      delete record;
      // The record is deleted, so stepping on through its m_pNext would read freed memory. The
      // next round starts again from the head of the list.
      break;
    }
  }
  // The input event carries the answer twice: result is the text as typed, "12abc", and value is
  // the number it begins with, 12.
  EXPECT_EQ(events, (std::vector<std::string>{
                        std::to_string(message) + " status=0",
                        std::to_string(input) + " status=1 result=12abc value=12",
                        std::to_string(login) + " status=4 username=bob password=pa#ss",
                    }));
  // The second and third dialogs appear only now, each after the one before was processed. The
  // login shows the offered user name and password, u and p.
  EXPECT_EQ(shown, (std::vector<std::string>{"message hello", "how many?", "login u/p"}));
  EXPECT_EQ(InputQuery_Pending(), 0);
}

TEST_F(Dialogs, LoginAnswersKeepWhatTheFormHeld) {
  // Status 4 needs a user name. A cancel and a login with an empty user name both give 0, but the
  // second still delivers its password.
  const struct {
    SHostAnswer answer;
    int status;
    const char* user;
    const char* password;
  } kCases[] = {
      {Answer(SHostAnswer::kLogin, "", "abc", "x#y"), 4, "abc", "x#y"},
      {Answer(SHostAnswer::kCancel), 0, "", ""},
      {Answer(SHostAnswer::kLogin, "", "", "secret"), 0, "", "secret"},  // an empty user name keeps the password
  };
  for (const auto& c : kCases) {
    Host_ClearAnswers();
    Host_QueueDialogAnswer(c.answer);
    const int32_t id = InputQuery_QueueLogin("", "");
    HTTP_REQ_CONTEXT* record = HttpRequest_List;
    while (record && record->m_ID != id) record = record->m_pNext;
    ASSERT_NE(record, nullptr);
    // Done as soon as it is queued, since no other dialog is waiting and the answer was put in the
    // queue beforehand.
    ASSERT_EQ(record->m_Status, HTTP_STATUS_DONE);
    HttpRequest_Unlink(record);
    int32_t map = -1;
    // Besides filling the map this completes the dialog, so the one queued by the next case is
    // shown at once and does not wait behind it.
    record->m_pProcess(record, nullptr, &map);
    CDsMap* values = DsMap_GetById(map);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(Find(values, "status")->val, c.status);
    EXPECT_STREQ(Find(values, "username")->pRefString->m_pString, c.user);
    EXPECT_STREQ(Find(values, "password")->pRefString->m_pString, c.password);
    DsMap_DestroyById(map);
    delete record;
  }
}

// Without a box (no window) a message is written to standard error, and so
// is one a scripted answer dismisses; a message its caller prints itself (an
// error report) is written nowhere then, yet takes its scripted answer and
// goes to the test hook as any message does.
TEST_F(Dialogs, AMessageItsCallerPrintsIsWrittenOnlyToABox) {
  for (const bool printed : {false, true}) {
    SCOPED_TRACE(printed ? "printed by its caller" : "plain");
    auto show = [&](const char* text) {
      if (printed) Host_ShowPrintedMessage("caption", text);
      else Host_ShowMessageCaptioned("caption", text);
    };
    // Both messages are expected on standard error for the plain form, in the order shown, and
    // neither for the form its caller prints.
    const std::string written = printed ? "" : "no box\nanswered\n";
    testing::internal::CaptureStderr();
    show("no box");
    Host_QueueDialogAnswer(Answer(SHostAnswer::kOk));
    show("answered");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), written);
    // The OK has been used up in both passes, so a message written nowhere still takes its answer.
    EXPECT_EQ(Host_AnswersLeft(), 0u);
    std::vector<std::string> shown;
    Host_SetMessageHook([&](const std::string& text) { shown.push_back(text); });
    show("hooked");
    // The hook refers to shown, which ends with this pass of the loop, so it has to go before the
    // next pass shows a message.
    Host_SetMessageHook({});
    EXPECT_EQ(shown, std::vector<std::string>{"hooked"});
  }
}

TEST_F(Dialogs, MessageTextsFollowTheValueAndTheLineBreakRule) {
  std::vector<std::string> shown;
  Host_SetMessageHook([&](const std::string& text) { shown.push_back(text); });
  // A whole number prints without decimals and 1.5 with two. With Run_Version2 off, # becomes \r
  // and \# a plain #; with it on, # stays as it is.
  const struct {
    SValue value;
    bool version2;
    const char* expected;
  } kCases[] = {
      {Real(12), false, "12"},
      {Real(1.5), false, "1.50"},
      {Text("two#lines"), false, "two\rlines"},
      {Text("a \\# sign"), false, "a # sign"},
      {Text("two#lines"), true, "two#lines"},
  };
  for (const auto& c : kCases) {
    Run_Version2 = c.version2;
    // SCall clears what it is given, and the table's strings are needed again for the comparison
    // and the final clean-up, so each call gets its own copy.
    SValue copy{};
    SValue_Copy(copy, c.value);
    SCall call("show_message", {copy});
  }
  Run_Version2 = false;
  // Stops the test on a wrong count, because the loop below uses the same index for shown and
  // kCases.
  ASSERT_EQ(shown.size(), 5u);
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], kCases[i].expected) << i;
  for (const auto& c : kCases) {
    // The table is const, so a plain struct copy, which shares the string pointer, is cleared in
    // its place. The table's strings must not be read after this.
    SValue v = c.value;
    SValue_Clear(v);
  }
}

TEST_F(Dialogs, GetIntegerAndGetStringResults) {
  // The integer is read from the start of the text: "7 dwarves" gives 7, and "letters", with no
  // leading digits, gives 0.
  const struct {
    const char* name;
    SHostAnswer answer;
    uint32_t kind;
    double number;
    const char* text;
  } kCases[] = {
      {"get_integer", Answer(SHostAnswer::kText, "42"), VALUE_REAL, 42, ""},
      {"get_integer", Answer(SHostAnswer::kText, "7 dwarves"), VALUE_REAL, 7, ""},
      {"get_integer", Answer(SHostAnswer::kText, "letters"), VALUE_REAL, 0, ""},
      {"get_integer", Answer(SHostAnswer::kCancel), VALUE_REAL, 0, ""},  // no text: the result as it was
      {"get_string", Answer(SHostAnswer::kText, "hi"), VALUE_STRING, 0, "hi"},
      {"get_string", Answer(SHostAnswer::kCancel), VALUE_STRING, 0, ""},
  };
  std::vector<std::string> defaults;
  // Only records the default offered and passes, so the answers still come from the queue.
  Host_SetDialogHook([&](const SHostDialog& dialog) -> std::optional<SHostAnswer> {
    defaults.push_back(dialog.defaultText);
    return std::nullopt;
  });
  for (const auto& c : kCases) {
    Host_QueueDialogAnswer(c.answer);
    SCall call(c.name, {Text("prompt"), Real(10)});
    EXPECT_EQ(call.result.kind, c.kind) << c.name;
    if (c.kind == VALUE_REAL) { EXPECT_EQ(call.result.val, c.number) << c.name; }
    if (c.kind == VALUE_STRING) { EXPECT_EQ(call.String(), c.text) << c.name; }
  }
  EXPECT_EQ(defaults.front(), "10");  // the default offered is the text of the value
}

TEST_F(Dialogs, BlockingFormsAndQueuedMessagesClearTheInputButTextQueuesDoNot) {
  Host_SetMessageHook([](const std::string&) {});
  // Every dialog that reaches this hook is answered with OK, so no case depends on queued answers.
  Host_SetDialogHook([](const SHostDialog&) -> std::optional<SHostAnswer> { return Answer(SHostAnswer::kOk); });
  // clears says whether a key held before the call is released by it. Of the asynchronous forms,
  // the message and the question clear the input, while the string, integer and login forms leave
  // it.
  const struct {
    const char* name;
    int argc;
    bool clears;
  } kCases[] = {
      {"show_message", 1, true},        {"show_question", 1, true},       {"get_string", 2, true},
      {"get_integer", 2, true},         {"show_message_async", 1, true},  {"show_question_async", 1, true},
      {"get_string_async", 2, false},   {"get_integer_async", 2, false},  {"get_login_async", 2, false},
      {"get_open_filename", 2, true},   {"show_menu", 2, true},
  };
  for (const auto& c : kCases) {
    IO_Clear();
    // The queued event counts as a held key only after IO_Update. The assertion that follows makes
    // sure the key really is down, or a form said to clear the input would pass without doing
    // anything.
    IO_QueueKeyEvent(0, 65);
    IO_Update();
    ASSERT_TRUE(IO_KeyDown(65));
    std::vector<SValue> args;
    for (int i = 0; i < c.argc; ++i) args.push_back(Text("x"));
    SCall call(c.name, args);
    EXPECT_EQ(IO_KeyDown(65), !c.clears) << c.name;
  }
  IO_Clear();
}

TEST_F(Dialogs, SplashSettersStoreTheirKindsAndFileDialogsGiveNothing) {
  { SCall call("splash_set_scale", {Real(0.75)}); }
  { SCall call("splash_set_size", {Real(320.9), Real(200)}); }
  EXPECT_EQ(Splash_Settings().scale, 0.75);
  // The width is cut to a whole number, not rounded: 320.9 is stored as 320.
  EXPECT_EQ(Splash_Settings().width, 320);
  { SCall call("show_text", {Text("f.txt"), Real(1), Real(0xFF), Real(3)}); }
  // The second argument of show_text, 1, sets fullscreen and the third, 0xFF, is the colour.
  EXPECT_TRUE(Splash_Settings().fullscreen);
  EXPECT_FALSE(Splash_Settings().main);
  EXPECT_EQ(Splash_Settings().colour, 0xFF);
  // The result is an empty string even though a default name, "a.txt", is offered.
  for (const char* name : {"get_open_filename", "get_save_filename"}) {
    SCall call(name, {Text("*.txt"), Text("a.txt")});
    EXPECT_EQ(call.result.kind, uint32_t(VALUE_STRING));
    EXPECT_EQ(call.String(), "");
  }
  SCall ext("get_open_filename_ext", {Text("*.txt"), Text("a.txt"), Text("/"), Text("Open")});
  EXPECT_EQ(ext.String(), "");
}

// The push queue: events from any source reach scripts newest first, each
// with the map of its kind.
std::vector<std::string>* g_pushMaps = nullptr;
// Run by Push_DispatchEvents once for each event, while Async_LoadMap names that event's map. It
// has no captures, so its lines go out through g_pushMaps, which must point to a live vector
// before dispatching.
void ReadPushMap(int32_t subtype) {
  CDsMap* values = DsMap_GetById(Async_LoadMap);
  std::string line = std::to_string(subtype);
  for (const char* key : {"type", "status", "reg_id", "data", "error"}) {
    const SValue* v = values ? Find(values, key) : nullptr;
    if (!v) continue;
    line += std::string(" ") + key + "=" +
            (v->kind == VALUE_STRING ? std::string(v->pRefString->m_pString) : std::to_string(int(v->val)));
  }
  g_pushMaps->push_back(line);
}

TEST(PushQueue, EventsArriveNewestFirstWithTheMapsOfTheirKinds) {
  Push_Reset();
  std::vector<std::string> maps;
  g_pushMaps = &maps;
  Push_QueueEvent(1, PUSH_REGISTER, "a1b2c3");
  Push_QueueEvent(0, PUSH_REGISTER, "no network");
  Push_QueueEvent(1, PUSH_REMOTE, "{\"k\":1}");
  Push_QueueEvent(1, PUSH_LOCAL, "ntf");
  EXPECT_EQ(Push_QueuedCount(), 4);
  Push_DispatchEvents(ReadPushMap);
  // The reverse of the order queued. The first argument of Push_QueueEvent becomes status and
  // decides the key for a registration: 1 gives reg_id, 0 gives error. Local and remote events
  // carry their text as data.
  EXPECT_EQ(maps, (std::vector<std::string>{
                      "71 type=local status=1 data=ntf",
                      "71 type=remote status=1 data={\"k\":1}",
                      "71 type=register status=0 error=no network",
                      "71 type=register status=1 reg_id=a1b2c3",
                  }));
  EXPECT_EQ(Push_QueuedCount(), 0);
  // The map id is valid only during delivery and is back to -1 afterwards.
  EXPECT_EQ(Async_LoadMap, -1);
  maps.clear();
  Push_DispatchEvents(ReadPushMap);  // nothing queued: nothing delivered
  EXPECT_TRUE(maps.empty());
  // The vector is a local of this test, so the global pointer is dropped before it goes away.
  g_pushMaps = nullptr;
  Push_Reset();
}

// A remote notification, like a local one falling due, clears the badge the
// schedule raised, and reaches scripts as a remote event.
TEST(PushQueue, ARemoteNotificationClearsTheBadge) {
  // The process id in the name keeps test processes running side by side out of each other's
  // directory.
  const std::string save =
      (std::filesystem::temp_directory_path() / ("vantor-badge-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(save);
  Platform_SetSaveDirectory(save + "/");
  Push_Reset();
  testing::internal::CaptureStdout();
  Push_ScheduleLocalNotification(3600, "later", "d1");
  Push_ScheduleLocalNotification(7200, "much later", "d2");
  EXPECT_EQ(Push_Badge(), 2);
  Push_ReceiveRemoteNotification("{\"k\":2}");
  EXPECT_EQ(Push_Badge(), 0);
  Push_Reset();  // read again from the file
  EXPECT_EQ(Push_Badge(), 0);
  EXPECT_EQ(Push_LocalNotifications().size(), 2u) << "the schedule stays";
  // The reset above also dropped the event queued by the first notification. This second one is
  // therefore the only event the dispatch delivers.
  Push_ReceiveRemoteNotification("{\"k\":2}");
  std::vector<std::string> maps;
  g_pushMaps = &maps;
  Push_DispatchEvents(ReadPushMap);
  g_pushMaps = nullptr;
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(maps, (std::vector<std::string>{"71 type=remote status=1 data={\"k\":2}"}));
  EXPECT_NE(printed.find("---Received Remote Notification\n"), std::string::npos) << printed;
  Push_Reset();
  // The save directory is unset before the folder is removed, so nothing later is pointed at a
  // path that no longer exists.
  Platform_SetSaveDirectory("");
  std::filesystem::remove_all(save);
}

// A fifo as the schedule file is passed over: nothing is read from it, the
// schedule is said not written, and the fifo stays. One beside it, where an
// earlier version wrote the new copy, is left alone: the copy is a new
// private file of its own name.
TEST(PushQueue, AFifoAsTheScheduleFileIsPassedOver) {
  // The two passes expect opposite outcomes: a fifo in place of the schedule file prevents the
  // write and is reported, while one under the .new name changes nothing and the schedule is
  // written.
  for (const char* name : {"local_notifications.txt", "local_notifications.txt.new"}) {
    const bool asTheFile = std::string(name) == "local_notifications.txt";
    SCOPED_TRACE(name);
    const std::string save =
        (std::filesystem::temp_directory_path() / ("vantor-schedule-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(save);
    const std::string fifo = save + "/" + name;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    Platform_SetSaveDirectory(save + "/");
    Push_Reset();
    testing::internal::CaptureStderr();
    // Opening a fifo can block until another process opens its other end, so the call runs under a
    // time limit and a hang shows up as a failure.
    EXPECT_TRUE(ReturnsWithin(std::chrono::seconds(10), {fifo},
                              [] { Push_ScheduleLocalNotification(3600, "later", "d1"); }));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("Local notifications could not be written to " + save + "/local_notifications.txt") !=
                  std::string::npos,
              asTheFile)
        << said;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    // With the fifo under the .new name a regular schedule file must appear, which shows that the
    // write went through without using that name.
    EXPECT_EQ(std::filesystem::is_regular_file(save + "/local_notifications.txt"), !asTheFile);
    Push_Reset();
    Platform_SetSaveDirectory("");
    std::filesystem::remove_all(save);
  }
}

// While a blocking dialog holds the main thread, the keep-alive thread serves
// the debugger: a ping sent from inside the dialog (the main thread still
// waiting in it) is answered before the dialog ends.
TEST(DialogKeepAlive, TheDebuggerIsServedWhileABlockingDialogWaits) {
  testing::internal::CaptureStdout();  // the server's lines
  ASSERT_TRUE(DbgServer_Init(FreeLoopbackPort()));
  const int port = Debug_State.port;
  CIdeClient client;
  bool loggedIn = false;
  // Connecting needs the server to be ticked, which the main thread does below, so the client has
  // to wait on a thread of its own. loggedIn is read only after the join.
  std::thread connecting([&] { loggedIn = client.Connect(port); });
  // The main thread serves the login as the frame would.
  for (int i = 0; i < kIdeWaitMs / 10 && !Debug_IsConnected(); ++i) {
    Debug_ServerTick();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  connecting.join();
  ASSERT_TRUE(loggedIn);
  ASSERT_TRUE(Debug_IsConnected());

  std::vector<uint8_t> reply;
  bool answered = false;
  // Runs on the main thread inside the dialog and waits there for the reply. No Debug_ServerTick
  // can come from this thread meanwhile, so an answer proves that another thread served the
  // request.
  Host_SetDialogHook([&](const SHostDialog&) -> std::optional<SHostAnswer> {
    answered = client.Ask(15, {}, reply);
    return Answer(SHostAnswer::kYes);
  });
  // The blocking wrapper hands back what the dialog returned, here the hook's yes.
  const bool yes = InputQuery_Blocking([] { return Host_AskQuestion("", "still there?"); });
  Host_SetDialogHook({});
  EXPECT_TRUE(yes);
  ASSERT_TRUE(answered);
  // Asserted first because the words below are read at offsets up to 12, four bytes each. The
  // second word repeats this size and the third the 15 that was asked.
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(NetProtocol::GetWord(reply.data()), 0xBE11C0DEu);
  EXPECT_EQ(NetProtocol::GetWord(reply.data() + 4), 16u);
  EXPECT_EQ(NetProtocol::GetWord(reply.data() + 8), 15u);
  EXPECT_EQ(NetProtocol::GetWord(reply.data() + 12), 0xFFFFFFFFu);

  // The client closes before the server is destroyed, and the debugger state is then put back to
  // its defaults so that later tests do not find a connection.
  client.Close();
  DbgServer_Destroy();
  Debug_SetConnected(false);
  Debug_State = SDebugState{};
  testing::internal::GetCapturedStdout();
}

}  }  // namespace
