// A sanitized program run by a test (vantor, or a test program run again):
// the sanitizer options it gets, the statuses that are the sanitizers' own,
// and what in its error output is a sanitizer's report.
//
// Each sanitizer ends a child with a status of its own, which neither vantor
// nor a test program returns, so that a test that expects a failing status
// still fails on a report. gcc's runtimes read the status from each tool's
// options: the address sanitizer's memory errors and the leak check share
// one (both read the common `exitcode`, and LSAN_OPTIONS is read after
// ASAN_OPTIONS), the undefined-behaviour sanitizer has its own (without
// one, a report ends the child with 1, the runner's own "failed" status).
// clang's runtimes share one status for all three, the one read last: the
// undefined-behaviour sanitizer's. The function that runs children
// (RunProgram) checks every run's error output for a report, whatever
// status the test expects.
//
// The leak check at a sanitized program's exit ends the process with the
// sanitizers' status when it reports leaks and also when it fails in itself
// (its tracer caught a signal while it walked the threads, as happens now
// and then on a loaded machine, or it could not stop them). When the tool
// failed in itself and reported nothing, the run's status is the one the
// program returned, as it names it on that end (see
// Process_ShowStatusWhenASanitizerEnds).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A report of the undefined-behaviour sanitizer.
constexpr int kUndefinedBehaviourStatus = 24;
// A report of the address sanitizer or of the leak check.
#if defined(__clang__)
constexpr int kSanitizerEndStatus = kUndefinedBehaviourStatus;
#else
constexpr int kSanitizerEndStatus = 23;
#endif

// The value of the sanitizer options variable name for a child, given the
// options the caller set (this run's when it set none): those, ending with
// the sanitizer's status. Other variables are given as they are.
inline std::string SanitizedChildOptions(const std::string& name, const std::string& given) {
  int status = 0;
  if (name == "ASAN_OPTIONS" || name == "LSAN_OPTIONS") status = kSanitizerEndStatus;
  else if (name == "UBSAN_OPTIONS") status = kUndefinedBehaviourStatus;
  else return given;
  return given + (given.empty() ? "" : ":") + "exitcode=" + std::to_string(status);
}

// Where err holds the report of a fault (a memory error, leaks, undefined
// behaviour, from gcc's runtimes or clang's), npos when it holds none. The
// leak check failing in itself is not one.
inline size_t SanitizerReportAt(const std::string& err) {
  size_t first = std::string::npos;
  for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer: detected memory leaks",
                           "ERROR: UndefinedBehaviorSanitizer", ": runtime error: "}) {
    const size_t at = err.find(mark);
    if (at < first) first = at;
  }
  // A report of undefined behaviour starts at its source line.
  if (first != std::string::npos && err.compare(first, 2, ": ") == 0) {
    const size_t line = err.rfind('\n', first);
    first = line == std::string::npos ? 0 : line + 1;
  }
  return first;
}

inline bool SanitizerReportedAFault(const std::string& err) { return SanitizerReportAt(err) != std::string::npos; }

// What in a child's end is a fault whatever its test expects, "" when
// nothing: a sanitizer's report in its error output err, or an end by a
// signal (waitStatus as wait gives it).
inline std::string SanitizedChildFault(int waitStatus, const std::string& err) {
  const size_t report = SanitizerReportAt(err);
  if (report != std::string::npos) return "a sanitizer reported a fault:\n" + err.substr(report, 6000);
  if (WIFSIGNALED(waitStatus)) return "ended by signal " + std::to_string(WTERMSIG(waitStatus)) + ":\n" + err.substr(0, 6000);
  return "";
}

// The status of a child that ended with status and wrote err: the program's
// own when the leak check failed in itself and nothing was reported, else
// status as it is. what names the run in the line said when the tool failed.
inline int SanitizedChildStatus(int status, const std::string& err, const std::string& what) {
  if (status != kSanitizerEndStatus) return status;
  if (err.find("LeakSanitizer has encountered a fatal error") == std::string::npos || SanitizerReportedAFault(err))
    return status;
  const std::string line = "exit status ";
  const std::string tail = " before the sanitizer ended the process";
  const size_t end = err.rfind(tail);
  if (end == std::string::npos) return status;
  const size_t start = err.rfind(line, end);
  if (start == std::string::npos) return status;
  const std::string number = err.substr(start + line.size(), end - start - line.size());
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return status;
  const int own = std::atoi(number.c_str());
  std::fprintf(stderr, "the leak check at the exit of %s failed in itself; the program's status %d counts\n",
               what.c_str(), own);
  return own;
}
