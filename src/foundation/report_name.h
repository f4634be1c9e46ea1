// Names as an error report shows them.
#pragma once

#include <cstddef>

// A name (a room's, an object's, a time line's, an event's, a code unit's)
// or a source line as an error report shows it: whole up to
// kReportNameLimit bytes; a longer one as its first bytes up to the limit,
// ending at a character boundary, followed by "...(cut from N bytes)" (N the
// whole length). Made without memory, for "%.*s%s" with length, text and
// marker, so that no name pushes the error out of its report. 960 bytes, so
// that each line of a report that names one fits a console line.
constexpr size_t kReportNameLimit = 960;
// A name within an error's message (a buffer of 1,024 bytes) is cut at this
// limit instead, so that the words around it stay.
constexpr size_t kMessageNameLimit = 256;
struct SReportName {
  int length;
  const char* text;
  char marker[40];
};
SReportName Error_ReportName(const char* name, size_t limit = kReportNameLimit);
