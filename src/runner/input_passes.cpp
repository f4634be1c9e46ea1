#include "runner/input_passes.h"

void HandleKeyboard() {}
void HandleInputHook(int32_t) {}
void HandleMouse() {}
