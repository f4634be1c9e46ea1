// The code, variable and function chunks: references in the bytecode
// are resolved and old bytecode is rewritten in place in the loaded file.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/game_file.h"

// Checks every code entry of the list (laid out as newLayout says) and
// records the list (Code_EntryCount, Code_EntryOffsets, Code_HasChunk) and
// Code_Entries. A damaged entry is reported and records nothing.
bool Code_RecordEntries(uint32_t count, const uint32_t* offsets, bool newLayout);
// Forgets the recorded list.
void Code_ClearEntries();
// Bytecode of entry index: start in the loaded file and length; false when absent.
bool Code_EntryBytecode(uint32_t index, uint8_t*& code, uint32_t& length);

// Rewrites old bytecode once, for the CODE chunk whose list was recorded.
int32_t Code_ConvertOldBytecode(uint32_t offset, uint32_t size);
int32_t VARI_Load(uint32_t offset, uint32_t size);
int32_t VARI_LoadOld(uint32_t offset, uint32_t size);
int32_t FUNC_Load(uint32_t offset, uint32_t size);
int32_t FUNC_LoadOld(uint32_t offset, uint32_t size);

// The old opcode numbering (format levels up to 14) rewritten to the current one.
uint32_t Code_ConvertOldWord(uint32_t word);

// Makes the interpreter's global object for the variable counts read; it
// becomes the head of the scope chain.
void Code_CreateGlobalObject();
