/*
 * Turns script values into json-c trees and json-c scalars back into script values. Json_FromValue
 * picks the conversion by kind; lists, maps and engine arrays call it again for their elements, so
 * nested data is walked depth first. A null pointer stands for JSON null throughout, which makes
 * an undefined value and an id without a container print alike. Numbers go through Json_NewDouble,
 * whose serializer travels with the value until Json_Print writes it.
 */
#include "library/json_values.h"

#include <json-c/json.h>
#include <json-c/printbuf.h>

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <string>

#include "foundation/object.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"
#include "objects/js_json.h"

namespace {

// Nested containers deeper than this print as null (a ds container holding
// itself would otherwise recurse without end).
constexpr int kMaxNesting = 512;
// Depth of the current conversion, one per thread, so conversions on different threads do not use
// up each other's limit.
thread_local int Nesting = 0;

struct SNestingGuard {
  // The counter rises even when the limit is passed, so the destructor can lower it
  // unconditionally. Level 512 still converts and level 513 becomes null.
  bool ok;
  SNestingGuard() : ok(++Nesting <= kMaxNesting) {}
  ~SNestingGuard() { --Nesting; }
};

// "%lf" with every digit, whatever the C locale: json-c's own double
// printer cuts its text at 127 bytes, which loses the digits of large
// magnitudes. The longest such text (1.8e308) is 317 characters.
int PrintDouble(json_object* json, printbuf* pb, int, int) {
  double d = json_object_get_double(json);
  if (std::isnan(d)) return printbuf_strappend(pb, "NaN");
  if (std::isinf(d)) return d > 0 ? printbuf_strappend(pb, "Infinity") : printbuf_strappend(pb, "-Infinity");
  char text[352];
  auto [end, error] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
  if (error != std::errc()) return -1;
  return printbuf_memappend(pb, text, int(end - text));
}

// The caller holds DsMutex, since the list is read by index while its elements are converted.
json_object* FromDsList(int32_t id) {
  CDsList* list = DsList_Get(id);
  if (!list) return nullptr;
  json_object* array = json_object_new_array_ext(list->Size());
  // The array takes over the new element. A null result is still added, so later elements keep
  // their positions.
  for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(array, Json_FromValue(*list->Get(i)));
  return array;
}

// Rows are joined without a break: rows [1, 2] and [3] give [1, 2, 3]. A value without a record
// gives an empty array, not null.
json_object* FromEngineArray(const SValue& value) {
  SRefArray* record = value.pRefArray;
  json_object* array = json_object_new_array();
  if (!record) return array;
  for (int32_t r = 0; r < record->rowCount; ++r) {
    const SRefArrayRow& row = record->rows[r];
    for (int32_t c = 0; c < row.length; ++c) json_object_array_add(array, Json_FromValue(row.items[c]));
  }
  return array;
}

}  // namespace

json_object* Json_NewDouble(double d) {
  json_object* json = json_object_new_double(d);
  json_object_set_serializer(json, PrintDouble, nullptr, nullptr);
  return json;
}

json_object* Json_FromValue(const SValue& value) {
  SNestingGuard guard;
  if (!guard.ok) return nullptr;
  switch (SValue_Kind(value)) {
    case VALUE_REAL: {
      // The marks are tested on the raw kind word before the number is used, or a nested container
      // would print as its id. Nested containers take DsMutex again on the same thread, so the
      // lock has to be recursive.
      if (value.kind & DS_MARK_MAP) return Json_FromDsMap(int32_t(value.val));
      if (value.kind & DS_MARK_LIST) {
        DsMutexLock lock;
        return FromDsList(int32_t(value.val));
      }
      return Json_NewDouble(value.val);
    }
    case VALUE_STRING:
      return json_object_new_string(value.pRefString && value.pRefString->m_pString ? value.pRefString->m_pString : "");
    case VALUE_ARRAY:
      return FromEngineArray(value);
    case VALUE_PTR: {
      char text[32];
      std::snprintf(text, 16, "%p", value.ptr);
      return json_object_new_string(text);
    }
    case VALUE_OBJECT:
      return value.pObj ? JS_ObjectToJSON(value.pObj) : nullptr;
    case VALUE_INT32:
      return json_object_new_int(value.v32);
    case VALUE_INT64:
      // Only the low 32 bits are kept: 4294967297 prints as 1.
      return json_object_new_int(int32_t(uint32_t(uint64_t(value.v64))));
    case VALUE_BOOL:
      return json_object_new_boolean(value.v64 != 0);
    default:  // undefined and the kinds JSON has no form for
      return nullptr;
  }
}

json_object* Json_FromDsMap(int32_t id) {
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (!map) return nullptr;
  json_object* object = json_object_new_object();
  map->ForEach([&](SDsMapEntry& entry) {
    std::string name;
    uint32_t kind = SValue_Kind(entry.key);
    if (kind == VALUE_STRING) {
      name = entry.key.pRefString && entry.key.pRefString->m_pString ? entry.key.pRefString->m_pString : "";
    } else if (kind == VALUE_REAL) {
      // Distinct keys can end in one name: the reals 1 and 1.5 and the string "1" all become "1",
      // and json-c then keeps the value added last. Keys that are not finite or lie outside the
      // int64 range become "0", because casting them would be undefined.
      double k = std::trunc(entry.key.val);
      char text[32];
      std::snprintf(text, sizeof text, "%" PRId64, std::isfinite(k) && std::fabs(k) < 9.2e18 ? int64_t(k) : int64_t(0));
      name = text;
    } else {
      return;  // keys of other kinds have no member name
    }
    // The object copies the name, so the local string may go, and takes over the value.
    json_object_object_add(object, name.c_str(), Json_FromValue(entry.value));
  });
  return object;
}

bool Value_FromJson(json_object* json, SValue& out) {
  switch (json ? json_object_get_type(json) : json_type_null) {
    case json_type_null:
      SValue_Clear(out);
      return true;
    case json_type_boolean:
      SValue_SetReal(out, json_object_get_boolean(json) ? 1.0 : 0.0);
      return true;
    case json_type_double:
    case json_type_int:
      // Parsed integers are 64-bit (or unsigned 64-bit) in json-c: taken as
      // doubles whole, not cut to 32 bits.
      SValue_SetReal(out, json_object_get_double(json));
      return true;
    case json_type_string:
      SValue_Clear(out);
      SValue_InitString(out, json_object_get_string(json));
      return true;
    default:
      return false;
  }
}

// The text belongs to the JSON value: it lasts until that value is released or printed again, so
// callers copy what they keep.
const char* Json_Print(json_object* json) {
  return json ? json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED) : "null";
}
