#include "interpreter/interpreter_hooks.h"

void Interpreter_RegisterHooks() {}
