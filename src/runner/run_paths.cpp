/*
 * Defines the runner's shared path strings, all null at first.
 */
#include "runner/run_paths.h"

char* Run_GameFilePath = nullptr;
char* Run_WorkingDirectory = nullptr;
char* Run_PendingGamePath = nullptr;
