// Calls of the runtime's library methods from tests: globals by name,
// methods through [[Get]] and JS_CallFunction, a canonical text of values,
// and a console that keeps what it is given.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "runtime_fixture.h"

struct SCapturingConsole : IConsole {
  std::string text;
  void Output(const char* format, ...) override {
    char line[1024];
    va_list list;
    va_start(list, format);
    std::vsnprintf(line, sizeof line, format, list);
    va_end(list);
    text += line;
  }
};

// Swaps DebugConsole for a capturing one while alive.
struct SConsoleCapture {
  SCapturingConsole console;
  IConsole* saved;
  SConsoleCapture() : saved(DebugConsole) { DebugConsole = &console; }
  ~SConsoleCapture() { DebugConsole = saved; }
};

inline SValue GlobalValue(const char* name) {
  SValue v;
  JS_GetProperty(GlobalObject, &v, name);
  return v;
}

// object.name(args...) with object as this; undefined when there is no such function.
inline SValue CallMethod(const SValue& object, const char* name, std::initializer_list<SValue> args) {
  SValue result = SValue_MakeUndefined();
  if (!JS_IsObjectValue(object)) return result;
  SValue function;
  JS_GetProperty(object.pObj, &function, name);
  if (!JS_IsObjectValue(function) || function.pObj->m_kind != OBJECT_KIND_FUNCTION) return result;
  std::vector<SValue> list(args);
  JS_CallFunction(object.pObj, &result, static_cast<CFunctionObject*>(function.pObj), int32_t(list.size()),
                  list.data());
  return result;
}

// new Constructor(args...).
inline SValue Construct(const char* constructor, std::initializer_list<SValue> args) {
  SValue function = GlobalValue(constructor);
  std::vector<SValue> list;
  list.push_back(function);
  list.insert(list.end(), args);
  SValue result = SValue_MakeUndefined();
  F_JS_New(result, nullptr, nullptr, int(list.size()), list.data());
  return result;
}

inline std::string Quote(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (c < 0x20) {
          char e[8];
          std::snprintf(e, sizeof e, "\\u%04x", c);
          out += e;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// The elements of an array object (unset ones as undefined).
inline std::vector<SValue> Elements(const SValue& array) {
  std::vector<SValue> out;
  if (!JS_IsObjectValue(array)) return out;
  CObjectBase* store = JS_ArrayStore(array.pObj);
  for (uint32_t i = 0; store && i < store->m_slotCount; ++i) out.push_back(store->m_slots[i]);
  return out;
}

// ["a","b"] for an array of strings, as JSON.stringify writes it (other elements null).
inline std::string StringList(const SValue& array) {
  if (SValue_Kind(array) == VALUE_NULL) return "null";
  std::string out = "[";
  bool first = true;
  for (const SValue& e : Elements(array)) {
    if (!first) out += ',';
    first = false;
    out += SValue_Kind(e) == VALUE_STRING ? Quote(JS_TextOf(e)) : "null";
  }
  return out + "]";
}
