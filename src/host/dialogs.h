// The platform's blocking dialogs: SDL message boxes over the host's window,
// standard error while there is none.
#pragma once

#include <functional>
#include <string>

// Shows the text in a blocking message box over the window and returns once
// it is dismissed. A scripted answer queued (Host_QueueAnswer) dismisses the
// box at once: it is taken, and the text is written to standard error. Without
// a window, or when the box cannot be shown, the text goes to standard error.
void Host_ShowMessage(const char* text);

// Test hook: while set, every message shown goes to the hook instead and the
// box counts as dismissed at once. An empty hook restores the default.
using HostMessageHook = std::function<void(const std::string& text)>;
void Host_SetMessageHook(HostMessageHook hook);

// Shows a blocking yes/no question; true for yes. The answer comes from the
// scripted answers (Host_QueueAnswer, the input file's "answer" lines),
// oldest first. Without a window and with no answer queued, the caption and
// text are written to standard error and the answer is no.
bool Host_AskQuestion(const char* caption, const char* text);
// Queues the answer to the next question asked; Host_ClearAnswers drops every
// answer still queued.
void Host_QueueAnswer(bool yes);
void Host_ClearAnswers();
