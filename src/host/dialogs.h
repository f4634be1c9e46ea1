// The platform's dialogs: a message with "OK", a yes/no question, a text
// input and a login form, each blocking the calling (main) thread until it is
// answered.
//
// Who answers, in this order:
//  1. the in-process dialog hook (tests), when it gives an answer;
//  2. the scripted answers, oldest first: queued in the process
//     (Host_QueueDialogAnswer) or read from an answers file (vantor
//     --answers FILE, Host_LoadAnswers) and from the input file's
//     "answer yes|no" lines;
//  3. in a window: an SDL message box for messages and questions, and a
//     small prompt in the window for text input and logins (typed through
//     SDL's text-input events, Return confirms, Escape cancels, Tab moves
//     between a login's fields): a box with the question and the fields,
//     drawn by the drawer the graphics device registers and shown by the
//     window's swap; without a drawer, or before the device exists, the
//     fields show in the window's title);
//  4. else the dialog's text is written to standard error (but for a message
//     its caller prints itself) and the dialog counts as cancelled (a
//     question answers no, an input gives no text).
//
// Answers file: one answer a line, blank lines and lines starting with ';'
// skipped:
//   yes | no | ok | cancel
//   text <the rest of the line after one blank, may be empty>
//   login <user name> <password>   ("" stands for an empty one)
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

enum class EHostDialog { kMessage, kQuestion, kText, kLogin };

struct SHostDialog {
  EHostDialog kind = EHostDialog::kMessage;
  std::string caption;
  std::string text;          // the message, the question or the input's prompt
  std::string defaultText;   // text input: the default; login: the default user name
  std::string defaultPassword;
  bool printed = false;      // a message its caller prints itself: never written to standard error here
};

struct SHostAnswer {
  enum EKind { kYes, kNo, kOk, kCancel, kText, kLogin };
  EKind kind = kOk;
  std::string text;  // kText
  std::string user, password;  // kLogin
};

// Shows the text in a blocking message box and returns once it is
// dismissed. Also with an answer given, the text is written to standard
// error when no box shows it.
void Host_ShowMessage(const char* text);
void Host_ShowMessageCaptioned(const char* caption, const char* text);
// As Host_ShowMessageCaptioned, for a text its caller prints itself (an
// error report, on the error console): where no box shows it, it is written
// nowhere.
void Host_ShowPrintedMessage(const char* caption, const char* text);

// Test hook: while set, every message shown (Host_ShowMessage and the
// messages of Host_Ask) goes to the hook instead and counts as dismissed at
// once, taking no scripted answer. An empty hook restores the default.
using HostMessageHook = std::function<void(const std::string& text)>;
void Host_SetMessageHook(HostMessageHook hook);

// A blocking yes/no question; true for yes. An "ok" or "text" answer counts
// as yes only when it is "yes" itself: anything but yes is no.
bool Host_AskQuestion(const char* caption, const char* text);

// A blocking text input: true with the text typed, false when cancelled.
bool Host_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& text);
// A blocking login form: true with the two texts, false when cancelled.
bool Host_GetLogin(const char* defaultUser, const char* defaultPassword, std::string& user, std::string& password);

// What the prompt in the window shows: its caption and question, each field
// as it is to be shown (a password already masked) and the field typed into.
struct SHostPromptView {
  std::string caption;
  std::string question;
  std::vector<std::string> fields;
  int32_t active = 0;
};
// Draws the prompt into the window's framebuffer and leaves the rest of the
// drawing state as it found it; the prompt then presents the window. False
// when nothing could be drawn. Returns the drawer set before (null: none).
using HostPromptDrawer = bool (*)(const SHostPromptView& view);
HostPromptDrawer Host_SetPromptDrawer(HostPromptDrawer drawer);

// Any dialog, blocking: the answer (kCancel when none came).
SHostAnswer Host_Ask(const SHostDialog& dialog);

// Asks a question without the caller waiting on it: the answer is handed to
// done on the main thread, at the latest before the next frame (on this
// platform at once, before the call returns).
void Host_AskQuestionAsync(const char* caption, const char* text, std::function<void(bool yes)> done);
void Host_ShowMessageAsync(const char* caption, const char* text, std::function<void()> done);

// In-process hook consulted before the scripted answers; no answer (nullopt)
// lets the dialog go on to them. An empty hook removes it.
using HostDialogHook = std::function<std::optional<SHostAnswer>(const SHostDialog& dialog)>;
void Host_SetDialogHook(HostDialogHook hook);

// Scripted answers.
void Host_QueueAnswer(bool yes);
void Host_QueueDialogAnswer(const SHostAnswer& answer);
void Host_ClearAnswers();
size_t Host_AnswersLeft();
// Reads an answers file (format above); false with "name:line: message".
bool Host_ParseAnswers(const std::string& text, const std::string& name, std::vector<SHostAnswer>& answers,
                       std::string& error);
// Reads the file and queues its answers after those already queued.
bool Host_LoadAnswers(const std::string& path, std::string& error);
