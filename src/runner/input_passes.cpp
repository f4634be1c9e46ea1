/*
 * Defines the step's input hook with an empty body, so calling it does nothing.
 */
#include "runner/input_passes.h"

void HandleInputHook(int32_t) {}
