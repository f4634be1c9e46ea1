// Table-driven calls of the object runtime's library functions: values are
// written as tokens ("s" text, "n" number, "u" undefined, "N" null, "b"
// bool, "A" array of tokens joined by \x01) and results shown the way the
// generator script shows Node.js values ("s" + JSON text, "n" + number text,
// "a" + JSON array, "b" + bool, "u"; "result|array" for owners ending in !).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "objects/js_library.h"
#include "objects/js_services.h"
#include "runtime_fixture.h"

// Runs library functions from rows of text tokens and compares their results as text. For each
// row, RunTable has Call find the function through Lookup, build the receiver and arguments with
// Decode, make the call and render the outcome with Show; Same then compares it with the expected
// text. Decoded values are kept in held, which TearDown clears while the runtime is still up.
struct SLibraryCase {
  const char* owner;
  const char* self;
  const char* method;
  std::vector<const char*> args;
  const char* expected;
};

struct LibraryTest : RuntimeTest {
  std::vector<SValue> held;

  void TearDown() override {
    for (SValue& v : held) SValue_Clear(v);
    held.clear();
    RuntimeTest::TearDown();
  }

  // With hold set, TearDown clears the value, so the caller must not. Array elements are decoded
  // with hold off and cleared as soon as they are stored.
  SValue Decode(const std::string& token, bool hold = true) {
    SValue v;
    JS_SetUndefined(v);
    // An empty token or an unknown letter leaves the undefined value set above.
    switch (token.empty() ? 'u' : token[0]) {
      case 's': SValue_InitString(v, token.c_str() + 1); break;
      case 'n': JS_SetReal(v, std::strtod(token.c_str() + 1, nullptr)); break;
      case 'N': JS_SetNull(v); break;
      case 'b': JS_SetBool(v, token == "btrue"); break;
      case 'A': {
        JS_CreateArray(v, 8);
        CObjectBase* store = JS_ArrayStore(v.pObj);
        std::string rest = token.substr(1);
        uint32_t i = 0;
        size_t start = 0;
        // "A" alone gives an empty array. For "An1\x01n2" the first separator is at 2, so the
        // tokens are n1 and n2; a trailing separator would add an undefined element. Arrays cannot
        // be nested, because the outer loop splits at every separator.
        while (!rest.empty() && start <= rest.size()) {
          size_t end = rest.find('\x01', start);
          if (end == std::string::npos) end = rest.size();
          SValue e = Decode(rest.substr(start, end - start), false);
          ArrayStore_SetElement(store, i++, e);
          SValue_Clear(e);
          start = end + 1;
        }
        break;
      }
      default: break;
    }
    if (hold) held.push_back(v);
    return v;
  }

  static std::string Json(const char* s) {
    std::string out = "\"";
    // Read as unsigned, bytes from 0x80 up pass through unchanged; as signed chars they could be
    // negative and be taken for control characters below 0x20.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
      switch (*p) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
          if (*p < 0x20) {
            char buffer[8];
            // The escape takes six characters and a terminator, which fits in the eight bytes.
            std::snprintf(buffer, sizeof buffer, "\\u%04x", *p);
            out += buffer;
          } else {
            out += char(*p);
          }
      }
    }
    return out + "\"";
  }

  // Kinds without a case, such as undefined, holes and nested objects, all show as null, so a test
  // that must tell them apart has to look at the slot itself.
  static std::string Element(const SValue& v) {
    switch (SValue_Kind(v)) {
      case VALUE_STRING: return Json(JS_TextOf(v));
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: return Text(v);
      case VALUE_BOOL: return v.val != 0 ? "true" : "false";
      default: return "null";
    }
  }

  // The leading letter keeps kinds apart, so the string 1 shows as s"1" and the number 1 as n1.
  // Real and integer kinds share the letter n and are not told apart.
  static std::string Show(const SValue& v) {
    switch (SValue_Kind(v)) {
      case VALUE_STRING: return "s" + Json(JS_TextOf(v));
      case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: return "n" + Text(v);
      case VALUE_BOOL: return v.val != 0 ? "btrue" : "bfalse";
      case VALUE_UNDEFINED: case VALUE_UNSET: return "u";
      case VALUE_OBJECT:
        if (v.pObj && JS_IsArray(v.pObj)) {
          std::string out = "a[";
          CObjectBase* store = JS_ArrayStore(v.pObj);
          for (uint32_t i = 0; i < JS_ArrayLength(v.pObj); ++i) out += (i ? "," : "") + Element(store->m_slots[i]);
          return out + "]";
        }
        return "o" + Text(v);
      default: return "?";
    }
  }

  // The function object named method on the owner's prototype or object.
  static CFunctionObject* Lookup(const std::string& owner, const char* method) {
    CObjectBase* holder = nullptr;
    if (owner == "String") holder = JS_Runtime.stringPrototype;
    else if (owner == "Number") holder = JS_Runtime.numberPrototype;
    else if (owner == "Boolean") holder = JS_Runtime.booleanPrototype;
    else if (owner == "Array" || owner == "Array!") holder = JS_Runtime.arrayPrototype;
    else if (owner == "Object") holder = JS_Runtime.objectPrototype;
    else if (owner == "Function") holder = JS_Runtime.functionPrototype;
    else {
      SValue global;
      // A trailing dot means the global object itself and not its prototype: "String." finds
      // fromCharCode on String, while "String" was already matched above as the prototype. The
      // owner must not be empty, because back() is called on it.
      std::string name = owner.back() == '.' ? owner.substr(0, owner.size() - 1) : owner;
      JS_GetProperty(GlobalObject, &global, name.c_str());
      holder = JS_IsObjectValue(global) ? global.pObj : nullptr;
    }
    if (!holder) return nullptr;
    SValue f;
    JS_GetProperty(holder, &f, method);
    return JS_FunctionOf(f);
  }

  // Calls and shows the result; "throws <text>" when an error is thrown.
  std::string Call(const SLibraryCase& c) {
    std::string owner = c.owner;
    CFunctionObject* f = Lookup(owner, c.method);
    if (!f) return "<no function>";
    SValue self = Decode(c.self);
    CObjectBase* thisObject = nullptr;
    // These owners get their receiver as a wrapper object, since JS_CallFunction takes an object
    // for this. For other owners a receiver that is not an object becomes a null this.
    if (owner == "String" || owner == "Number" || owner == "Boolean") {
      SValue wrapped;
      JS_SetUnset(wrapped);
      F_JS_ToObject(wrapped, self);
      thisObject = wrapped.pObj;
    } else if (JS_IsObjectValue(self)) {
      thisObject = self.pObj;
    }
    std::vector<SValue> args;
    for (const char* a : c.args) args.push_back(Decode(a));
    SValue out;
    JS_SetUndefined(out);
    JS_CallFunction(thisObject, &out, f, int32_t(args.size()), args.data());
    // A pending error takes the place of the result. Its text has to be read before the reset, and
    // the reset keeps it from failing the next row.
    if (JS_ExceptionState.inFlight) {
      std::string text = "throws " + ThrownText();
      JS_ResetExceptionState();
      SValue_Clear(out);
      return text;
    }
    std::string shown = Show(out);
    SValue_Clear(out);
    // The receiver is shown after the call, so methods that change the array in place can be
    // checked together with their result, as in "a[]|a[1,2]".
    if (owner == "Array!") shown += "|" + Show(self);
    return shown;
  }

  // Numbers match when equal or within a few units in the last place.
  static bool Same(const std::string& got, const std::string& want) {
    if (got == want) return true;
    // Only two number results get the tolerance; every other kind has to match exactly.
    if (got.size() < 2 || want.size() < 2 || got[0] != 'n' || want[0] != 'n') return false;
    double a = std::strtod(got.c_str() + 1, nullptr), b = std::strtod(want.c_str() + 1, nullptr);
    if (std::isnan(a) && std::isnan(b)) return true;
    // Infinities need their own test: for infinity against 1, both sides of the comparison below
    // would be infinite and it would hold.
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // The bound scales with the larger operand. Near 1 it accepts the next double, about 2.2e-16
    // away, but not the one after it at 4.4e-16.
    return std::fabs(a - b) <= 4e-16 * std::fmax(std::fabs(a), std::fabs(b));
  }

  void RunTable(const SLibraryCase* cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const SLibraryCase& c = cases[i];
      std::string got = Call(c);
      std::string args;
      for (const char* a : c.args) args += std::string(a) + " ";
      // EXPECT_TRUE lets the loop go on after a mismatch, so one run reports all the rows that
      // differ.
      EXPECT_TRUE(Same(got, c.expected)) << c.owner << " " << c.self << " ." << c.method << "(" << args << ")\n  got  "
                                         << got << "\n  want " << c.expected;
    }
  }
};
