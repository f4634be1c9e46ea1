// JSON conversion of ds_maps, as the secure map files need it. Least body
// until the JSON built-ins land: objects are maps, arrays are lists, numbers
// are reals, true/false are reals 1/0, null is undefined; nested maps and
// lists are held through the ownership marks.
#pragma once

#include <cstdint>
#include <string>

// The JSON text of the map (marked values become nested objects and arrays).
// False when the id names no map. Takes "DsMutex".
bool DsMap_ToJson(int32_t id, std::string& out);
// Parses a JSON text whose top level is an object into a new map; its id, or
// -1 when the text is not such JSON (nothing is left behind). Takes "DsMutex".
int32_t DsMap_FromJson(const char* text, int32_t unused = -1);
