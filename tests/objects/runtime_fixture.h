// Fixture of the object runtime's tests: an object-runtime game state with
// a global object and the runtime's global objects; every object is freed
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "foundation/test_values.h"
#include "foundation/value.h"
#include "foundation/variable_names.h"
#include "interpreter/vm_error.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/object_runtime_services.h"

// Each test runs between SetUp, which builds a fresh global object and fills it through
// JS_InitGlobalObjects, and TearDown, which empties the object table and clears the runtime. Both
// work on process-wide globals, so whatever SetUp switches on has to be undone here or it reaches
// the next test. The static helpers build script values and turn results back into C++ strings and
// doubles for comparison.
struct RuntimeTest : ::testing::Test {
  void SetUp() override {
    Game_FormatLevel = 17;
    Game_ObjectRuntime = true;
    Code_Variable_Init(0, 16);
    GlobalObject = CObjectBase::Alloc(16, VALUE_UNSET, true);
    JS_InitGlobalObjects();
    VMIgnoreErrors = true;
    VMErrorRaised = false;
  }
  void TearDown() override {
    VMIgnoreErrors = false;
    JS_ResetExceptionState();
    // Freeing an object looks up its "dispose" member, so the calls stay off while the table is
    // emptied in slot order, whatever state the other objects are in.
    ObjectBase_DisposeCalls = false;
    for (uint32_t i = 0; i < ObjectTable.capacity; ++i) {
      if (ObjectTable.entries[i]) CObjectBase::Free(ObjectTable.entries[i]);
    }
    ObjectBase_DisposeCalls = true;
    CObjectBase::FreePool();
    ObjectTable.hint = 0;
    GlobalObject = nullptr;
    JS_ClearRuntime();
    Game_ObjectRuntime = false;
  }

  static SValue Str(const char* text) {
    SValue v;
    SValue_InitString(v, text);
    return v;
  }
  static SValue Num(double d) { return Real(d); }
  static SValue Int(int32_t i) { return Int32(i); }
  static SValue Bool(bool b) {
    SValue v;
    JS_SetBool(v, b);
    return v;
  }
  static SValue Kind(uint32_t kind) { return OfKind(kind); }
  static std::string Text(const SValue& v) {
    SValue s;
    JS_SetUnset(s);
    if (JS_ToString(s, v) != 0) return "<failed>";
    // The text is copied out before SValue_Clear lets go of the string.
    std::string out = JS_TextOf(s);
    SValue_Clear(s);
    return out;
  }
  static double Number(const SValue& v) {
    SValue n;
    JS_SetUnset(n);
    JS_ToNumber(n, v);
    return n.val;
  }
  // The message of the thrown error object ("" when none is in flight).
  static std::string ThrownText() {
    // Reading leaves the exception in flight; a test calls JS_ResetExceptionState before it checks
    // for the next one.
    if (!JS_ExceptionState.inFlight) return "";
    return Text(JS_ExceptionState.thrown);
  }
};
