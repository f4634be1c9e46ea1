// The order in which objects entered the object table. Each entry takes the
// next serial, so a collection while code runs can tell the objects made
// since a moment (ObjectTable_Made then) from those made before.
#pragma once

#include <cstdint>

// The serials handed out so far: the serial of the newest entry.
uint64_t ObjectTable_Made();
// The serial of the object at a table index (0 for an index no object was
// ever entered at).
uint64_t ObjectTable_SerialAt(uint32_t index);
