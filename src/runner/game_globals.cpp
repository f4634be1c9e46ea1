#include "runner/game_globals.h"

int32_t Game_FormatLevel = 0;
bool Game_ObjectRuntime = false;
CObjectBase* GlobalObject = nullptr;
const uint8_t* Game_Data = nullptr;
int64_t Game_DataSize = 0;
int32_t Code_EntryCount = 0;
const uint32_t* Code_EntryOffsets = nullptr;
bool Code_HasChunk = false;
const uint8_t* DebugSide_Data = nullptr;
const uint32_t* DebugSide_LineTables = nullptr;
const uint32_t* DebugSide_Sources = nullptr;
int32_t VARI_LocalCount = 0;
bool Run_TraceScripts = false;
