// The form of a built-in handler that reads a fixed number of arguments, and
// the result helpers handlers share.
#pragma once

#include <cstring>
#include <string>

#include "foundation/builtins.h"

// The arguments a handler reads: the ones passed, followed by real zeros up to
// N when the call passed fewer, so a short call never reads past its values.
template <int N>
struct SBuiltinArgs {
  SValue* args;
  SValue padded[N];
  SBuiltinArgs(SValue* given, int argc) : args(given) {
    if (argc >= N) return;
    int have = argc > 0 ? argc : 0;
    if (have > 0) std::memcpy(padded, given, sizeof(SValue) * size_t(have));
    std::memset(padded + have, 0, sizeof(SValue) * size_t(N - have));
    args = padded;
  }
};

// A handler that reads N arguments; its body sees args padded to N values.
#define VANTOR_BUILTIN_ARGS(name, N)                                                                         \
  static void name##_Body(SValue& result, CGameInstance* self, CGameInstance* other, int argc, SValue* args); \
  VANTOR_BUILTIN(name) {                                                                                     \
    SBuiltinArgs<N> read(args, argc);                                                                        \
    name##_Body(result, self, other, argc, read.args);                                                       \
  }                                                                                                          \
  static void name##_Body([[maybe_unused]] SValue& result, [[maybe_unused]] CGameInstance* self,             \
                          [[maybe_unused]] CGameInstance* other, [[maybe_unused]] int argc,                  \
                          [[maybe_unused]] SValue* args)

// Releases what result held and makes it a string of the text.
inline void Builtin_SetText(SValue& result, const std::string& text) { SValue_SetString(result, text.c_str()); }
// Releases what result held and makes it a copy of source (copy rule), its
// kind without the high flag bits.
inline void Builtin_SetCopy(SValue& result, const SValue& source) {
  SValue_Free(result);
  SValue_Copy(result, source);
  result.kind &= KIND_MASK;
}

// Releases what result held and makes it the boolean true or false.
inline void Builtin_SetBool(SValue& result, bool value) {
  SValue_Free(result);
  result.val = value ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_BOOL;
}
