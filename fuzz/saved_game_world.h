// The small game the saved-game fuzz target runs and its seeds are saved
// from: globals, two object kinds, a room with layers and instances on
// them, and a persistent second room.
#pragma once

inline const char* const kFuzzSavedGame =
    "game_id 77\n"
    "global_init\n"
    "    push.i 1\n    pop.v.i global.g\n    push.s \"text\"\n    pop.v.s global.h\n"
    "end\n"
    "object a depth 0\n"
    "  event step\n    push.i 5\n    pop.v.i self.hp\n    push.s \"x\"\n    pop.v.s self.label\n  end\n"
    "end\n"
    "object b depth 5\nend\n"
    "room r0\n"
    "  layer inst 40 0 instances 100001 100002\n"
    "  layer back 41 100 background 3 0x80FF0000\n"
    "  layer ground 9 200 tilemap 1 2 2 1 2 3 4\n"
    "  layer assets 12 300 assets\n"
    "  layer_tile 1 2 3 0 0 8 8\n"
    "  instance a 10 20\n"
    "  instance b 30 40\n"
    "  instance b 50 60\n"
    "end\n"
    "room r1 persistent 1\n"
    "  instance a 1 2\n"
    "end\n";

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "drawing/drawing_services.h"
#include "foundation/builtins.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "game_writer.h"
#include "interpreter/builtin_variables.h"
#include "library/buffer.h"
#include "runner/engine_hooks.h"
#include "runner/game_data.h"
#include "runner/room_switch.h"
#include "runner/run_values.h"
#include "runner/saved_game.h"
#include "runner/engine_hooks.h"
#include "world/object_types.h"
#include "world/pending_lists.h"
#include "world/room.h"
#include "world/world_services.h"

// Frees the game and every room and instance (registered at exit by the start).
inline void FuzzSavedGame_Stop() {
  Run_ClearQueuedLoad();
  Room_Shutdown();
  Instance_DeleteAll();
  PendingObjectChangeList.clear();
  PendingDepthList.clear();
  PendingActivationList.clear();
  Object_FreeEventLists();
  Object_FreeAll();
  Sprite_Free();
  FreeGameData();
  Code_Function_Free();
  Variable_BuiltIn_Free();
}

// Loads the game of that text, prepares its objects and starts its first
// room (the process ends when any of it fails); the game goes at exit.
inline void FuzzGame_Start(const char* text) {
  auto fail = [](const char* what) {
    std::fprintf(stderr, "fuzz game: %s\n", what);
    std::abort();
  };
  Engine_RegisterHooks();
  Variable_BuiltIn_Init();
  Variable_InitGlobalSetMap();
  std::vector<uint8_t> file;
  std::string error;
  if (!GameWriter_BuildFromText(text, file, error)) fail(error.c_str());
  auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(file.size() + 1, __FILE__, __LINE__, true));
  std::memcpy(copy, file.data(), file.size());
  GameFile.data = GameFile.base = copy;
  GameFile.size = int32_t(file.size());
  GameFile.end = copy + file.size();
  GameFile_LoadFailed = false;
  PreScanGameData(GameFile.data, GameFile.size);
  if (!ProcessGameChunks(GameFile.data, GameFile.size)) fail("the game did not load");
  Run_CommandLineFlags.displayErrors = false;
  if (!Object_Prepare()) fail("the objects did not prepare");
  Object_BuildEventLists();
  Run_ResetValues();
  Run_ClearQueuedLoad();
  Run_StartFirstRoom();
  if (Run_Room == nullptr) fail("no room");
  std::atexit(FuzzSavedGame_Stop);
}

// The saved-game target's game, started; answers its saved form.
inline std::vector<uint8_t> FuzzSavedGame_Start() {
  FuzzGame_Start(kFuzzSavedGame);
  CBuffer saved(1, BUFFER_GROW, 1);
  Run_WriteSavedGame(&saved);
  return std::vector<uint8_t>(saved.m_pData, saved.m_pData + saved.m_Position);
}
