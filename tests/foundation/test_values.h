// Small builders of script values for tests.
#pragma once

#include <regex>
#include <string>

#include "foundation/value.h"

inline SValue Real(double d) { return SValue_MakeReal(d); }
inline SValue Int32(int32_t i) {
  SValue v;
  v.v64 = 0;
  v.v32 = i;
  v.flags = 0;
  v.kind = VALUE_INT32;
  return v;
}
inline SValue Int64(int64_t i) {
  SValue v;
  v.v64 = i;
  v.flags = 0;
  v.kind = VALUE_INT64;
  return v;
}
inline SValue Bool(double d) {
  SValue v = Real(d);
  v.kind = VALUE_BOOL;
  return v;
}
inline SValue OfKind(uint32_t kind, int64_t payload = 0) {
  SValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}
inline SValue Undefined() { return OfKind(VALUE_UNDEFINED); }
// A string value (release with SValue_Clear).
inline SValue Str(const char* text) {
  SValue v = Undefined();
  SValue_InitString(v, text);
  return v;
}

// The text form of a value, as SValue_AppendText writes it.
inline std::string TextOf(const SValue& value) {
  int64_t capacity = 4;
  char* buffer = static_cast<char*>(Code_AllocMemory(uint64_t(capacity)));
  buffer[0] = '\0';
  char* cursor = buffer;
  SValue_AppendText(cursor, buffer, capacity, value);
  std::string text(buffer, size_t(cursor - buffer));
  Code_FreeMemory(buffer);
  return text;
}

// A death-test pattern matching the text literally.
inline std::string Literally(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}
