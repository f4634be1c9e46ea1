#include "world/object_types.h"

// No object types are loaded yet.
const char* Object_GetName(int32_t index) { return "<undefined>"; }
