// The hooks that this folder registers with the layers below it.
#pragma once

void Interpreter_RegisterHooks();
