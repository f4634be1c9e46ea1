// Asynchronous dialogs: each a request record whose answer reaches scripts in
// the step's asynchronous phase as an event of subtype 63. They are shown one
// at a time, oldest first: the next is shown once the answer of the one
// before has been delivered. Only the oldest is in the asynchronous request
// list (foundation/async_requests.h); the rest wait in the queue here. On this platform a dialog is answered when it is shown
// (host/dialogs.h: the scripted answers, a window's box or prompt, else
// cancelled).
//
// Maps: text input and question "id", "result" (the answer's text), "value"
// (the text read as a number, 0 when it is none) and "status"; login "id",
// "username", "password" and "status"; message "id" and "status".
#pragma once

#include <cstdint>
#include <string>

enum class EInputQueryKind : int32_t { kText = 0, kQuestion = 1, kMessage = 2, kLogin = 3 };

// Each answers the new dialog's id.
int32_t InputQuery_QueueInput(const char* caption, const char* prompt, const char* defaultText);
int32_t InputQuery_QueueQuestion(const char* caption, const char* text);
int32_t InputQuery_QueueMessage(const char* caption, const char* text);
int32_t InputQuery_QueueLogin(const char* user, const char* password);

// Completes the dialog of that id (status 7, the result status and the
// answer); an id without a record is dropped.
void InputQuery_Complete(int32_t id, int32_t resultStatus, const std::string& text);
// A login: the user name and the password apart; the result status is the
// user name's length + 1, or 0 when it is empty (also for a cancel).
void InputQuery_CompleteLogin(int32_t id, const std::string& user, const std::string& password);

// The id of the dialog on show, -1 when none.
int32_t InputQuery_CurrentId();
// Dialogs queued and not yet delivered.
int32_t InputQuery_Pending();
// Around each asynchronous pass of the step: a dialog queued during the pass
// (by the event of an answer) is delivered in the next pass, not this one.
void InputQuery_BeginPass();
void InputQuery_EndPass();
// Forgets the queue: the dialog on show stays in the request list, unanswered;
// those waiting behind it are deleted.
void InputQuery_Reset();

// Runs a blocking dialog: with a debugger connected, its keep-alive thread
// serves it while the main thread waits.
template <typename F>
auto InputQuery_Blocking(F&& show) -> decltype(show());
void InputQuery_KeepAlive(bool on);

template <typename F>
auto InputQuery_Blocking(F&& show) -> decltype(show()) {
  struct SKeepAlive {
    SKeepAlive() { InputQuery_KeepAlive(true); }
    ~SKeepAlive() { InputQuery_KeepAlive(false); }
  } keepAlive;
  return show();
}
