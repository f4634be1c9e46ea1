/*
 * Runs a handler on an argument array padded to its registered count, and finds that count in the
 * registry when just the handler is known. The counts are cached and rebuilt when the registry's
 * generation changes.
 */
#include "foundation/builtin_call.h"

#include <cstring>
#include <unordered_map>
#include <vector>

void Code_Function_CallPadded(TBuiltinHandler handler, int32_t registered, SValue& result, CGameInstance* self,
                              CGameInstance* other, int argc, SValue* args) {
  if (argc < 0) argc = 0;
  // A negative registered count also ends here, so the handler gets the caller's own array.
  if (argc >= registered) {
    handler(result, self, other, argc, args);
    return;
  }
  std::vector<SValue> padded(static_cast<size_t>(registered));
  if (argc > 0) std::memcpy(padded.data(), args, sizeof(SValue) * static_cast<size_t>(argc));
  for (int32_t i = argc; i < registered; ++i) padded[size_t(i)] = SValue_MakeUndefined();
  handler(result, self, other, argc, padded.data());
  // The values were copied bitwise and go back the same way, so clearing them too would release
  // what args still holds. With argc 2 and registered 4, slots 2 and 3 are cleared.
  if (argc > 0) std::memcpy(args, padded.data(), sizeof(SValue) * static_cast<size_t>(argc));
  // What the handler may have stored past the passed values goes.
  for (int32_t i = argc; i < registered; ++i) SValue_Clear(padded[size_t(i)]);
}

namespace {
// Handler -> its largest registered count, made from the registry when a
// lookup finds it changed since.
struct SCounts {
  std::unordered_map<TBuiltinHandler, int32_t> byHandler;
  uint64_t generation = 0;
  bool made = false;
};
SCounts& Counts() {
  static SCounts counts;
  return counts;
}
}  // namespace

int32_t Code_Function_ArgumentsOf(TBuiltinHandler handler) {
  if (!handler) return 0;
  SCounts& c = Counts();
  // made forces the first build even if the generation is still 0.
  if (!c.made || c.generation != Code_Function_Generation()) {
    c.byHandler.clear();
    for (int32_t i = 0; i < Code_Function_Count; ++i) {
      const SBuiltinEntry& e = *Code_Function_Table[i];
      // A new item starts at 0, so negative counts leave 0; a handler registered with 2 and 4 gets
      // 4.
      int32_t& most = c.byHandler[e.handler];
      if (e.argumentCount > most) most = e.argumentCount;
    }
    c.generation = Code_Function_Generation();
    c.made = true;
  }
  const auto it = c.byHandler.find(handler);
  return it == c.byHandler.end() ? 0 : it->second;
}
