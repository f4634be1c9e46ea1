// libFuzzer target over the loader: a whole game data file through the
// container check, the pre-scan, the chunk pass and the preparation.
//
// The built-ins are registered once per process (the registry keeps a table
// for each kind of game), so an input costs only the loading of its own game;
// what it leaves is freed as between two games, so memory stays flat.
// At exit the target prints how many inputs it ran and how many of them
// loaded whole, each with its rate: the rate that matters is the second.
// Every unit prepared holds the property that nothing its levels hold is
// given back twice, wherever they are given up (VM_LeftItemsGoOnce): a
// failure aborts.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "fuzz_support.h"
#include "interpreter/code_unit.h"
#include "interpreter/vm_gc.h"
#include "interpreter/vm_stack_check.h"
#include "library/library_services.h"
#include "runner/game_data.h"

namespace {

struct SCounts {
  uint64_t inputs = 0;
  uint64_t containers = 0;  // passed the container check
  uint64_t loaded = 0;      // chunks processed and the game prepared
  std::chrono::steady_clock::time_point start;
};
SCounts g_counts;

void PrintCounts() {
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_counts.start).count();
  const double per = seconds > 0 ? 1.0 / seconds : 0;
  std::fprintf(stderr,
               "loader_fuzzer: %llu inputs in %.1f s (%.0f/s), %llu containers (%.0f/s), %llu loadable (%.1f/s)\n",
               (unsigned long long)g_counts.inputs, seconds, double(g_counts.inputs) * per,
               (unsigned long long)g_counts.containers, double(g_counts.containers) * per,
               (unsigned long long)g_counts.loaded, double(g_counts.loaded) * per);
}

bool Setup() {
  // Unresolved names end the game, not the process (an exit game is set).
  fuzz::QuietRunner();
  g_counts.start = std::chrono::steady_clock::now();
  std::atexit(PrintCounts);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  ++g_counts.inputs;
  GameFile_LoadFailed = false;
  if (!Wad_CheckContainer(data, int64_t(size), "fuzz input")) return 0;
  ++g_counts.containers;

  // Loaded files end with one NUL byte past their size.
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, true));
  std::memcpy(copy, data, size);
  GameFile.data = GameFile.base = copy;
  GameFile.size = int32_t(size);
  GameFile.end = copy + size;

  PreScanGameData(GameFile.data, GameFile.size);
  bool objectRuntime = false;
  if (!GameFile_LoadFailed && ProcessGameChunks(GameFile.data, GameFile.size)) {
    // The target covers loading and preparing; it does not run the game's own
    // code (a game may loop for ever on purpose): neither the global
    // initialisation code nor the scripts that preparation runs in the
    // object runtime (their code passes the load checks, but may loop).
    Glob_Count = 0;
    objectRuntime = Game_ObjectRuntime;
    Game_ObjectRuntime = false;
    if (PrepareGame()) ++g_counts.loaded;
    for (CCodeUnit* unit = Code_UnitList; unit; unit = unit->next) {
      SStackCheckFault fault;
      if (unit->code && !VM_LeftItemsGoOnce(*unit->code, fault)) {
        std::fprintf(stderr, "loader_fuzzer: %s at offset %d: %s\n", unit->name ? unit->name : "<unnamed>", fault.offset,
                     fault.detail);
        std::abort();
      }
    }
  }

  // What the runner frees between two games: the game and its tables, the
  // objects of the object runtime, the data structures and the requests
  // (the run's set-up posts a gamepad's discovery with a map of its own).
  FreeGameData();
  Game_ObjectRuntime = Game_ObjectRuntime || objectRuntime;
  VM_FreeAllObjects();
  VM_ResetObjectPools();
  Game_ObjectRuntime = false;
  DS_FreeAll();
  File_CloseAll();
  fuzz::ResetErrors();
  return 0;
}
