// A sanitized program run by a test (vantor, or a test program run again):
// the sanitizer options it gets, and the status that counts as its own.
//
// The leak check at a sanitized program's exit ends the process with the
// sanitizers' status in place of the program's, when it reports leaks and
// when it fails in itself (its tracer caught a signal while it walked the
// threads, as happens now and then on a loaded machine, or it could not
// stop them). The child runs with a status of its own for that end
// (kSanitizerEndStatus): a leak report ends it so whatever the program
// returned, and a test that expects a failing status still fails on one.
// When the tool failed in itself and reported nothing, the run's status is
// the one the program returned, as it names it on that end (see
// Process_ShowStatusWhenASanitizerEnds).
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

// Not a status that vantor or a test program returns.
constexpr int kSanitizerEndStatus = 23;

// The leak sanitizer's options for a child: those of this run, ending with
// the status above.
inline std::string SanitizedChildLeakOptions() {
  const char* given = std::getenv("LSAN_OPTIONS");
  std::string options = given ? given : "";
  if (!options.empty()) options += ":";
  return options + "exitcode=" + std::to_string(kSanitizerEndStatus);
}

// Whether err holds a report of a fault: leaks, a memory error, undefined
// behaviour.
inline bool SanitizerReportedAFault(const std::string& err) {
  return err.find("ERROR: LeakSanitizer: detected memory leaks") != std::string::npos ||
         err.find("ERROR: AddressSanitizer") != std::string::npos ||
         err.find("SUMMARY: UndefinedBehaviorSanitizer") != std::string::npos;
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
