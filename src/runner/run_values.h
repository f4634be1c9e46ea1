// Resetting the run values (score, lives, health, their show flags and
// captions, the cursor sprite; declared in foundation/run_globals.h).
#pragma once

#include "foundation/run_globals.h"

// Score 0, lives -1, cursor sprite -1, cursor image 0, transition kind 0.
void Run_ResetValues();
