// libFuzzer target over saved games: the input is a script buffer handed to
// game_load_buffer, and the load runs where the runner runs it, at the start
// of the next step (Run_ProcessQueuedLoad): the whole staging and apply
// path. A small game is loaded and its first room started once; after an
// input that was applied, the game's own first save is loaded back so every
// input meets the same game, and the game's saved form after each input
// must be the one it started with (a refused save changes nothing).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "runner/saved_game.h"
#include "saved_game_world.h"

namespace {

std::vector<uint8_t> g_original;
// The game's saved form once its own save has been applied (an instance
// listed on a layer of another depth takes the layer's depth then).
std::vector<uint8_t> g_loaded;

int32_t LoadAtTheNextStep(const uint8_t* data, size_t size);
std::vector<uint8_t> SavedNow();

bool Setup() {
  fuzz::QuietRunner();
  g_original = FuzzSavedGame_Start();
  if (LoadAtTheNextStep(g_original.data(), g_original.size()) == 0) std::abort();
  g_loaded = SavedNow();
  fuzz::ResetErrors();
  return true;
}

// Queues the bytes as a script buffer and runs the step's load: nonzero when applied.
int32_t LoadAtTheNextStep(const uint8_t* data, size_t size) {
  const int32_t index = Buffer_Create(size > 0 ? int32_t(size) : 1, BUFFER_FIXED, 1);
  if (size > 0) std::memcpy(Buffer_Get(index)->m_pData, data, size);
  fuzz::CallDrop("game_load_buffer", {fuzz::Real(index)});
  const int32_t applied = Run_ProcessQueuedLoad();
  Buffer_Delete(index);
  return applied;
}

// The game as it stands, in its saved form.
std::vector<uint8_t> SavedNow() {
  CBuffer saved(1, BUFFER_GROW, 1);
  Run_WriteSavedGame(&saved);
  return std::vector<uint8_t>(saved.m_pData, saved.m_pData + saved.m_Position);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (LoadAtTheNextStep(data, size) != 0 &&
      LoadAtTheNextStep(g_original.data(), g_original.size()) == 0) {
    std::fprintf(stderr, "saved_game_fuzzer: the game's own save was refused after an applied load\n");
    std::abort();
  }
  // A refused save changes nothing; an applied one was undone by the game's own.
  if (SavedNow() != g_loaded) {
    std::fprintf(stderr, "saved_game_fuzzer: the game differs from its own save after the input\n");
    std::abort();
  }
  fuzz::ResetErrors();
  return 0;
}
