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

// The part of the loaded file that holds the bytecode (the data of the CODE
// chunk): every entry's bytecode lies inside it, and the rewrites of the
// bytecode (old opcodes, resolved references) stay inside it.
struct SCodeArea {
  uint32_t begin = 0;
  uint32_t end = 0;
  bool Holds(uint64_t at, uint64_t length) const { return at >= begin && at <= end && length <= end - at; }
};
extern SCodeArea Code_Area;

// A code entry as checked when the CODE list was recorded. The units read
// these copies, never the entry in the file: in-place rewrites of the file
// cannot change what was checked.
struct SCodeEntry {
  const char* name = nullptr;   // in the loaded file, NUL-terminated there
  uint8_t* code = nullptr;      // inside Code_Area
  uint32_t length = 0;          // bytes, whole words
  uint16_t localsCount = 0;     // new layout only
  uint16_t argumentWord = 0;    // new layout only
  uint32_t entryOffset = 0;     // new layout only; at most length
};
extern std::vector<SCodeEntry> Code_Entries;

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
int32_t TXTR_Load(uint32_t offset, uint32_t size);

// The old opcode numbering (format levels up to 14) rewritten to the current one.
uint32_t Code_ConvertOldWord(uint32_t word);

// Makes the interpreter's global object for the variable counts read.
void Code_CreateGlobalObject();
