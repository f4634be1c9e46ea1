/*
 * Converts between script objects and json-c trees, and puts JSON.parse and JSON.stringify on top
 * of that. Parsing turns text into a json-c tree and then walks it recursively through
 * JS_ValueFromJSON and JS_ObjectFromJSON. In the other direction, JS_ObjectToJSON builds a tree
 * member by member through Json_FromValue, with the per-thread Converting stack stopping cycles.
 * JS_BindJSONLibrary needs the global JSON object to exist already.
 */
#include "objects/js_json.h"

#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/gc_hooks.h"
#include "foundation/object.h"
#include "foundation/run_globals.h"
#include "interpreter/vm_frame.h"
#include "library/json_services.h"
#include "objects/js_calls.h"
#include "objects/js_conversions.h"
#include "objects/js_properties.h"
#include "objects/js_runtime.h"
#include "objects/js_services.h"

namespace {

// Deeper JSON texts are refused by the parser (json-c's own default is 32).
constexpr int kParseDepth = 512;

// Objects being converted by JS_ObjectToJSON (outermost first).
thread_local std::vector<const CObjectBase*> Converting;

// Names such as [[PrimitiveValue]] are runtime bookkeeping and stay out of the output. A bare [[
// with nothing after it still counts as an ordinary name.
bool IsInternalName(const char* name) { return name[0] == '[' && name[1] == '[' && name[2] != '\0'; }

void AddMember(json_object* json, const char* name, const SValue& value) {
  // An accessor's getter is not called: the member is null.
  bool accessor = SValue_Kind(value) == VALUE_ACCESSOR || JS_IsAccessorValue(value);
  // json-c takes over the added value, so it is not released here. A null pointer is its form of
  // JSON null.
  json_object_object_add(json, name, accessor ? nullptr : Json_FromValue(value));
}

}  // namespace

// The object stays on Converting only while its members are converted. An object that contains
// itself as a therefore gives {"a":null}, while one object held by two sibling members is written
// out twice. Each path after the push must reach the pop, or later conversions on this thread
// would see the object as still open.
json_object* JS_ObjectToJSON(CObjectBase* object) {
  for (const CObjectBase* o : Converting)
    if (o == object) return nullptr;
  Converting.push_back(object);
  json_object* json = json_object_new_object();
  JS_StringListIndexes(object);
  // The own enumerable properties in the for-in iterator's order: the
  // property map, then the element store.
  if (CPropertyMap* map = object->m_pPropertyMap) {
    // With the default get-own operation the map's cell is the answer;
    // other operations (String wrappers' indexes) are asked by name.
    bool direct = JS_GetOwnOperation(object) == JS_DefaultGetOwn;
    // Members are gathered first and converted afterwards, so no name lookup or nested conversion
    // runs inside ForEach.
    std::vector<std::pair<int32_t, SValue>> members;
    members.reserve(size_t(map->m_numUsed));
    map->ForEach([&](const CPropertyMap::Element& e) {
      if (SValue_Kind(*e.v) != VALUE_UNSET && (e.v->flags & JS_ENUMERABLE)) members.emplace_back(e.k, *e.v);
    });
    for (auto& [id, value] : members) {
      const char* name = JS_NameOfId(id);
      if (!name || IsInternalName(name)) continue;
      if (!direct) JS_GetOwnByPrototypeOps(object, &value, name);
      // Checked again because the get-own operation may have replaced the gathered value with
      // unset.
      if (SValue_Kind(value) != VALUE_UNSET) AddMember(json, name, value);
    }
  }
  if (object->m_slotCount >= 2) {
    CObjectBase* store = JS_ArrayStore(object);
    if (store && store->m_slots) {
      char name[16];
      for (uint32_t i = 0; i < store->m_slotCount; ++i) {
        const SValue& value = store->m_slots[i];
        // Holes are skipped rather than written as null, so an array with elements only at 0 and 2
        // gives just the keys "0" and "2".
        if (SValue_Kind(value) == VALUE_UNSET || !(value.flags & JS_ENUMERABLE)) continue;
        std::snprintf(name, sizeof name, "%u", i);
        AddMember(json, name, value);
      }
    }
  }
  Converting.pop_back();
  return json;
}

void JS_ObjectFromJSON(json_object* json, SValue& out) {
  CObjectBase* object = JS_NewPlainObject("Object", JS_Runtime.objectPrototype);
  JS_SetObject(out, object);
  // Keeps the new object alive while nested values are created, since those allocations may start
  // a collection.
  CGCOwnerHold hold(object);
  json_object_object_foreach(json, key, member) {
    SValue value = SValue_MakeUndefined();
    JS_ValueFromJSON(member, value);
    JS_StoreByName(object, key, value, JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE);
    SValue_Free(value);
  }
}

void JS_ValueFromJSON(json_object* json, SValue& out) {
  switch (json ? json_object_get_type(json) : json_type_null) {
    case json_type_object:
      JS_ObjectFromJSON(json, out);
      return;
    case json_type_array: {
      size_t n = json_object_array_length(json);
      // Compared while still a size_t, before the length is narrowed to 32 bits for
      // JS_CreateArray.
      if (n > JS_ARRAY_MAX_LENGTH) {
        JS_ThrowRangeError("Invalid array length");
        JS_SetUndefined(out);
        return;
      }
      JS_CreateArray(out, uint32_t(n));
      CGCOwnerHold hold(out.pObj);
      CObjectBase* store = JS_ArrayStore(out.pObj);
      for (size_t i = 0; i < n; ++i) {
        SValue element = SValue_MakeUndefined();
        JS_ValueFromJSON(json_object_array_get_idx(json, i), element);
        ArrayStore_SetElement(store, uint32_t(i), element);  // flags 6
        SValue_Free(element);
      }
      return;
    }
    default:
      Value_FromJson(json, out);
  }
}

void JS_JSONParse(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  SValue text;
  JS_SetUnset(text);
  SValue undefined = SValue_MakeUndefined();
  int r = JS_ToString(text, argc > 0 ? args[0] : undefined);
  // The exception is already pending, so nothing more is thrown and result stays as it was.
  if (r == JS_PENDING) return;
  if (r != JS_DONE || SValue_Kind(text) != VALUE_STRING) {
    SValue_Free(text);
    JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const char* s = JS_TextOf(text);
  size_t length = std::strlen(s);
  json_tokener* tokener = json_tokener_new_ex(kParseDepth);
  // The terminating NUL is handed over too: it ends a number or literal
  // that closes the text (json-c would otherwise wait for more input).
  json_object* parsed = json_tokener_parse_ex(tokener, s, int(length + 1));
  json_tokener_error error = json_tokener_get_error(tokener);
  // The error and end position live in the tokener, and s points into text, so both are read out
  // before either is freed.
  size_t end = json_tokener_get_parse_end(tokener);
  json_tokener_free(tokener);
  SValue_Free(text);
  // Stopped before the end: after a complete value, or where the text
  // went wrong.
  if (end < length) {
    json_object_put(parsed);
    char message[96];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %zu of input", end);
    JS_ThrowSyntaxError(message);
    return;
  }
  // The error code decides, not the pointer: the text null parses successfully to a null pointer.
  // A text that breaks off early, such as [1, is consumed to its end and is caught here.
  if (error != json_tokener_success) {
    json_object_put(parsed);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  SValue value = SValue_MakeUndefined();
  JS_ValueFromJSON(parsed, value);
  json_object_put(parsed);
  SValue_Clear(result);
  // Ownership of value passes to result, so the local is not freed.
  result = value;
}

void JS_JSONStringify(SValue& result, CGameInstance*, CGameInstance*, int argc, SValue* args) {
  // With no argument the null pointer is printed, which json-c treats as JSON null.
  json_object* json = argc > 0 ? Json_FromValue(args[0]) : nullptr;
  SValue_Clear(result);
  SValue_InitString(result, Json_Print(json).c_str());
  json_object_put(json);
}

void JS_BindJSONLibrary() {
  if (!GlobalObject) return;
  SValue json;
  JS_GetOwnProperty(GlobalObject, &json, "JSON");
  // Without a JSON object on the global object there is nothing to bind to, and the call quietly
  // does nothing.
  if (!JS_IsObjectValue(json)) return;
  JS_NewNativeFunction(json.pObj, "parse", JS_JSONParse, 0, 6);
  JS_NewNativeFunction(json.pObj, "stringify", JS_JSONStringify, 0, 6);
}
