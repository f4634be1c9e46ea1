// Device services of the application layer used by the engine's core.
#pragma once

#include <cstdint>

// Shows the UTF-8 text in the blocking message box; returns when the user has
// dismissed it.
void IOS_ShowMessage(const char* text);
// Shows an error report in the message box where one can show it; prints
// nothing (the error console prints the report).
void IOS_ShowErrorMessage(const char* text);
// Asks the blocking yes/no question; 1 yes, 0 no.
int32_t IOS_ShowQuestion(const char* caption, const char* text);
// Writes the text to the system log, which adds the line end.
void IOS_ConsoleOutput(const char* text);
// Writes the text to the error log, which adds the line end.
void IOS_ErrorOutput(const char* text);
