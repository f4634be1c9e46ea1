// Device services of the application layer used by the engine's core.
#pragma once

// Shows the UTF-8 text in the blocking message box; returns when the user has
// dismissed it.
void IOS_ShowMessage(const char* text);
// Writes the text to the system log, which adds the line end.
void IOS_ConsoleOutput(const char* text);
// Writes the text to the error log, which adds the line end.
void IOS_ErrorOutput(const char* text);
