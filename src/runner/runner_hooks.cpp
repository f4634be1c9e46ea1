#include "runner/runner_hooks.h"

void Runner_RegisterHooks() {}
