// The saved form of values read from outside input (saved games): the stream
// is checked before a value is made from it.
#pragma once

#include "foundation/value.h"

class IValueStream;

// Reads one saved value at the buffer's position into value (released first).
// False, with value undefined and the position somewhere inside the damaged
// record, when the stream holds no whole value: a read outside the written
// bytes, a text without its terminator, a negative count or one larger than
// the bytes left, or arrays nested deeper than the saved form allows. Kinds
// whose saved form carries no payload that could rebuild them (objects,
// vectors, accessors, iterators, unknown kinds) read back as undefined.
bool SValue_DeserialiseChecked(SValue& value, IValueStream* buffer);

// Moves source into destination (whose old payload is released): an array
// source owned moves its ownership along. Source is left undefined.
void SValue_MoveInto(SValue& destination, SValue& source);
