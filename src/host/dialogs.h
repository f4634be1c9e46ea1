// Stand-ins for the platform's blocking dialogs, until there is a window.
#pragma once

#include <functional>
#include <string>

// Shows the text in a blocking message box and returns once it is dismissed.
// Without a window the text is written to standard error.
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
