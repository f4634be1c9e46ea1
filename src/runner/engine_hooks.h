// Registers every hook that a higher folder gives a lower one. Called before
// anything else runs: by InitRunner, the vantor program and every test
// program. Registering twice is harmless.
#pragma once

void Engine_RegisterHooks();
