// The code, variable, function and texture chunks: references in the bytecode
// are resolved and old bytecode is rewritten in place in the loaded file.
#pragma once

#include <cstdint>
#include <vector>

// Variable counts of the new VARI layout (global, instance, local).
extern int32_t VARI_GlobalCount;
extern int32_t VARI_InstanceCount;
extern int32_t VARI_LocalCount;
// Runtime texture id of each TXTR page.
extern std::vector<int32_t> Txtr_TextureIds;

// Checks that every code entry and its bytecode lie inside the loaded file.
bool Code_CheckEntries(uint32_t count, const uint32_t* offsets);
// Bytecode of entry index: start in the loaded file and length; false when absent.
bool Code_EntryBytecode(uint32_t index, uint8_t*& code, uint32_t& length);

int32_t Code_ConvertOldBytecode(uint32_t offset, uint32_t size);
int32_t VARI_Load(uint32_t offset, uint32_t size);
int32_t VARI_LoadOld(uint32_t offset, uint32_t size);
int32_t FUNC_Load(uint32_t offset, uint32_t size);
int32_t FUNC_LoadOld(uint32_t offset, uint32_t size);
int32_t TXTR_Load(uint32_t offset, uint32_t size);

// The old opcode numbering (format levels up to 14) rewritten to the current one.
uint32_t Code_ConvertOldWord(uint32_t word);

// Makes the interpreter's global object for the variable counts read.
void Code_CreateGlobalObject();
