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
// failure aborts. Then each script runs at every level a unit runs at
// (RunAtEveryLevel), so that what a level gives back on every way out,
// exceptions passing frames included, meets the sanitizers.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/console.h"
#include "foundation/gc_hooks.h"
#include "foundation/builtins.h"
#include "foundation/game_file.h"
#include "foundation/memory.h"
#include "foundation/run_globals.h"
#include "fuzz_support.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_gc.h"
#include "interpreter/vm_stack_check.h"
#include "library/library_services.h"
#include "objects/js_calls.h"
#include "objects/js_properties.h"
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

// What one input's runs may cost: the scripts run, and the instructions
// each run of one may take (the debugger's bound on an evaluation, which
// ends every frame of the run once spent: a game may loop for ever).
constexpr int32_t kRunScripts = 32;
constexpr int64_t kRunInstructions = 20000;

enum class ELevel { Event, Watch, Callback, Getter };

// The script's code as a frame's own code, or a debugger watch's.
void RunAsFrame(CCodeUnit* unit, bool watch) {
  SVMFrame* current = VMCurrentFrame;
  SValue result = SValue_MakeUndefined();
  VMStartsEvaluation = watch;
  VM_ExecuteCode(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
  VMStartsEvaluation = false;
  VMCurrentFrame = current;
  SValue_Free(result);
}

// The script as a function value native code calls: twice as a callback
// (as map calls one an element, on past an exception its first call did
// not catch), or as the getter of an object's property.
void RunAsFunction(int32_t index, bool getter) {
  SValue ref = fuzz::Real(double(FUNCTION_SCRIPT_BASE + index)), function = SValue_MakeUndefined();
  F_JS_ScriptRef(function, nullptr, nullptr, 1, &ref);
  if (SValue_Kind(function) != VALUE_OBJECT || !function.pObj) return SValue_Free(function);
  CGCOwnerHold hold(function.pObj);
  SValue out = SValue_MakeUndefined();
  if (!getter) {
    for (int element = 1; element <= 2; ++element) {
      SValue argument = fuzz::Real(element);
      JS_CallFunction(nullptr, &out, static_cast<CFunctionObject*>(function.pObj), 1, &argument);
      SValue_Free(out);
      out = SValue_MakeUndefined();
    }
  } else {
    SValue halves[2] = {fuzz::Real(0), function}, accessor = SValue_MakeUndefined(), object = SValue_MakeUndefined();
    F_JS_NewProperty(accessor, nullptr, nullptr, 2, halves);
    CGCOwnerHold heldAccessor(accessor.pObj);
    SValue fields[2] = {fuzz::Text("p"), accessor};
    F_JS_NewObject(object, nullptr, nullptr, 2, fields);
    if (SValue_Kind(object) == VALUE_OBJECT && object.pObj) {
      CGCOwnerHold held(object.pObj);
      JS_GetProperty(object.pObj, &out, "p");
    }
    SValue_Free(out);
    SValue_Free(fields[0]);
    SValue_Free(object);
  }
  SValue_Free(function);
}

// Each script at each level, errors ignored: an exception nothing catches
// is reported and the run goes on, as in a game another game started.
void RunAtEveryLevel(bool objectRuntime) {
  const bool ignored = VMIgnoreErrors;
  VMIgnoreErrors = true;
  Game_ObjectRuntime = objectRuntime;
  const int32_t count = std::min(Script_Count, kRunScripts);
  for (int32_t index = 0; index < count; ++index) {
    for (const ELevel level : {ELevel::Event, ELevel::Watch, ELevel::Callback, ELevel::Getter}) {
      CScript* script = Script_Data(index);
      CCodeUnit* unit = script ? script->codeUnit : nullptr;
      if (!unit || !unit->code || !unit->code->IsPrepared()) break;
      if (!objectRuntime && (level == ELevel::Callback || level == ELevel::Getter)) break;
      const CVMInstructionBudget budget(kRunInstructions);
      if (level == ELevel::Event || level == ELevel::Watch) RunAsFrame(unit, level == ELevel::Watch);
      else RunAsFunction(index, level == ELevel::Getter);
      JS_ResetExceptionState();
      VMErrorRaised = false;
    }
  }
  Game_ObjectRuntime = false;
  VMIgnoreErrors = ignored;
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
    // Preparation runs neither the global initialisation code nor the
    // scripts that preparation runs in the object runtime (a game may loop
    // for ever on purpose): the scripts run afterwards, each within a bound.
    Glob_Count = 0;
    objectRuntime = Game_ObjectRuntime;
    Game_ObjectRuntime = false;
    const bool prepared = PrepareGame();
    if (prepared) ++g_counts.loaded;
    for (CCodeUnit* unit = Code_UnitList; unit; unit = unit->next) {
      SStackCheckFault fault;
      if (unit->code && !VM_LeftItemsGoOnce(*unit->code, fault)) {
        std::fprintf(stderr, "loader_fuzzer: %s at offset %d: %s\n", unit->name ? unit->name : "<unnamed>", fault.offset,
                     fault.detail);
        std::abort();
      }
    }
    if (prepared) RunAtEveryLevel(objectRuntime);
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
