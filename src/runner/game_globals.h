// Run state that the general header and the chunk loader set.
#pragma once

#include <cstdint>

class CObjectBase;

// The bytecode format level: the second byte of the general header.
extern int32_t Game_FormatLevel;
// Bit 15 of the general header's option flags: the object runtime is on.
extern bool Game_ObjectRuntime;
// The object holding the global variables (made by the chunk loader).
extern CObjectBase* GlobalObject;

