// Names as an error report shows them.
#pragma once

#include <cstdarg>
#include <cstddef>

// A name (a room's, an object's, a time line's, an event's, a code unit's)
// or a source line as an error report shows it: whole up to
// kReportNameLimit bytes; a longer one as its first bytes up to the limit,
// ending at a character boundary, followed by "...(cut from N bytes)" (N the
// whole length). Made without memory, for "%.*s%s" with length, text and
// marker, so that no name pushes the error out of its report. 960 bytes, so
// that each line of a report that names one fits a console line.
constexpr size_t kReportNameLimit = 960;
// An error's own message is formatted into this many bytes (VM_Error,
// Error_Raise), cut at a character boundary.
constexpr size_t kMessageBytes = 1024;
// A name within an error's message is cut at this limit instead, so that the
// words around it stay: a message quotes at most two names, and two cut
// names with their markers leave over 400 bytes of the buffer to the rest.
constexpr size_t kMessageNameLimit = 256;
struct SReportName {
  int length;
  const char* text;
  char marker[40];
};
SReportName Error_ReportName(const char* name, size_t limit = kReportNameLimit);
// An error's message formatted into out, cut to kMessageBytes - 1 bytes less
// a character the cut would split. Every name the message quotes comes
// through Error_ReportName with kMessageNameLimit first, so that the cut
// never reaches the words after it.
void Error_FormatMessage(char (&out)[kMessageBytes], const char* format, va_list args);
