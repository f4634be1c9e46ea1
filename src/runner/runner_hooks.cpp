#include "runner/runner_hooks.h"

#include "runner/game_variables.h"

void Runner_RegisterHooks() {
  GameVariables_Bind();
}
