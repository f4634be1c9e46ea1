// Script values to and from json-c values: the conversions behind json_encode
// and the object runtime's JSON object. Printing uses json-c's spaced form
// with doubles written by "%lf" (see Json_NewDouble).
#pragma once

#include "foundation/value.h"

struct json_object;

// A new JSON value for a script value (null for the kinds JSON has no form
// for). Reals marked as nested ds_maps and ds_lists become objects and
// arrays, engine arrays one flat array of their rows, script objects the
// object of their own enumerable properties. Takes "DsMutex".
json_object* Json_FromValue(const SValue& value);
// The object of a ds_map's entries (string keys by text, real keys by their
// integer part). Takes "DsMutex".
json_object* Json_FromDsMap(int32_t id);
// The scalar conversion: null (or no value) undefined, a boolean the real 1
// or 0, a number a real, a string a copy. Objects and arrays leave out as the
// caller set it (false returned).
bool Value_FromJson(json_object* json, SValue& out);
// A JSON double that prints with "%lf" (six decimals, every integer digit).
json_object* Json_NewDouble(double d);
// The printed text of a JSON value (json-c's spaced form); null prints "null".
const char* Json_Print(json_object* json);
