// Calls ds built-ins as the interpreter does and records what they report.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "interpreter/interpreter_services.h"
#include "library/ds_core.h"
#include "library_values.h"
#include "runner/command_line.h"
#include "runner/run_state.h"

namespace dskinds {

using namespace libvalues;

// A result taken apart: its kind, its number and its text.
struct SOut {
  uint32_t kind = VALUE_REAL;
  double number = 0;
  std::string text;
  bool IsReal(double d) const { return kind == VALUE_REAL && number == d; }
  bool IsText(const std::string& t) const { return kind == VALUE_STRING && text == t; }
  bool IsUndefined() const { return kind == VALUE_UNDEFINED; }
};

inline SOut Take(SValue& v) {
  SOut out;
  out.kind = v.kind;
  if (SValue_Kind(v) == VALUE_STRING)
    out.text = v.pRefString && v.pRefString->m_pString ? v.pRefString->m_pString : "";
  else if (SValue_Kind(v) == VALUE_INT32)
    out.number = v.v32;
  else if (SValue_Kind(v) == VALUE_REAL || SValue_Kind(v) == VALUE_BOOL)
    out.number = v.val;
  SValue_Free(v);
  return out;
}

// Everything the reporter printed on standard error during Call.
inline std::string& Reported() {
  static std::string text;
  return text;
}

// Calls the handler with the arguments (which it releases afterwards) on a
// result preset to real 0, as the interpreter does.
inline SOut Call(TBuiltinHandler handler, std::vector<SValue> args) {
  SValue result = Real(0);
  ::testing::internal::CaptureStderr();
  handler(result, nullptr, nullptr, int(args.size()), args.data());
  Reported() += ::testing::internal::GetCapturedStderr();
  for (SValue& arg : args) SValue_Free(arg);
  return Take(result);
}
inline double Num(TBuiltinHandler handler, std::vector<SValue> args) { return Call(handler, std::move(args)).number; }
inline std::string Str(TBuiltinHandler handler, std::vector<SValue> args) {
  return Call(handler, std::move(args)).text;
}

inline std::string Repeat(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Hex of an int32 and of a real record.
inline std::string I32(int32_t v) {
  static const char* digits = "0123456789ABCDEF";
  std::string s;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = uint8_t(uint32_t(v) >> (8 * i));
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}
inline std::string RealRecord(double d) {
  static const char* digits = "0123456789ABCDEF";
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  std::string s = I32(VALUE_REAL);
  for (int i = 0; i < 8; ++i) {
    uint8_t b = uint8_t(bits >> (8 * i));
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

struct DsTest : ::testing::Test {
  void SetUp() override {
    Error_ResetState();
    Run_CommandLineFlags.headless = true;
    Run_ChecksFlag = 1;
    // A getter's type error then ends the game, not the test program.
    Run_HasExitGame = true;
    DS_SetPrecision(1e-8);
    Reported().clear();
  }
  void TearDown() override {
    for (SDsIdTable* table : {&DS_StackTable(), &DS_QueueTable(), &DS_GridTable(), &DS_PriorityTable()})
      DsTable_FreeAll(*table);
    Run_CommandLineFlags.headless = false;
    Run_HasExitGame = false;
    Run_ChecksFlag = 1;
    DS_SetPrecision(1e-8);
    Error_ResetState();
    Run_PendingRoom = -1;
    // A type error with the exit game set ended the game's code; the run ends
    // here, so the next test's game runs its code again.
    VM_Finalise(0);
  }
  // How many times the reporter printed the text.
  int Reports(const std::string& text) const {
    int n = 0;
    for (size_t at = Reported().find(text); at != std::string::npos; at = Reported().find(text, at + 1)) ++n;
    return n;
  }
  int Missing() const { return Reports("Data structure with index does not exist."); }
};

}  // namespace dskinds
