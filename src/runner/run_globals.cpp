/*
 * Defines the content-version and exit-game flags, both false at first.
 */
#include "runner/run_globals.h"

bool Run_Version2 = false;
bool Run_HasExitGame = false;
