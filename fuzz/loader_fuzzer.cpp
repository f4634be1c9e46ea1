// libFuzzer target over the loader: a whole game data file through the
// container check, the pre-scan, the chunk pass and the preparation.
#include <cstdint>
#include <cstring>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "host/dialogs.h"
#include "runner/engine_hooks.h"
#include "runner/game_data.h"

namespace {

bool Setup() {
  Engine_RegisterHooks();
  MemoryManager::Init();
  // Quiet consoles and dialogs; unresolved names end the game, not the process.
  DebugConsole = ReleaseConsole;
  ErrorConsole = ReleaseConsole;
  Host_SetMessageHook([](const std::string&) {});
  Run_HasExitGame = true;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  GameFile_LoadFailed = false;
  if (!Wad_CheckContainer(data, int64_t(size), "fuzz input")) return 0;

  // Loaded files end with one NUL byte past their size.
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size + 1, __FILE__, __LINE__, true));
  std::memcpy(copy, data, size);
  GameFile.data = GameFile.base = copy;
  GameFile.size = int32_t(size);
  GameFile.end = copy + size;

  PreScanGameData(GameFile.data, GameFile.size);
  if (!GameFile_LoadFailed && ProcessGameChunks(GameFile.data, GameFile.size)) {
    // The target covers loading and preparing; it does not run the game's own
    // code (a game may loop for ever on purpose): neither the global
    // initialisation code nor the scripts that preparation runs in the
    // object runtime (their code passes the load checks, but may loop).
    Glob_Count = 0;
    Game_ObjectRuntime = false;
    PrepareGame();
  }

  FreeGameData();
  Code_Function_Free();
  Error_ResetState();
  Run_PendingRoom = -1;
  return 0;
}
