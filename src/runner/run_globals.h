// Runner state that other subsystems read.
#pragma once

// Version-2 content: set from the general header when its major version is
// above 1 (so only once the header has been read).
extern bool Run_Version2;

// Set when the runner was restarted with an exit game ("-exit"): a runtime
// error then ends the game instead of the process.
extern bool Run_HasExitGame;
