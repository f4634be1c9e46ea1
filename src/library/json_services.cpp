/*
 * Converts script values to json-c trees and back, and trees to text and back. Outward,
 * SConversion walks maps, lists, arrays and objects into a tree, and Print writes it. Inward,
 * Json_Parse widens integers and parses, then DsMap_AddJsonObject and DsList_AddJsonArray fill
 * containers, reaching nested ones through NewContainer. A nested container is a real holding its
 * id, with a mark in the kind. Throughout, a null json_object is JSON null. Trees returned here
 * belong to the caller, who releases them with json_object_put.
 */
#include "library/json_services.h"

#include <json-c/json.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/ds_mutex.h"
#include "foundation/text.h"
#include "library/ds_core.h"
#include "library/ds_list.h"
#include "library/ds_map.h"

namespace {

// Bounds both directions: a container nested deeper is converted to null, while a text nested
// deeper fails to parse.
constexpr int kMaxJsonDepth = 512;

TJsonObjectConverter g_objectConverter = nullptr;

void PrintString(std::string& out, const char* text, size_t length) {
  out += '"';
  for (size_t i = 0; i < length; ++i) {
    // Unsigned, so the bytes of a UTF-8 character, 0x80 and up, do not compare below 0x20 and are
    // copied as they are.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '/': out += "\\/"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c < 0x20) {
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u00%02x", c);
          out += escape;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
}

// "%lf": six decimals (a double never needs more than 317 characters so).
void PrintDouble(std::string& out, double d) {
  char text[400];
  // Unlike printf, to_chars ignores the locale, so the separator is a point: 0.5 gives "0.500000".
  const auto [end, error] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed, 6);
  out.append(text, error == std::errc() ? end : text);
}

void Print(std::string& out, const json_object* value) {
  auto* v = const_cast<json_object*>(value);
  switch (json_object_get_type(v)) {
    case json_type_null: out += "null"; break;
    case json_type_boolean: out += json_object_get_boolean(v) ? "true" : "false"; break;
    case json_type_double: PrintDouble(out, json_object_get_double(v)); break;
    case json_type_int: out += std::to_string(json_object_get_int(v)); break;
    case json_type_string: PrintString(out, json_object_get_string(v), size_t(json_object_get_string_len(v))); break;
    // Spaces are part of the layout: an empty object prints as "{ }", one member as { "a":
    // 1.000000 }.
    case json_type_object: {
      out += '{';
      bool first = true;
      json_object_object_foreach(v, name, member) {
        out += first ? " " : ", ";
        first = false;
        PrintString(out, name, std::strlen(name));
        out += ": ";
        Print(out, member);
      }
      out += " }";
      break;
    }
    case json_type_array: {
      out += '[';
      const size_t count = json_object_array_length(v);
      for (size_t i = 0; i < count; ++i) {
        out += i == 0 ? " " : ", ";
        Print(out, json_object_array_get_idx(v, i));
      }
      out += " ]";
      break;
    }
  }
}

// A real key's member name: the key truncated to an integer, in base 10.
std::string KeyName(double key) {
  // Truncation goes towards zero, so 2.9 gives "2" and -2.9 gives "-2". Keys 2.1 and 2.9 therefore
  // share a name, and the later one replaces the earlier in the JSON object.
  const double whole = std::trunc(key);
  // The bounds lie just inside int64_t, which keeps the cast defined. Larger values, and NaN,
  // which fails both comparisons, go through "%.0f".
  if (whole >= -9.2e18 && whole <= 9.2e18) return std::to_string(int64_t(whole));
  std::string text(size_t(std::snprintf(nullptr, 0, "%.0f", whole)) + 1, '\0');
  std::snprintf(text.data(), text.size(), "%.0f", whole);
  text.resize(text.size() - 1);
  return text;
}

// Containers being converted: one met again (a cycle) becomes null. The
// texts taken in are counted: one text held many times over could otherwise
// make the JSON text as large as the count of its holders times its size.
struct SConversion {
  // The path from the outermost container to the current one. Entries come off when a container is
  // done, so one list held twice side by side is converted twice; a repeat counts as a cycle only
  // inside itself.
  std::vector<const void*> open;
  int64_t textBytes = 0;
  bool tooLong = false;
  // False means too deep or already open. Nothing was pushed then, so the caller must not pop.
  bool Enter(const void* container) {
    if (open.size() >= size_t(kMaxJsonDepth)) return false;
    for (const void* c : open)
      if (c == container) return false;
    open.push_back(container);
    return true;
  }
  json_object* Map(CDsMap& map);
  json_object* List(CDsList& list);
  json_object* Value(const SValue& value);
  json_object* Object(CObjectBase* object);
};

// A script object: its own enumerable properties as the object runtime's
// JSON conversion gives them (accessors null, wrappers through their
// operations); its members come back through Json_FromValue into this same
// conversion, so depth and cycles are counted across them.
json_object* SConversion::Object(CObjectBase* object) {
  if (object == nullptr || !Enter(object)) return nullptr;
  json_object* result = g_objectConverter ? g_objectConverter(object) : nullptr;
  open.pop_back();
  return result;
}

json_object* SConversion::Map(CDsMap& map) {
  if (!Enter(&map)) return nullptr;
  json_object* object = json_object_new_object();
  map.ForEach([&](SDsMapEntry& entry) {
    std::string name;
    switch (SValue_Kind(entry.key)) {
      case VALUE_STRING:
        name = entry.key.pRefString != nullptr && entry.key.pRefString->m_pString != nullptr
                   ? entry.key.pRefString->m_pString
                   : "";
        break;
      case VALUE_REAL:
      case VALUE_BOOL: name = KeyName(entry.key.val); break;
      case VALUE_INT32: name = std::to_string(entry.key.v32); break;
      case VALUE_INT64: name = std::to_string(entry.key.v64); break;
      default: return;  // keys of other kinds have no JSON name
    }
    json_object_object_add(object, name.c_str(), Value(entry.value));
  });
  open.pop_back();
  return object;
}

json_object* SConversion::List(CDsList& list) {
  if (!Enter(&list)) return nullptr;
  json_object* array = json_object_new_array();
  for (int32_t i = 0; i < list.Size(); ++i) json_object_array_add(array, Value(*list.Get(i)));
  open.pop_back();
  return array;
}

json_object* SConversion::Value(const SValue& value) {
  // The marks are tested first because a marked value is otherwise a plain real, and its id would
  // be printed as a number.
  if ((value.kind & DS_MARK_MAP) != 0) {
    CDsMap* map = DsMap_Get(int32_t(value.val));
    return map != nullptr ? Map(*map) : nullptr;
  }
  if ((value.kind & DS_MARK_LIST) != 0) {
    CDsList* list = DsList_Get(int32_t(value.val));
    return list != nullptr ? List(*list) : nullptr;
  }
  switch (SValue_Kind(value)) {
    case VALUE_REAL: return json_object_new_double(value.val);
    case VALUE_STRING: {
      const SRefString* text = value.pRefString;
      if (text == nullptr || text->m_pString == nullptr) return json_object_new_string("");
      // Past the limit a runtime error, once; the texts after it are null.
      textBytes += text->m_Size;
      // Testing tooLong first keeps Text_SizeAllowed from being called again, which is what limits
      // the error to one.
      if (tooLong || !Text_SizeAllowed(textBytes, "JSON text")) {
        tooLong = true;
        return nullptr;
      }
      return json_object_new_string_len(text->m_pString, text->m_Size);
    }
    case VALUE_ARRAY: {
      // Created before Enter, so a missing, too deep or cyclic array gives [] where maps and lists
      // give null.
      json_object* array = json_object_new_array();
      const SRefArray* record = value.pRefArray;
      if (record == nullptr || !Enter(record)) return array;
      // Rows are joined into one flat array: rows {1, 2} and {3} give [1, 2, 3].
      for (int32_t r = 0; r < record->rowCount; ++r)
        for (int32_t c = 0; c < record->rows[r].length; ++c)
          json_object_array_add(array, Value(record->rows[r].items[c]));
      open.pop_back();
      return array;
    }
    case VALUE_PTR: {
      char text[32];
      std::snprintf(text, sizeof text, "%p", value.ptr);
      text[15] = '\0';
      return json_object_new_string(text);
    }
    case VALUE_INT32: return json_object_new_int(value.v32);
    case VALUE_INT64: return json_object_new_int(int32_t(uint32_t(uint64_t(value.v64))));
    case VALUE_BOOL: return json_object_new_boolean(value.val != 0);
    case VALUE_OBJECT: return Object(value.pObj);
    default: return nullptr;
  }
}

// Integer literals outside strings get ".0", so the parser reads every
// number as a double from its whole text (its integers stop at 64 bits).
std::string WidenIntegers(const char* text) {
  std::string out;
  const size_t length = std::strlen(text);
  out.reserve(length + 16);
  for (size_t i = 0; i < length;) {
    const char c = text[i];
    // Quoted text is copied whole, so digits inside strings stay untouched. A backslash skips the
    // next character, so \" does not end the string, and an unclosed string runs to the end of the
    // text.
    if (c == '"' || c == '\'') {
      size_t end = i + 1;
      while (end < length && text[end] != c) end += text[end] == '\\' && end + 1 < length ? 2 : 1;
      end = end < length ? end + 1 : length;
      out.append(text + i, end - i);
      i = end;
      continue;
    }
    const bool startsNumber = std::isdigit(static_cast<unsigned char>(c)) ||
                              (c == '-' && i + 1 < length && std::isdigit(static_cast<unsigned char>(text[i + 1])));
    // A digit after a letter, '_' or '.' belongs to another token, such as the 1 in a1, and is
    // copied unchanged.
    const bool afterWord = i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_' ||
                                     text[i - 1] == '.');
    if (!startsNumber || afterWord) {
      out += c;
      ++i;
      continue;
    }
    // The whole number token: -?digits[.digits][(e|E)[+-]digits].
    auto digits = [&](size_t at) {
      while (at < length && std::isdigit(static_cast<unsigned char>(text[at]))) ++at;
      return at;
    };
    size_t end = digits(i + 1);
    bool integer = true;
    if (end < length && text[end] == '.') {
      integer = false;
      end = digits(end + 1);
    }
    if (end < length && (text[end] == 'e' || text[end] == 'E')) {
      integer = false;
      size_t at = end + 1;
      if (at < length && (text[at] == '+' || text[at] == '-')) ++at;
      end = digits(at);
    }
    out.append(text + i, end - i);
    const char next = end < length ? text[end] : '\0';
    // So [1, -2, 3.5, 4e2] becomes [1.0, -2.0, 3.5, 4e2]. A number running into a letter or '_' is
    // left alone.
    if (integer && !std::isalnum(static_cast<unsigned char>(next)) && next != '_') out += ".0";
    i = end;
  }
  return out;
}

// Returns json when it made a container, and null for any other type, which leaves holder
// untouched and tells the caller to use Value_FromJson. Filling a container comes back here for
// each nested one.
json_object* NewContainer(json_object* json, SValue& holder) {
  if (json_object_is_type(json, json_type_object)) {
    const int32_t id = DsMap_Create();
    DsMap_AddJsonObject(json, *DsMap_Get(id));
    holder.val = id;
    holder.flags = 0;
    holder.kind = VALUE_REAL | DS_MARK_MAP;
    return json;
  }
  if (json_object_is_type(json, json_type_array)) {
    const int32_t id = DsList_Create();
    DsList_AddJsonArray(json, nullptr, *DsList_Get(id));
    holder.val = id;
    holder.flags = 0;
    holder.kind = VALUE_REAL | DS_MARK_LIST;
    return json;
  }
  return nullptr;
}

}  // namespace

void Json_SetObjectConverter(TJsonObjectConverter converter) { g_objectConverter = converter; }

// The conversion under way on this thread (a script object's members are
// converted from inside it).
thread_local SConversion* ActiveConversion = nullptr;

json_object* Json_FromValue(const SValue& value) {
  // Reached from inside the object converter. The outer call already holds the lock, and sharing
  // its SConversion keeps depth, cycles and text count in one place.
  if (ActiveConversion) return ActiveConversion->Value(value);
  DsMutexLock lock;
  SConversion conversion;
  ActiveConversion = &conversion;
  json_object* result = conversion.Value(value);
  ActiveConversion = nullptr;  // none was active
  return result;
}

json_object* Json_FromDsMap(CDsMap& map) {
  DsMutexLock lock;
  SConversion conversion;
  // This conversion starts with its own depth and text count even inside another one, so the outer
  // is put back afterwards.
  SConversion* outer = ActiveConversion;
  ActiveConversion = &conversion;
  json_object* result = conversion.Map(map);
  ActiveConversion = outer;
  return result;
}

std::string Json_Print(const json_object* value) {
  std::string out;
  Print(out, value);
  return out;
}

json_object* Json_Parse(const char* text) {
  if (text == nullptr) return nullptr;
  const std::string widened = WidenIntegers(text);
  // One tokener a thread, reset for each text: making one clears its whole
  // stack, which costs more than parsing most texts.
  thread_local std::unique_ptr<json_tokener, void (*)(json_tokener*)> kept(json_tokener_new_ex(kMaxJsonDepth),
                                                                            json_tokener_free);
  json_tokener* tokener = kept.get();
  if (tokener == nullptr) return nullptr;
  // The size includes the terminating NUL; without it the tokener would keep waiting for more
  // digits after a bare number such as 12.0.
  json_object* parsed = json_tokener_parse_ex(tokener, widened.c_str(), int(widened.size()) + 1);
  size_t end = json_tokener_get_parse_end(tokener);
  // Read before the reset, which sets the error back to success.
  const bool parsedWhole = json_tokener_get_error(tokener) == json_tokener_success;
  json_tokener_reset(tokener);  // lets go of what it still holds of this text
  if (!parsedWhole) {
    json_object_put(parsed);
    parsed = nullptr;
  }
  // The text null also ends here, as its tree is a null pointer; callers cannot tell it from a
  // failure.
  if (parsed == nullptr) return nullptr;
  // Only white space may follow the value (the terminating NUL was given too).
  for (; end < widened.size(); ++end) {
    if (!std::isspace(static_cast<unsigned char>(widened[end]))) {
      json_object_put(parsed);
      return nullptr;
    }
  }
  return parsed;
}

bool DsMap_ToJson(int32_t id, std::string& out) {
  // Held from the lookup to the end, because the map pointer is only good while nobody else can
  // delete the map.
  DsMutexLock lock;
  CDsMap* map = DsMap_Get(id);
  if (map == nullptr) return false;
  json_object* json = Json_FromDsMap(*map);
  out = Json_Print(json);
  json_object_put(json);
  return true;
}

int32_t DsMap_FromJson(const char* text, int32_t id) {
  json_object* json = Json_Parse(text);
  if (json == nullptr) return -1;
  int32_t result = -1;
  if (json_object_is_type(json, json_type_object)) {
    DsMutexLock lock;
    // A negative id asks for a new map, whose id is returned; otherwise the members join the map
    // already there.
    if (id < 0) {
      result = DsMap_Create();
      DsMap_AddJsonObject(json, *DsMap_Get(result));
    } else if (CDsMap* map = DsMap_Get(id)) {
      DsMap_AddJsonObject(json, *map);
    }
  }
  json_object_put(json);
  return result;
}

void DsMap_AddJsonObject(json_object* object, CDsMap& map) {
  if (!json_object_is_type(object, json_type_object)) return;
  DsMutexLock lock;
  json_object_object_foreach(object, name, member) {
    // Null members are left out: {"a": null, "b": 1} adds only "b".
    if (member == nullptr || json_object_is_type(member, json_type_null)) continue;
    SValue key = SValue_MakeUndefined(), value = SValue_MakeUndefined();
    SValue_InitString(key, name);
    if (NewContainer(member, value) == nullptr) Value_FromJson(member, value);
    // 0 means the map did not take the value, so a container just made for it would have no owner
    // and is released here.
    if (map.Add(key, value) == 0) DS_ReleaseNested(value);
    // Without its mark the local copy is a plain real, so clearing it does not concern the
    // container, which was stored or released above.
    value.kind &= KIND_MASK;
    SValue_Clear(key);
    SValue_Clear(value);
  }
}

void DsList_AddJsonArray(json_object* value, const char* name, CDsList& list) {
  if (name != nullptr && !json_object_object_get_ex(value, name, &value)) return;
  if (!json_object_is_type(value, json_type_array)) return;
  const size_t count = json_object_array_length(value);
  for (size_t i = 0; i < count; ++i) {
    json_object* element = json_object_array_get_idx(value, i);
    SValue item = SValue_MakeUndefined();
    // A null element becomes 0 instead of being skipped, so later ones keep their index: [1, null,
    // 3] gives 1, 0, 3.
    if (element == nullptr || json_object_is_type(element, json_type_null)) SValue_SetReal(item, 0);
    else if (NewContainer(element, item) == nullptr) Value_FromJson(element, item);
    list.Add(item);
    item.kind &= KIND_MASK;
    SValue_Clear(item);
  }
}

// False is left to objects and arrays, which both fillers hand to NewContainer first. Booleans
// become the reals 1 and 0.
bool Value_FromJson(json_object* json, SValue& value) {
  switch (json_object_get_type(json)) {
    case json_type_boolean: SValue_SetReal(value, json_object_get_boolean(json) ? 1 : 0); return true;
    case json_type_double:
    case json_type_int: SValue_SetReal(value, json_object_get_double(json)); return true;
    case json_type_string: SValue_SetString(value, json_object_get_string(json)); return true;
    case json_type_null: SValue_SetUndefined(value); return true;
    default: return false;
  }
}

std::string Json_DecodeText(const std::string& input) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
  size_t first = 0, last = input.size();
  while (first < last && space(input[first])) ++first;
  while (last > first && space(input[last - 1])) --last;
  // Brackets are looked for inside the surrounding white space, but input is used untrimmed. [1,2]
  // gives { "default" : [1,2] } and abc gives { "default" : "abc" }; blank input has no brackets
  // and is quoted like abc.
  const char open = first < last ? input[first] : '\0', close = first < last ? input[last - 1] : '\0';
  if (open == '{' && close == '}') return input;
  if (open == '[' && close == ']') return "{ \"default\" : " + input + " }";
  return "{ \"default\" : \"" + input + "\" }";
}
