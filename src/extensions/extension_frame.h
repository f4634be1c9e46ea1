// The extensions' initialisation and final functions around a game (least
// bodies: no extension functions run until the extensions subsystem lands).
#pragma once

// False when an initialisation function reported failure.
bool Extension_RunInitFunctions();
// False when a final function reported failure.
bool Extension_RunFinalFunctions();
