// The hooks that this folder registers with the layers below it.
#pragma once

void World_RegisterHooks();
