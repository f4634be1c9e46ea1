// json_encode, json_decode, zip_unzip and load_csv.
#include <json-c/json.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/args.h"
#include "foundation/console.h"
#include "foundation/ds_mutex.h"
#include "foundation/file_layer.h"
#include "library/csv.h"
#include "library/ds_core.h"
#include "library/ds_map.h"
#include "library/file_functions.h"
#include "library/file_slots.h"
#include "library/json_services.h"

namespace {

// The first snprintf only measures, the second writes. The string is one byte longer in between
// because snprintf also writes a terminator, which the resize cuts off. format must hold exactly
// one %s.
std::string Wrapped(const char* format, const std::string& text) {
  const int length = std::snprintf(nullptr, 0, format, text.c_str());
  std::string out(size_t(length) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, text.c_str());
  out.resize(size_t(length));
  return out;
}

}  // namespace

VANTOR_BUILTIN_ARGS(F_Json_Encode, 1) {
  const int32_t id = Arg_GetInt32(args, 0);
  std::string text;
  if (id >= 0 && DsMap_ToJson(id, text)) SValue_SetString(result, text.c_str());
  else SValue_SetString(result, nullptr);
}

VANTOR_BUILTIN_ARGS(F_Json_Decode, 1) {
  // Stays -1 when both parse attempts fail or the outcome is not an object.
  SValue_SetReal(result, -1);
  std::string input;
  if (SValue_Kind(args[0]) == VALUE_STRING && args[0].pRefString != nullptr &&
      args[0].pRefString->m_pString != nullptr) {
    input = args[0].pRefString->m_pString;
  } else {
    const double number = Arg_GetReal(args, 0);
    // The number becomes a text member: 5 turns into "5.00" and then { "default" : "5.00" }.
    std::string digits(size_t(std::snprintf(nullptr, 0, "%.2f", number)) + 1, '\0');
    std::snprintf(digits.data(), digits.size(), "%.2f", number);
    digits.resize(digits.size() - 1);
    input = Wrapped("{ \"default\" : \"%s\" }", digits);
  }
  std::string text = Json_DecodeText(input);
  json_object* json = Json_Parse(text.c_str());
  // Text that looks like JSON but does not parse is kept as a string: {bad} becomes { "default" :
  // "{bad}" }.
  if (json == nullptr) json = Json_Parse(Wrapped("{ \"default\" : \"%s\" }", text).c_str());
  if (json == nullptr) return;
  if (json_object_is_type(json, json_type_object)) {
    // Held from creation to the last member, so no other holder of the lock sees a half-filled
    // map. DsMap_AddJsonObject takes it again, so the mutex must be recursive.
    DsMutexLock lock;
    const int32_t id = DsMap_Create();
    DsMap_AddJsonObject(json, *DsMap_Get(id));
    SValue_SetReal(result, id);
  }
  json_object_put(json);
}

VANTOR_BUILTIN_ARGS(F_Zip_Unzip, 2) {
  const char* archive = Arg_GetString(args, 0);
  const char* target = Arg_GetString(args, 1);
  const std::string archivePath = File_FindPath(archive, true);
  const std::string folder = LoadSave_GetSavePath(target);
  // Without a save-area path nothing is extracted and the result is 0.
  if (folder.empty()) {
    SValue_SetReal(result, 0);
    return;
  }
  SValue_SetReal(result, LoadSave_UnzipFile(folder.c_str(), archivePath.c_str(), nullptr, 0, 0));
}

VANTOR_BUILTIN_ARGS(F_Load_Csv, 1) {
  if (SValue_Kind(args[0]) != VALUE_STRING) {
    Error_ShowRuntime("load_csv - parameter should be a filename", false);
    SValue_SetReal(result, -1);
    return;
  }
  SValue_SetReal(result, Support_LoadCSV(Arg_GetString(args, 0)));
}
