#include "runner/runner_hooks.h"

#include "foundation/file_layer.h"
#include "runner/command_unzip.h"

void Runner_RegisterHooks() {
  LoadSave_SetUnzipHook(Command_Unzip);
}
