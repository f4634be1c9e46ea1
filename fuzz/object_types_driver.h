// Object types driven from bytes, for the object_types fuzz target and the
// test that runs its seeds: a small game (a type with a step event and a
// collision event against itself, another with a collision event against
// the first, a plain one, each with instances in the running room, and a
// type with a collision event against the plain one, deleted at once: its
// record is a pattern) is started once; each input makes a family of its
// own types (object_add), then reads calls from its bytes: object_add,
// object_set_parent (to a type of the family, of the game or -1),
// object_delete, object_event_clear, instances of the family made, changed
// into another type and destroyed, and types made as a loaded game's are
// (the events of a game type's record, a parent index that may name a
// type, none, or an index object_add has not given yet) entered as
// object_add enters one, with a step of the game after each call. The check of the kept lists
// against a rebuild is on: a difference ends the process. At the input's
// end its types and instances go, so every input meets the same game.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/game_file.h"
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
    "object hunter sprite 0\n"
    "  event collision plain\n    push.i 5\n    pop.v.i self.hp\n  end\n"
    "  event step\n    push.i 6\n    pop.v.i self.hp\n  end\n"
    "end\n"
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

// The game's type whose record the made types copy: top, side or hunter.
constexpr int32_t kPatterns[] = {0, 1, 3};

inline void Start() {
  static const bool started = [] {
    fuzz::QuietRunnerOnce();
    FuzzGame_Start(kFuzzTypesGame);
    Object_SetTypesCheck(true);
    fuzz::CallDrop("object_delete", {fuzz::Real(3)});  // hunter: a pattern only
    return true;
  }();
  (void)started;
}

// The offset of the OBJT record of the game's type.
inline uint32_t ObjectRecord(int32_t index) {
  uint32_t record = 0;
  const SWadView view = Wad_View();
  Wad_WalkChunks(GameFile.data, uint32_t(GameFile.size), [&](const SChunk& chunk) {
    if (chunk.id == ChunkId("OBJT")) record = view.U32(chunk.offset + 4 + 4 * uint32_t(index));
  });
  return record;
}

// A type made as a loaded game's are: the pattern's events, the parent
// index given; entered as object_add enters one. Its index, or -1.
inline int32_t AddMade(int32_t pattern, int32_t parent) {
  auto* made = new CGameObject(Object_Count);
  if (!made->LoadFromChunk(ObjectRecord(pattern)) || !made->Compile()) {
    delete made;
    return -1;
  }
  made->SetName("made");
  made->m_parentIndex = parent;
  return Object_AddListed(made);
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
        if (op >= 128 && family.size() < size_t(kMostTypes)) {
          const uint8_t which = in.Next();
          // None, a type of the family or the game, or one of the next
          // indices object_add will give.
          const int32_t parent = which % 4 == 0   ? -1
                                 : which % 4 == 1 ? type(in.Next())
                                                  : Object_Count + 1 + int32_t(in.Next() % 3);
          const int32_t made = AddMade(kPatterns[op % 3], parent);
          if (made >= 0) family.push_back(made);
        }
        break;  // else a step alone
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
