// Object types driven from bytes, for the object_types fuzz target and the
// test that runs its seeds: a small game (a type with a step event and a
// collision event against itself, another with a collision event against
// the first, a plain one, each with instances in the running room) is
// started once; each input makes a family of its own types (object_add),
// then reads calls from its bytes: object_add, object_set_parent (to a type
// of the family, of the game or -1), object_delete, object_event_clear,
// instances of the family made, changed into another type and destroyed,
// with a step of the game after each call. The check of the kept lists
// against a rebuild is on: a difference ends the process. At the input's
// end its types and instances go, so every input meets the same game.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_support.h"
#include "runner/step.h"
#include "saved_game_world.h"
#include "world/instance.h"
#include "world/instance_commands.h"
#include "world/object_types.h"
#include "world/object_types_check.h"

inline const char* const kFuzzTypesGame =
    "sprite box size 8 8\n"
    "object top sprite 0\n"
    "  event step\n    push.i 1\n    pop.v.i self.hp\n  end\n"
    "  event collision top\n    push.i 2\n    pop.v.i self.hp\n  end\n"
    "end\n"
    "object side sprite 0\n"
    "  event collision top\n    push.i 3\n    pop.v.i self.hp\n  end\n"
    "  event draw\n    push.i 4\n    pop.v.i self.hp\n  end\n"
    "end\n"
    "object plain sprite 0\nend\n"
    "room r0\n"
    "  instance top 0 0\n  instance side 4 4\n  instance plain 2 2\n"
    "end\n";

namespace object_types_fuzz {

// Reads the bytes one at a time; 0 past the end.
struct SReader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Next() { return at < size ? data[at++] : 0; }
};

inline void Start() {
  static const bool started = [] {
    fuzz::QuietRunnerOnce();
    FuzzGame_Start(kFuzzTypesGame);
    Object_SetTypesCheck(true);
    return true;
  }();
  (void)started;
}

// One input: its calls, then its types and instances go.
inline void Run(const uint8_t* data, size_t size) {
  Start();
  constexpr int32_t kGameTypes = 3, kMostTypes = 24, kMostInstances = 64;
  std::vector<int32_t> family;
  std::vector<int32_t> made;  // instance ids
  for (int k = 0; k < 4; ++k) family.push_back(int32_t(fuzz::CallReal("object_add", {})));
  // A type of the family or of the game: the byte picks one.
  const auto type = [&](uint8_t byte) {
    const size_t n = family.size() + size_t(kGameTypes);
    const size_t pick = byte % n;
    return pick < size_t(kGameTypes) ? int32_t(pick) : family[pick - size_t(kGameTypes)];
  };
  const auto own = [&](uint8_t byte) { return family[byte % family.size()]; };
  const auto instance = [&](uint8_t byte) -> CGameInstance* {
    return made.empty() ? nullptr : Instance_Find(made[byte % made.size()]);
  };
  SReader in{data, size};
  while (in.More()) {
    const uint8_t op = in.Next();
    switch (op % 8) {
      case 0:
        if (family.size() < size_t(kMostTypes)) family.push_back(int32_t(fuzz::CallReal("object_add", {})));
        break;
      case 1: {
        const int32_t child = own(in.Next());
        const uint8_t which = in.Next();
        const int32_t parent = which % 5 == 0 ? -1 : type(which);
        fuzz::CallDrop("object_set_parent", {fuzz::Real(child), fuzz::Real(parent)});
        break;
      }
      case 2:
        fuzz::CallDrop("object_delete", {fuzz::Real(own(in.Next()))});
        break;
      case 3: {
        const int32_t of = type(in.Next());
        const uint8_t kind = in.Next();
        fuzz::CallDrop("object_event_clear", {fuzz::Real(of), fuzz::Real(kind % 16), fuzz::Real(in.Next() % 4)});
        break;
      }
      case 4: {
        const int32_t of = own(in.Next());
        if (Object_Get(of) && made.size() < size_t(kMostInstances))
          if (CGameInstance* i = Command_InstanceCreate(of, float(in.Next() % 16), float(in.Next() % 16)))
            made.push_back(i->m_id);
        break;
      }
      case 5: {
        CGameInstance* i = instance(in.Next());
        const int32_t into = own(in.Next());
        const bool perform = (in.Next() & 1) != 0;
        if (i && Object_Get(into)) Command_InstanceChange(i, into, perform);
        break;
      }
      case 6:
        if (CGameInstance* i = instance(in.Next())) Command_InstanceDestroy(i);
        break;
      default:
        break;  // a step alone
    }
    fuzz::ResetErrors();
    DoAStep();
    fuzz::ResetErrors();
  }
  for (int32_t id : made)
    if (CGameInstance* i = Instance_Find(id)) Command_InstanceDestroy(i);
  for (int32_t index : family)
    if (Object_Get(index)) fuzz::CallDrop("object_delete", {fuzz::Real(index)});
  DoAStep();
  fuzz::ResetErrors();
}

}  // namespace object_types_fuzz
