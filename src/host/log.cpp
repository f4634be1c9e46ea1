/*
 * Prints each message to its standard stream, a null one as an empty line.
 */
#include "host/log.h"

#include <cstdio>

void Host_LogOutput(const char* line) { std::fprintf(stdout, "%s\n", line ? line : ""); }

void Host_LogError(const char* line) { std::fprintf(stderr, "%s\n", line ? line : ""); }
