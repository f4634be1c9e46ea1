// Shared helpers of the data-structure tests: values, handler calls, and the
// reports shown by the runtime error reporter.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>

#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "host/dialogs.h"
#include "library/ds_async.h"
#include "library/library_services.h"
#include "library_values.h"
#include "runner/command_line.h"

namespace dstest {

using namespace libvalues;

inline void Drop(SValue v) { SValue_Clear(v); }

// Owns the argument values of one call and the result.
struct SCall {
  std::vector<SValue> args;
  SValue result{};
  ~SCall() {
    for (SValue& a : args) SValue_Clear(a);
    SValue_Clear(result);
  }
};

// Calls a handler with the given arguments; the result starts as real 0.
inline SValue Call(TBuiltinHandler handler, std::vector<SValue> args) {
  SValue result = Real(0);
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  for (SValue& a : args) SValue_Clear(a);
  return result;
}
inline double CallReal(TBuiltinHandler handler, std::vector<SValue> args) {
  SValue r = Call(handler, std::move(args));
  double d = r.val;
  EXPECT_TRUE(SValue_Kind(r) == VALUE_REAL) << "kind " << r.kind;
  SValue_Clear(r);
  return d;
}
inline std::string CallText(TBuiltinHandler handler, std::vector<SValue> args) {
  SValue r = Call(handler, std::move(args));
  std::string t = TextOf(r);
  SValue_Clear(r);
  return t;
}

// Keeps every line of the error channel.
class CRecordingConsole : public IConsole {
 public:
  std::vector<std::string>* lines = nullptr;
  __attribute__((format(printf, 2, 3))) void Output(const char* format, ...) override {
    char line[2048];
    va_list list;
    va_start(list, format);
    std::vsnprintf(line, sizeof line, format, list);
    va_end(list);
    lines->push_back(line);
  }
};

// Records runtime error reports; every container is released afterwards.
struct DsTest : ::testing::Test {
  std::vector<std::string> shown;
  CRecordingConsole recorder;
  IConsole* savedErrorConsole = nullptr;
  void SetUp() override {
    Error_ResetState();
    Run_CommandLineFlags.headless = true;
    recorder.lines = &shown;
    savedErrorConsole = ErrorConsole;
    ErrorConsole = &recorder;
  }
  void TearDown() override {
    DS_FreeAll();
    ErrorConsole = savedErrorConsole;
    Run_CommandLineFlags.headless = false;
    Error_ResetState();
    Run_PendingRoom = -1;
  }
  // The number of reports containing the text, then forgets them all.
  int Reported(const std::string& text) {
    int n = 0;
    for (const std::string& s : shown) n += s.find(text) != std::string::npos;
    shown.clear();
    return n;
  }
};

}  // namespace dstest
