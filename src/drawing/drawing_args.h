// Reading the arguments of drawing built-ins: argument i when the call passed
// it, else the default given, so a handler never reads past what was passed.
#pragma once

#include <cstdint>

#include "foundation/args.h"

// The colour (0xBBGGRR) of the built-ins that take none: white.
inline constexpr uint32_t kDrawWhite = 0xFFFFFF;

struct SDrawArgs {
  int argc;
  SValue* args;
  bool Has(int i) const { return i < argc; }
  float Float(int i, float fallback = 0) const { return i < argc ? Arg_GetFloat(args, i) : fallback; }
  int32_t Int(int i, int32_t fallback = 0) const { return i < argc ? Arg_GetInt32(args, i) : fallback; }
  uint32_t Colour(int i, uint32_t fallback = 0) const { return uint32_t(Int(i, int32_t(fallback))); }
  // Above 0.5 (the boolean test).
  bool Bool(int i, bool fallback = false) const { return i < argc ? Arg_GetBool(args, i) : fallback; }
  // Above 0 (the number test of a few flags).
  bool Positive(int i, bool fallback = false) const { return i < argc ? Arg_GetReal(args, i) > 0 : fallback; }
};
