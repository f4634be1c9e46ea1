// Conversions between script values, ds_maps and ds_lists and JSON (json-c),
// and the one printed form of JSON texts the engine writes.
//
// Printed form: objects "{ \"name\": value, \"other\": value }" ("{ }" when
// empty), arrays "[ a, b ]" ("[ ]"), doubles "%lf", ints "%d", true, false,
// null, strings with \b \t \n \r \" \/ \\ escaped and other bytes below 0x20
// as \u00xx. Parsed numbers all become reals from their full value.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

struct json_object;
class CObjectBase;
class CDsMap;
class CDsList;

// A new JSON object of a script object's own enumerable properties (members
// back through Json_FromValue); unset, every script object converts to null.
using TJsonObjectConverter = json_object* (*)(CObjectBase* object);
void Json_SetObjectConverter(TJsonObjectConverter converter);

// A new JSON value for the value (marked reals are the nested map or list; a
// container already being converted, as in a cycle, becomes null). Takes "DsMutex".
json_object* Json_FromValue(const SValue& value);
json_object* Json_FromDsMap(CDsMap& map);
// The printed form of a JSON value.
std::string Json_Print(const json_object* value);
// Parses a whole JSON text (white space may follow it); null when it does not parse.
json_object* Json_Parse(const char* text);

// The printed JSON of the map; false (text unchanged) when the id names no map.
bool DsMap_ToJson(int32_t id, std::string& out);
// Parses a text whose top level is an object: with a negative id into a new
// map whose id is answered; with an existing map's id its members are added
// to that map and -1 is answered. -1 and nothing changed when the text does
// not parse.
int32_t DsMap_FromJson(const char* text, int32_t id = -1);
// Adds the object's members (null members skipped; nested objects and arrays
// as new marked maps and lists; a key already present keeps its value).
void DsMap_AddJsonObject(json_object* object, CDsMap& map);
// Appends the array's elements (the member of that name when name is given);
// a null element becomes the real 0.
void DsList_AddJsonArray(json_object* value, const char* name, CDsList& list);
// Scalars: booleans and numbers become reals, strings strings, null
// undefined; objects and arrays leave the value as it was (false).
bool Value_FromJson(json_object* json, SValue& value);
// The text json_decode parses first: an object as it stands, an array text
// as "{ \"default\" : <text> }", anything else as "{ \"default\" : \"<text>\" }".
std::string Json_DecodeText(const std::string& input);
