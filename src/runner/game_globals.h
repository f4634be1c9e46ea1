// Run state that the general header and the chunk loader set.
#pragma once

#include <cstdint>

class CObjectBase;

// The bytecode format level: the second byte of the general header.
extern int32_t Game_FormatLevel;
// Bit 15 of the general header's option flags: the object runtime is on.
extern bool Game_ObjectRuntime;
// The object holding the global variables (made by the chunk loader).
extern CObjectBase* GlobalObject;

// The loaded game data file (kept whole for the run) and its size.
extern const uint8_t* Game_Data;
extern int64_t Game_DataSize;
// The CODE chunk: entry count, file offsets of the entries, chunk present.
extern int32_t Code_EntryCount;
extern const uint32_t* Code_EntryOffsets;
extern bool Code_HasChunk;
// The debug side file: its data, and per code index the offsets of the line
// table (DBGI) and of the source-text offset (SCPT); null without the file.
extern const uint8_t* DebugSide_Data;
extern const uint32_t* DebugSide_LineTables;
extern const uint32_t* DebugSide_Sources;
// The game's local-variable count from the VARI header.
extern int32_t VARI_LocalCount;
// "-trace" on the command line or "Trace" in the options file: the
// interpreter prints every unit run and script call.
extern bool Run_TraceScripts;
