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
