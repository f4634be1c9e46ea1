// Helpers of the game area's built-ins.
#pragma once

#include "foundation/value.h"

// The destination becomes a new reference to the source's array (adopting
// it when it has no owner yet); for any other kind it is left as it was.
void SValue_CopyIfArray(SValue& destination, const SValue& source);
