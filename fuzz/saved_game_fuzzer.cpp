// libFuzzer target over saved games: the input is a script buffer handed to
// game_load_buffer, and the load runs where the runner runs it, at the start
// of the next step (Run_ProcessQueuedLoad): the whole staging and apply
// path. A small game is loaded and its first room started once; after an
// input that was applied, the game's own first save is loaded back so every
// input meets the same game, and the game after each input must be the one
// it started with (a refused save changes nothing). The game is compared by
// a fingerprint that holds everything its save holds: the saved form written
// with the global set map left out (its 10000 words are nearly all of the
// save's bytes and of the time to write it), and the map's own bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "interpreter/builtin_variables.h"
#include "library/buffer.h"
#include "library/buffer_table.h"
#include "runner/saved_game.h"
#include "saved_game_world.h"

namespace {

struct SFingerprint {
  std::vector<uint8_t> saved;   // the saved form, the set map written as empty
  std::vector<uint8_t> setMap;  // the set map's bytes
  bool operator==(const SFingerprint&) const = default;
};

// The game's own save, in a script buffer of its own made once.
int32_t g_original = -1;
// The game once its own save has been applied (an instance listed on a
// layer of another depth takes the layer's depth then).
SFingerprint g_loaded;

SFingerprint Now();

// Queues the script buffer, read from its start, and runs the step's load:
// nonzero when applied.
int32_t LoadAtTheNextStep(int32_t index) {
  Buffer_Get(index)->Seek(BUFFER_SEEK_START, 0);
  fuzz::CallDrop("game_load_buffer", {fuzz::Real(index)});
  return Run_ProcessQueuedLoad();
}

// The bytes as a new script buffer.
int32_t BufferOf(const uint8_t* data, size_t size) {
  const int32_t index = Buffer_Create(size > 0 ? int32_t(size) : 1, BUFFER_FIXED, 1);
  if (size > 0) std::memcpy(Buffer_Get(index)->m_pData, data, size);
  return index;
}

bool Setup() {
  fuzz::QuietRunner();
  const std::vector<uint8_t> own = FuzzSavedGame_Start();
  g_original = BufferOf(own.data(), own.size());
  if (LoadAtTheNextStep(g_original) == 0) std::abort();
  g_loaded = Now();
  fuzz::ResetErrors();
  return true;
}

// The game as it stands.
SFingerprint Now() {
  SFingerprint now;
  const int32_t length = Variable_GlobalSetMapLength;
  if (length > 0) now.setMap.assign(Variable_GlobalSetMap, Variable_GlobalSetMap + length);
  // The writer writes the map's length, then one word per entry: with the
  // length hidden it writes 0 and goes on with the rest of the save.
  Variable_GlobalSetMapLength = 0;
  CBuffer saved(4096, BUFFER_GROW, 1);
  Run_WriteSavedGame(&saved);
  Variable_GlobalSetMapLength = length;
  now.saved.assign(saved.m_pData, saved.m_pData + saved.m_Position);
  return now;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  const int32_t input = BufferOf(data, size);
  const int32_t applied = LoadAtTheNextStep(input);
  Buffer_Delete(input);
  if (applied != 0 && LoadAtTheNextStep(g_original) == 0) {
    std::fprintf(stderr, "saved_game_fuzzer: the game's own save was refused after an applied load\n");
    std::abort();
  }
  // A refused save changes nothing; an applied one was undone by the game's own.
  if (!(Now() == g_loaded)) {
    std::fprintf(stderr, "saved_game_fuzzer: the game differs from its own save after the input\n");
    std::abort();
  }
  fuzz::ResetErrors();
  return 0;
}
