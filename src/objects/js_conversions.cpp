#include "objects/js_conversions.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "foundation/object.h"

namespace {

bool IsPrimitive(uint32_t kind) { return kind != VALUE_OBJECT && kind != VALUE_ARRAY && kind != VALUE_PTR; }

void SetBool(SValue& out, bool b) {
  out.val = b ? 1.0 : 0.0;
  out.flags = 0;
  out.kind = VALUE_BOOL;
}

void SetNumber(SValue& out, double d) {
  out.val = d;
  out.flags = 0;
  out.kind = VALUE_REAL;
}

double Number(const SValue& v) {
  SValue n{};
  if (JS_ToNumber(n, v) != 0) return NAN;
  return n.val;
}

}  // namespace

int JS_ToPrimitive(SValue& out, const SValue& value, int32_t) {
  if (!IsPrimitive(SValue_Kind(value))) return 1;
  out.kind = VALUE_UNDEFINED;
  SValue_Copy(out, value);
  return 0;
}

int JS_ToString(SValue& out, const SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_STRING:
      out.kind = VALUE_UNDEFINED;
      SValue_Copy(out, value);
      return 0;
    case VALUE_UNDEFINED: SValue_InitString(out, "undefined"); return 0;
    case VALUE_NULL: SValue_InitString(out, "null"); return 0;
    case VALUE_BOOL: SValue_InitString(out, value.val != 0 ? "true" : "false"); return 0;
    case VALUE_REAL: case VALUE_INT32: case VALUE_INT64: {
      double d = Number(value);
      char text[64];
      if (std::isnan(d)) std::strcpy(text, "NaN");
      else if (std::isinf(d)) std::strcpy(text, d > 0 ? "Infinity" : "-Infinity");
      else if (d == 0) std::strcpy(text, "0");
      else *std::to_chars(text, text + sizeof text - 1, d).ptr = '\0';
      SValue_InitString(out, text);
      return 0;
    }
    default: return 1;
  }
}

int JS_ToInt32(SValue& out, const SValue& value) {
  SValue u{};
  if (JS_ToUint32(u, value) != 0) return 1;
  SetNumber(out, static_cast<int32_t>(static_cast<uint32_t>(u.val)));
  return 0;
}

int JS_ToUint32(SValue& out, const SValue& value) {
  SValue n{};
  if (JS_ToNumber(n, value) != 0) return 1;
  double d = n.val;
  if (!std::isfinite(d)) {
    SetNumber(out, 0);
    return 0;
  }
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  SetNumber(out, m);
  return 0;
}

bool JS_ToBoolean(const SValue& value) {
  switch (SValue_Kind(value)) {
    case VALUE_UNDEFINED: case VALUE_NULL: case VALUE_UNSET: return false;
    case VALUE_REAL: case VALUE_BOOL: return value.val != 0 && !std::isnan(value.val);
    case VALUE_INT32: return value.v32 != 0;
    case VALUE_INT64: return value.v64 != 0;
    case VALUE_STRING: return value.pRefString && value.pRefString->m_pString && value.pRefString->m_Size > 0;
    default: return true;
  }
}

int JS_RelationalCompare(SValue& out, const SValue& left, const SValue& right, bool) {
  SValue l{}, r{};
  if (JS_ToPrimitive(l, left, 1) != 0) return 1;
  if (JS_ToPrimitive(r, right, 1) != 0) {
    SValue_Clear(l);
    return 1;
  }
  if (SValue_Kind(l) == VALUE_STRING && SValue_Kind(r) == VALUE_STRING) {
    const char* a = l.pRefString && l.pRefString->m_pString ? l.pRefString->m_pString : "";
    const char* b = r.pRefString && r.pRefString->m_pString ? r.pRefString->m_pString : "";
    SetBool(out, std::strcmp(a, b) < 0);
  } else {
    double a = Number(l), b = Number(r);
    if (std::isnan(a) || std::isnan(b)) {
      out.v64 = 0;
      out.flags = 0;
      out.kind = VALUE_UNDEFINED;
    } else {
      SetBool(out, a < b);
    }
  }
  SValue_Clear(l);
  SValue_Clear(r);
  return 0;
}

bool JS_StrictEquals(const SValue& left, const SValue& right) {
  uint32_t a = SValue_Kind(left), b = SValue_Kind(right);
  auto numeric = [](uint32_t k) { return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64; };
  if (numeric(a) && numeric(b)) return Number(left) == Number(right);
  if (a != b) return false;
  switch (a) {
    case VALUE_UNDEFINED: case VALUE_NULL: return true;
    case VALUE_BOOL: return (left.val != 0) == (right.val != 0);
    case VALUE_STRING: {
      const char* x = left.pRefString && left.pRefString->m_pString ? left.pRefString->m_pString : "";
      const char* y = right.pRefString && right.pRefString->m_pString ? right.pRefString->m_pString : "";
      return std::strcmp(x, y) == 0;
    }
    default: return left.ptr == right.ptr;
  }
}

int JS_AbstractEquals(SValue& out, const SValue& left, const SValue& right) {
  uint32_t a = SValue_Kind(left), b = SValue_Kind(right);
  bool nullish = (a == VALUE_UNDEFINED || a == VALUE_NULL), otherNullish = (b == VALUE_UNDEFINED || b == VALUE_NULL);
  bool equal;
  if (nullish || otherNullish) equal = nullish && otherNullish;
  else if (a == b || (!IsPrimitive(a) || !IsPrimitive(b))) equal = JS_StrictEquals(left, right);
  else equal = Number(left) == Number(right);
  SetBool(out, equal);
  return 0;
}

int F_JS_ToObject(SValue& out, const SValue& value) {
  uint32_t k = SValue_Kind(value);
  if (k != VALUE_OBJECT && k != VALUE_PTR) return 1;
  out = value;
  return 0;
}

void JS_CreateArgumentsObject(SValue& out, CFunctionObject* function, int32_t argc, const SValue* args, int32_t) {
  int32_t formal = 0;
  if (function) {
    if (SValue* length = function->FindSlotByName("length")) {
      SValue n{};
      if (SValue_Kind(*length) != VALUE_UNSET && JS_ToNumber(n, *length) == 0 && n.val > 0) formal = int32_t(n.val);
    }
  }
  int32_t count = formal > argc ? formal : argc;
  CObjectBase* values = CObjectBase::Alloc(uint32_t(count), VALUE_UNDEFINED, true);
  for (int32_t i = 0; i < argc; ++i) {
    values->m_slots[i].kind = VALUE_UNDEFINED;
    SValue_Copy(values->m_slots[i], args[i]);
  }
  CObjectBase* arguments = CObjectBase::Alloc(2, VALUE_UNSET, true);
  arguments->m_pClassName = "Arguments";
  arguments->m_slots[1].pObj = values;
  arguments->m_slots[1].flags = 0;
  arguments->m_slots[1].kind = VALUE_OBJECT;
  arguments->AddIntProperty("length", argc, 7);
  out.pObj = arguments;
  out.flags = 0;
  out.kind = VALUE_OBJECT;
}
