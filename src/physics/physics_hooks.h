// Registers what lower folders ask of the physics folder.
#pragma once

void Physics_RegisterHooks();
// The world's hooks alone (the variables bound elsewhere).
void Physics_SetWorldHooks();
