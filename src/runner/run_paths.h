// Paths of the running game that the runner owns and other subsystems read.
#pragma once

// Path of the loaded game data file; null before it is read.
extern char* Run_GameFilePath;
// Directory of the game data file with its trailing '/'; null until computed.
extern char* Run_WorkingDirectory;
// A game file that replaces the game in the bundle; null when none is pending.
extern char* Run_PendingGamePath;
