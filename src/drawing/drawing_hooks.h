// The hooks that this folder registers with the layers below it.
#pragma once

void Drawing_RegisterHooks();
