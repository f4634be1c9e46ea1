/*
 * Answers the program's messages, questions and prompts from the first source that has an answer.
 * The public calls build an SHostDialog and pass it to Host_Ask, which tries the hooks, the queue
 * of scripted answers, the open window and at last standard error. Hooks, queue and prompt drawer
 * are shared by the whole process and have no lock. Host_Ask blocks until it has an answer, so the
 * Async calls have run their callback before they return.
 */
#include "host/dialogs.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <deque>
#include <fstream>
#include <sstream>
#include <utility>

#include "host/window.h"

namespace {

// Made on first use, so another file's static initializer may set a hook or queue an answer before
// this file's own statics exist.
HostMessageHook& MessageHook() {
  static HostMessageHook hook;
  return hook;
}
HostDialogHook& DialogHook() {
  static HostDialogHook hook;
  return hook;
}
HostPromptDrawer g_PromptDrawer = nullptr;

std::deque<SHostAnswer>& Answers() {
  static std::deque<SHostAnswer> answers;
  return answers;
}

// The dialog hook goes first; when it gives nothing, the front of the queue is taken and removed.
// The dialog's kind is not looked at, so a message uses up a queued answer as well.
std::optional<SHostAnswer> TakeScripted(const SHostDialog& dialog) {
  if (DialogHook()) {
    if (std::optional<SHostAnswer> answer = DialogHook()(dialog)) return answer;
  }
  if (Answers().empty()) return std::nullopt;
  SHostAnswer answer = Answers().front();
  Answers().pop_front();
  return answer;
}

// Drops the last UTF-8 character of the text.
void DropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char last = static_cast<unsigned char>(text.back());
    text.pop_back();
    // Bytes of the form 10xxxxxx continue a character, so the loop stops after the first byte that
    // is not one: for C3 A9 (é) it drops A9, goes on, drops C3 and ends.
    if ((last & 0xC0) != 0x80) break;
  }
}

// The prompt in the window: typed text through SDL's text-input events,
// drawn in the window by the registered drawer (else shown in the window's
// title). Waits for events at most 0.5 s at a time, so the wait looks for its
// answer at least twice a second.
SHostAnswer PromptInWindow(const SHostDialog& dialog) {
  const bool login = dialog.kind == EHostDialog::kLogin;
  std::string fields[2] = {dialog.defaultText, dialog.defaultPassword};
  int field = 0;
  auto showTitle = [&] {
    std::string title;
    if (login) {
      // With user bob, password abc and the first field active the title reads "> user: bob
      // password: ***". The stars count bytes, so a two-byte character shows as two.
      title = std::string(field == 0 ? "> " : "") + "user: " + fields[0] + "   " + (field == 1 ? "> " : "") +
              "password: " + std::string(fields[1].size(), '*');
    } else {
      title = dialog.text + ": " + fields[0] + "_";
    }
    Host_Window_SetTitle(title.c_str());
  };
  auto show = [&] {
    if (g_PromptDrawer) {
      SHostPromptView view;
      view.caption = dialog.caption;
      view.question = login ? std::string("Login") : dialog.text;
      if (login) {
        view.fields = {"user: " + fields[0], "password: " + std::string(fields[1].size(), '*')};
      } else {
        view.fields = {fields[0]};
      }
      view.active = field;
      // When the drawer returns false nothing is presented, and the title shows the prompt
      // instead.
      if (g_PromptDrawer(view)) {
        Host_Window_Present();
        return;
      }
    }
    showTitle();
  };
  // Kept because showTitle may overwrite it; it is put back after the loop, however the prompt
  // ended.
  const std::string title = Host_Window_Title();
  Host_Window_TextInput(true);
  show();
  SHostAnswer answer;
  // Escape and SDL_QUIT only end the loop, so they give this cancel; Enter alone replaces it.
  answer.kind = SHostAnswer::kCancel;
  for (bool done = false; !done;) {
    SDL_Event event;
    if (!Host_Window_WaitEvent(&event, 500)) continue;
    switch (event.type) {
      case SDL_TEXTINPUT:
        fields[field] += event.text.text;
        show();
        break;
      case SDL_KEYDOWN:
        switch (event.key.keysym.sym) {
          case SDLK_RETURN:
          case SDLK_KP_ENTER:
            answer.kind = login ? SHostAnswer::kLogin : SHostAnswer::kText;
            answer.text = fields[0];
            answer.user = fields[0];
            answer.password = fields[1];
            done = true;
            break;
          case SDLK_ESCAPE: done = true; break;
          case SDLK_BACKSPACE:
            DropLastCharacter(fields[field]);
            show();
            break;
          case SDLK_TAB:
            if (login) field = 1 - field;
            show();
            break;
          default: break;
        }
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED) show();
        break;
      case SDL_QUIT: done = true; break;
      default: break;
    }
  }
  Host_Window_TextInput(false);
  Host_Window_SetTitle(title.c_str());
  return answer;
}

// Sets shown to tell Host_Ask whether the answer counts: it is false when Host_Window_AskButtons
// gives a negative number, and the dialog then falls through to standard error. A prompt has no
// such fallback and counts even when cancelled.
SHostAnswer AskInWindow(const SHostDialog& dialog, bool& shown) {
  shown = true;
  if (dialog.kind == EHostDialog::kMessage) {
    const char* const ok[] = {"OK"};
    if (Host_Window_AskButtons(dialog.caption.c_str(), dialog.text.c_str(), ok, 1) >= 0) return {};
  } else if (dialog.kind == EHostDialog::kQuestion) {
    const char* const buttons[] = {"Yes", "No"};
    const int32_t pressed = Host_Window_AskButtons(dialog.caption.c_str(), dialog.text.c_str(), buttons, 2);
    if (pressed >= 0) {
      SHostAnswer answer;
      answer.kind = pressed == 0 ? SHostAnswer::kYes : SHostAnswer::kNo;
      return answer;
    }
  } else {
    return PromptInWindow(dialog);
  }
  shown = false;
  return {};
}

bool IsYes(const SHostAnswer& answer) { return answer.kind == SHostAnswer::kYes; }

}  // namespace

SHostAnswer Host_Ask(const SHostDialog& dialog) {
  // The message hook takes the text before the queue is touched, so no scripted answer is used up
  // and nothing is printed here.
  if (dialog.kind == EHostDialog::kMessage && MessageHook()) {
    MessageHook()(dialog.text);
    return {};
  }
  if (std::optional<SHostAnswer> answer = TakeScripted(dialog)) {
    // A scripted message opens no box, so its text goes to standard error, unless the dialog is
    // marked as printed already.
    if (dialog.kind == EHostDialog::kMessage && !dialog.printed) std::fprintf(stderr, "%s\n", dialog.text.c_str());
    return *answer;
  }
  if (Host_Window_IsOpen()) {
    bool shown = false;
    SHostAnswer answer = AskInWindow(dialog, shown);
    if (shown) return answer;
  }
  if (dialog.kind == EHostDialog::kMessage) {
    if (!dialog.printed) std::fprintf(stderr, "%s\n", dialog.text.c_str());
    return {};
  }
  const std::string& title = dialog.caption;
  // A question captioned Save with the text Overwrite? prints "Save: Overwrite? (no answer given:
  // no)". The answer is kCancel, which IsYes takes as no and the text and login calls as a
  // refusal.
  std::fprintf(stderr, "%s%s%s (no answer given: %s)\n", title.c_str(), title.empty() ? "" : ": ",
               dialog.text.c_str(), dialog.kind == EHostDialog::kQuestion ? "no" : "cancelled");
  SHostAnswer cancelled;
  cancelled.kind = SHostAnswer::kCancel;
  return cancelled;
}

void Host_ShowMessage(const char* text) { Host_ShowMessageCaptioned(nullptr, text); }

namespace {
// Null caption or text becomes empty, as a std::string must not be built from null.
void ShowMessage(const char* caption, const char* text, bool printed) {
  SHostDialog dialog;
  dialog.kind = EHostDialog::kMessage;
  dialog.caption = caption ? caption : "";
  dialog.text = text ? text : "";
  dialog.printed = printed;
  Host_Ask(dialog);
}
}  // namespace

void Host_ShowMessageCaptioned(const char* caption, const char* text) { ShowMessage(caption, text, false); }

void Host_ShowPrintedMessage(const char* caption, const char* text) { ShowMessage(caption, text, true); }

void Host_SetMessageHook(HostMessageHook hook) { MessageHook() = std::move(hook); }

bool Host_AskQuestion(const char* caption, const char* text) {
  SHostDialog dialog;
  dialog.kind = EHostDialog::kQuestion;
  dialog.caption = caption ? caption : "";
  dialog.text = text ? text : "";
  return IsYes(Host_Ask(dialog));
}

bool Host_GetString(const char* caption, const char* prompt, const char* defaultText, std::string& text) {
  SHostDialog dialog;
  dialog.kind = EHostDialog::kText;
  dialog.caption = caption ? caption : "";
  dialog.text = prompt ? prompt : "";
  dialog.defaultText = defaultText ? defaultText : "";
  const SHostAnswer answer = Host_Ask(dialog);
  // A login answer serves by its user name, and ok takes the default. The other kinds return false
  // and leave the caller's text as it was.
  switch (answer.kind) {
    case SHostAnswer::kText: text = answer.text; return true;
    case SHostAnswer::kLogin: text = answer.user; return true;
    case SHostAnswer::kOk: text = dialog.defaultText; return true;  // OK pressed on the default
    default: return false;
  }
}

bool Host_GetLogin(const char* defaultUser, const char* defaultPassword, std::string& user, std::string& password) {
  SHostDialog dialog;
  dialog.kind = EHostDialog::kLogin;
  dialog.defaultText = defaultUser ? defaultUser : "";
  dialog.defaultPassword = defaultPassword ? defaultPassword : "";
  const SHostAnswer answer = Host_Ask(dialog);
  switch (answer.kind) {
    case SHostAnswer::kLogin:
      user = answer.user;
      password = answer.password;
      return true;
    case SHostAnswer::kOk:
      user = dialog.defaultText;
      password = dialog.defaultPassword;
      return true;
    // A text answer fills only the user name, so the password is emptied rather than left at the
    // caller's old value.
    case SHostAnswer::kText:
      user = answer.text;
      password.clear();
      return true;
    default: return false;
  }
}

void Host_AskQuestionAsync(const char* caption, const char* text, std::function<void(bool yes)> done) {
  const bool yes = Host_AskQuestion(caption, text);
  if (done) done(yes);
}

void Host_ShowMessageAsync(const char* caption, const char* text, std::function<void()> done) {
  Host_ShowMessageCaptioned(caption, text);
  if (done) done();
}

// Returns the drawer it replaces, so a caller can put that one back; null brings back the prompt
// in the title.
HostPromptDrawer Host_SetPromptDrawer(HostPromptDrawer drawer) {
  HostPromptDrawer before = g_PromptDrawer;
  g_PromptDrawer = drawer;
  return before;
}

void Host_SetDialogHook(HostDialogHook hook) { DialogHook() = std::move(hook); }

void Host_QueueAnswer(bool yes) {
  SHostAnswer answer;
  answer.kind = yes ? SHostAnswer::kYes : SHostAnswer::kNo;
  Answers().push_back(answer);
}

void Host_QueueDialogAnswer(const SHostAnswer& answer) { Answers().push_back(answer); }

void Host_ClearAnswers() { Answers().clear(); }

size_t Host_AnswersLeft() { return Answers().size(); }

// Parses one answer a line and appends it to answers. On an error it stops, and the answers of
// earlier lines stay in the vector.
bool Host_ParseAnswers(const std::string& text, const std::string& name, std::vector<SHostAnswer>& answers,
                       std::string& error) {
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  while (std::getline(lines, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == ';') continue;
    line.erase(0, start);
    const size_t blank = line.find_first_of(" \t");
    const std::string verb = line.substr(0, blank);
    // Just one blank is dropped after the verb: text followed by two spaces and hi gives " hi",
    // and a bare text gives an empty one.
    const std::string rest = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    SHostAnswer answer;
    if (verb == "yes" || verb == "no" || verb == "ok" || verb == "cancel") {
      if (rest.find_first_not_of(" \t") != std::string::npos) {
        error = name + ":" + std::to_string(number) + ": " + verb + " takes nothing after it";
        return false;
      }
      answer.kind = verb == "yes"  ? SHostAnswer::kYes
                    : verb == "no" ? SHostAnswer::kNo
                    : verb == "ok" ? SHostAnswer::kOk
                                   : SHostAnswer::kCancel;
    } else if (verb == "text") {
      answer.kind = SHostAnswer::kText;
      answer.text = rest;
    } else if (verb == "login") {
      std::istringstream in(rest);
      std::vector<std::string> t;
      // Tokens are split at blanks, so neither part can hold one. An empty password needs "":
      // login bob "" gives two tokens, bob and an empty text, while login bob gives one and fails.
      for (std::string token; in >> token;) t.push_back(token == "\"\"" ? std::string() : token);
      if (t.size() != 2) {
        error = name + ":" + std::to_string(number) + ": login needs a user name and a password (\"\" for none)";
        return false;
      }
      answer.kind = SHostAnswer::kLogin;
      answer.user = t[0];
      answer.password = t[1];
    } else {
      error = name + ":" + std::to_string(number) + ": unknown answer " + verb +
              " (yes, no, ok, cancel, text TEXT, login USER PASSWORD)";
      return false;
    }
    answers.push_back(answer);
  }
  return true;
}

bool Host_LoadAnswers(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read the answers file " + path;
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // Parsed into a local vector first, so a file with an error in its last line queues nothing.
  std::vector<SHostAnswer> answers;
  if (!Host_ParseAnswers(text.str(), path, answers, error)) return false;
  for (const SHostAnswer& answer : answers) Answers().push_back(answer);
  return true;
}
