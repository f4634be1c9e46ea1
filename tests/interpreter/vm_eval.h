// Helpers for tests that evaluate short programs: the result rendered as
// text by the type it was returned with, and the text of a reported error.
#pragma once

#include <cinttypes>
#include <cstdio>
#include <string>

#include "foundation/console.h"
#include "foundation/run_globals.h"
#include "foundation/value.h"
#include "vm_fixture.h"

class VMEvalTest : public VMTest {
 protected:
  void TearDown() override {
    Run_HasExitGame = false;
    VMTest::TearDown();
  }

 public:

  // Runs the code followed by "ret.T" and renders the returned item:
  // "d:2.5", "i:7", "l:5", "b:1", "s:text", or for a variable its kind and
  // value ("real:7", "int32:7", "int64:7", "bool:1", "string:ab", "undefined").
  std::string Eval(const std::string& code, char retType) {
    SValue r = Run(".unit vnl_test\n" + code + "\nret." + std::string(1, retType));
    return Render(r, retType);
  }

  static std::string Render(SValue& r, char type) {
    char text[128];
    switch (type) {
      case 'd': std::snprintf(text, sizeof text, "d:%g", r.val); return text;
      case 'i': std::snprintf(text, sizeof text, "i:%d", r.v32); return text;
      case 'b': std::snprintf(text, sizeof text, "b:%d", r.v32); return text;
      case 'l': std::snprintf(text, sizeof text, "l:%" PRId64, r.v64); return text;
      case 's': {
        std::string s = "s:" + std::string(r.pRefString && r.pRefString->m_pString ? r.pRefString->m_pString : "");
        SRefString::Release(r.pRefString);
        return s;
      }
      default: break;
    }
    std::string s;
    switch (SValue_Kind(r)) {
      case VALUE_REAL: std::snprintf(text, sizeof text, "real:%g", r.val); s = text; break;
      case VALUE_INT32: std::snprintf(text, sizeof text, "int32:%d", r.v32); s = text; break;
      case VALUE_INT64: std::snprintf(text, sizeof text, "int64:%" PRId64, r.v64); s = text; break;
      case VALUE_BOOL: std::snprintf(text, sizeof text, "bool:%g", r.val); s = text; break;
      case VALUE_STRING: s = "string:" + std::string(r.pRefString && r.pRefString->m_pString ? r.pRefString->m_pString : ""); break;
      case VALUE_UNDEFINED: s = "undefined"; break;
      default: std::snprintf(text, sizeof text, "kind %u", SValue_Kind(r)); s = text; break;
    }
    SValue_Clear(r);
    return s;
  }

  // Runs the code with an exit game (errors end the game, not the process)
  // and answers the first error's message line, or "" when none was shown.
  std::string ErrorOf(const std::string& code) {
    Run_HasExitGame = true;
    Error_ResetState();
    SValue r = Run(".unit vnl_test\n" + code);
    (void)r;
    std::string text = ErrorLast && ErrorLast->m_pString ? ErrorLast->m_pString : "";
    Error_ResetState();
    Run_HasExitGame = false;
    return text;
  }
};
