// Script values for the library tests: makers of each kind and the text of a
// string result.
#pragma once

#include <string>

#include "foundation/value.h"

namespace libvalues {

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
// The characters of a string value; empty for any other kind.
inline std::string TextOf(const SValue& v) {
  return SValue_Kind(v) == VALUE_STRING && v.pRefString && v.pRefString->m_pString ? v.pRefString->m_pString : "";
}

}  // namespace libvalues
