#include "runner/runner_hooks.h"

#include "foundation/file_layer.h"
#include "objects/js_calls.h"
#include "runner/code_chunks.h"
#include "runner/command_unzip.h"
#include "runner/game_variables.h"
#include "runner/profiler.h"

void Runner_RegisterHooks() {
  // Script function calls of the object runtime: the loaded locals count and the profiler.
  JS_SetScriptCallHooks({
      .localCount = [] { return VARI_LocalCount; },
      .profileEnter =
          [](int32_t unitIndex) {
            if (!CProfiler::IsOn()) return false;
            CProfiler::Push(1, unitIndex);
            return true;
          },
      .profileLeave = [] { CProfiler::Pop(); },
  });
  GameVariables_Bind();
  LoadSave_SetUnzipHook(Command_Unzip);
}
