// The platform log: one message a line.
#pragma once

// Writes the line and a line end to standard output.
void Host_LogOutput(const char* line);
// Writes the line and a line end to standard error.
void Host_LogError(const char* line);
