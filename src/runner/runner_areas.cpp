#include "runner/runner_areas.h"

void HighScore_Reset() {}
void HighScore_Load() {}
void HighScore_Save() {}
void CreateScoreForm() {}
void Command_Init() {}
void Command_Free() {}
void Gesture_FreeAll() {}
void Run_ResetPendingLists() {}
void Run_FreePersistentCarry() {}
void InitResourceFunctions() {}

void CProfiler::Init(const char* dumpPath, int32_t interval) {}
void CProfiler::Finish() {}
void CProfiler::Free() {}
