// Registers what lower folders ask of the physics folder.
#pragma once

void Physics_RegisterHooks();
