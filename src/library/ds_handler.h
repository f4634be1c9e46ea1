// The argument padding shared by the ds built-in handlers of stacks, queues,
// priority queues and grids.
#pragma once

#include <cstring>

#include "foundation/builtins.h"
#include "foundation/value.h"

// A call that passes fewer arguments than the registration promises reads
// undefined values in place of the missing ones (the getters then report
// their type error) rather than whatever lies past the arguments.
inline SValue* DsArgs_Pad(SValue* padded, int needed, int argc, SValue* args) {
  for (int i = 0; i < needed; ++i)
    if (i < argc)
      std::memcpy(static_cast<void*>(&padded[i]), &args[i], sizeof(SValue));
    else
      padded[i] = SValue_MakeUndefined();
  return padded;
}
#define DS_ARGS(needed)                                                  \
  SValue dsPadded[needed];                                               \
  if (argc < (needed)) args = DsArgs_Pad(dsPadded, (needed), argc, args)
