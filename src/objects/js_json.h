// The JSON object of the script object runtime: JSON.parse and
// JSON.stringify over json-c, and the conversions between script objects
// and JSON values.
#pragma once

#include "foundation/value.h"

class CObjectBase;
class CGameInstance;
struct json_object;

// JSON.parse (text) and JSON.stringify (value); further arguments unused.
void JS_JSONParse(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);
void JS_JSONStringify(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args);

// A new JSON object of the object's own enumerable properties (arrays
// included, keyed by element index); values go through Json_FromValue. An
// object met again while it is being converted gives null.
json_object* JS_ObjectToJSON(CObjectBase* object);
// A JSON value as a script value: objects become plain objects, arrays
// arrays, everything else Value_FromJson. out must hold nothing to release.
void JS_ValueFromJSON(json_object* json, SValue& out);
void JS_ObjectFromJSON(json_object* json, SValue& out);

// Binds the JSON object's methods (the runtime's set-up calls it).
void JS_BindJSONLibrary();
