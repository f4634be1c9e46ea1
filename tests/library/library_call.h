// Helpers of the script-library tests: argument values, one handler call with
// its result, and the reports of the runtime error reporter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/vm_error.h"
#include "library_values.h"
#include "runner/command_line.h"

namespace libtest {

using namespace libvalues;

// One call: owns its arguments and its result.
struct SCall {
  std::vector<SValue> args;
  SValue result{};
  SCall(TBuiltinHandler handler, std::vector<SValue> values, CGameInstance* self = nullptr)
      : args(std::move(values)) {
    handler(result, self, self, int(args.size()), args.empty() ? nullptr : args.data());
    Arg_ReleaseScratch();
  }
  ~SCall() {
    for (SValue& a : args) SValue_Clear(a);
    SValue_Clear(result);
  }
  double Number() const { return result.val; }
  std::string String() const { return TextOf(result); }
  uint32_t Kind() const { return result.kind; }
};

inline double CallReal(TBuiltinHandler handler, std::vector<SValue> values) {
  SCall call(handler, std::move(values));
  EXPECT_EQ(call.Kind(), uint32_t(VALUE_REAL));
  return call.Number();
}
inline std::string CallText(TBuiltinHandler handler, std::vector<SValue> values) {
  SCall call(handler, std::move(values));
  EXPECT_EQ(call.Kind(), uint32_t(VALUE_STRING));
  return call.String();
}

// Runs headless; frameless errors are ignored (VMErrorRaised records them).
struct LibraryTest : ::testing::Test {
  void SetUp() override {
    Error_ResetState();
    Run_CommandLineFlags.headless = true;
    VMIgnoreErrors = true;
    VMErrorRaised = false;
  }
  void TearDown() override {
    Run_CommandLineFlags.headless = false;
    VMIgnoreErrors = false;
    VMErrorRaised = false;
    Error_ResetState();
    Run_PendingRoom = -1;
  }
  // The last error the reporter kept contains part.
  static bool Reported(const std::string& part) {
    return ErrorLast && ErrorLast->m_pString && std::string(ErrorLast->m_pString).find(part) != std::string::npos;
  }
};

}  // namespace libtest
