// The object type table.
#pragma once

#include <cstdint>

// The object type's name; "<undefined>" when there is no table or no such object.
const char* Object_GetName(int32_t index);
