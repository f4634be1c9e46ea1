// Helpers of the script-library tests: argument values, one handler call with
// its result, and the reports of the runtime error reporter.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/args.h"
#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/value.h"
#include "interpreter/vm_error.h"
#include "runner/command_line.h"
#include "runner/run_globals.h"

namespace libtest {

inline SValue Real(double d) {
  SValue v{};
  v.val = d;
  v.kind = VALUE_REAL;
  return v;
}
inline SValue Int32(int32_t i) {
  SValue v{};
  v.v32 = i;
  v.kind = VALUE_INT32;
  return v;
}
inline SValue Int64(int64_t i) {
  SValue v{};
  v.v64 = i;
  v.kind = VALUE_INT64;
  return v;
}
inline SValue Bool(bool b) {
  SValue v{};
  v.val = b ? 1 : 0;
  v.kind = VALUE_BOOL;
  return v;
}
inline SValue Undefined() { return SValue_MakeUndefined(); }
inline SValue Text(const std::string& text) {
  SValue v{};
  SValue_InitString(v, text.c_str());
  return v;
}
inline std::string TextOf(const SValue& v) {
  return SValue_Kind(v) == VALUE_STRING && v.pRefString && v.pRefString->m_pString ? v.pRefString->m_pString : "";
}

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
