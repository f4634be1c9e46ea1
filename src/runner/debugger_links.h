// The IDE debugger's hooks into the game, registered by the runner.
#pragma once

void Runner_RegisterDebuggerHooks();
