#include "host/dialogs.h"

#include <cstdio>
#include <deque>
#include <utility>

#include "host/window.h"

namespace {
HostMessageHook& MessageHook() {
  static HostMessageHook hook;
  return hook;
}
std::deque<bool>& Answers() {
  static std::deque<bool> answers;
  return answers;
}
}  // namespace

void Host_ShowMessage(const char* text) {
  const char* shown = text ? text : "";
  if (MessageHook()) {
    MessageHook()(shown);
    return;
  }
  if (Host_Window_IsOpen()) {
    if (!Answers().empty()) {
      Answers().pop_front();
    } else if (Host_Window_ShowMessage(nullptr, shown)) {
      return;
    }
  }
  std::fprintf(stderr, "%s\n", shown);
}

void Host_SetMessageHook(HostMessageHook hook) { MessageHook() = std::move(hook); }

bool Host_AskQuestion(const char* caption, const char* text) {
  if (!Answers().empty()) {
    const bool yes = Answers().front();
    Answers().pop_front();
    return yes;
  }
  const char* title = caption ? caption : "";
  std::fprintf(stderr, "%s%s%s (no answer given: no)\n", title, *title ? ": " : "", text ? text : "");
  return false;
}

void Host_QueueAnswer(bool yes) { Answers().push_back(yes); }

void Host_ClearAnswers() { Answers().clear(); }
