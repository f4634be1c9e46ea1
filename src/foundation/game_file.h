// The game data file in memory: the loaded block, bounds-checked views of
// its chunks, and the lists the loader records for every chunk reader.
//
// The file is outside input: every offset, count and length read from it is
// checked against the file size before it is used. A file that fails a check
// is reported ("Error on load" and what is wrong) and marks the load failed;
// the walk stops there.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

// The loaded game data file: one memory-manager block that stays for the run.
struct SWadFile {
  uint8_t* data = nullptr;
  int32_t size = 0;
  uint8_t* base = nullptr;  // start of the container
  uint8_t* end = nullptr;   // base + size
};
extern SWadFile GameFile;

constexpr uint32_t WAD_MAGIC = 0x4D524F46;          // "FORM" read little-endian
constexpr uint32_t WAD_MAGIC_REVERSED = 0x464F524D;

// The four letters of a chunk id as the little-endian integer of its bytes.
constexpr uint32_t ChunkId(const char (&letters)[5]) {
  return uint32_t(uint8_t(letters[0])) | uint32_t(uint8_t(letters[1])) << 8 |
         uint32_t(uint8_t(letters[2])) << 16 | uint32_t(uint8_t(letters[3])) << 24;
}

// A view of a FORM container for bounds-checked reads. Offsets are from the
// start of the container.
struct SWadView {
  const uint8_t* base = nullptr;
  uint32_t size = 0;

  bool Contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  uint32_t U32(uint32_t offset) const;  // caller has checked Contains(offset, 4)
  bool ReadU32(uint64_t offset, uint32_t& out) const;
  // The 32-bit integer and float at offset, taken as U32 takes it (caller
  // has checked Contains(offset, 4)).
  int32_t I32(uint64_t offset) const { return int32_t(U32(uint32_t(offset))); }
  float F32(uint64_t offset) const { return std::bit_cast<float>(U32(uint32_t(offset))); }
  // A NUL-terminated text at offset: null for offset 0; false when the offset
  // is outside the file or the text has no NUL before the end of the file.
  bool ReadString(uint32_t offset, const char*& out) const;
};
// The view of the loaded game data file.
SWadView Wad_View();

// The pointer list at the start of a chunk, {u32 count; count u32 offsets}:
// false, with "The <what> list does not fit its chunk" reported, when the
// count does not fit the chunk's size.
bool Wad_ReadPointerList(SWadView view, uint32_t offset, uint32_t size, const char* what, uint32_t& count);

// One chunk of a container walk.
struct SChunk {
  uint32_t id;
  uint32_t offset;  // of the chunk data
  uint32_t size;
  const uint8_t* data;
};

// Walks the chunks of a container that passed Wad_CheckContainer, calling
// visit(chunk) for each chunk with data, until the end or until the load failed.
template <typename Visit>
void Wad_WalkChunks(const uint8_t* data, uint32_t size, Visit&& visit);

// Checks the container: the magic, the length field (file size - 8), and that
// every chunk header and chunk lies inside the file. Reports the first fault
// with name as the file's name; false when there is one.
bool Wad_CheckContainer(const uint8_t* data, int64_t size, const char* name);

// The four letters of a chunk id, with ? for a byte that is not printable.
std::string Wad_ChunkName(uint32_t id);

// Reports a damaged game file: "Error on load\n" and the detail on the error
// console; marks the load failed.
void GameFile_Damaged(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Set once a damaged game file was reported; cleared when a file is loaded.
extern bool GameFile_LoadFailed;

// Globals the passes set.
extern uint32_t Strg_Count;
extern const uint32_t* Strg_Offsets;   // Strg_Count file offsets of {u32 length; bytes; NUL}
extern uint32_t Code_EntryCount;
extern const uint32_t* Code_EntryOffsets;
extern bool Code_HasChunk;
extern uint32_t Glob_Count;
extern const int32_t* Glob_CodeIndexes;
extern uint32_t Tpag_Count;
extern const uint32_t* Tpag_Offsets;

// Text of string constant index, or null when the index is outside the list.
const char* Strg_Get(int32_t index);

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

// Variable counts of the new VARI layout (global, instance, local).
extern int32_t VARI_GlobalCount;
extern int32_t VARI_InstanceCount;
extern int32_t VARI_LocalCount;

// The debug side file (the game file with the extension ".ztdebug"). The
// pointers are to each chunk's data after its first u32; the counts are the
// number of u32 entries there. Entries are offsets into the side file, to be
// checked against DebugSide_Size by their readers.
extern uint8_t* DebugSide_Data;
extern uint32_t DebugSide_Size;
extern const uint8_t* DebugSide_LineTables;
extern uint32_t DebugSide_LineTableCount;
extern const uint8_t* DebugSide_Instances;
extern uint32_t DebugSide_InstanceCount;
extern const uint8_t* DebugSide_Sources;
extern uint32_t DebugSide_SourceCount;

template <typename Visit>
void Wad_WalkChunks(const uint8_t* data, uint32_t size, Visit&& visit) {
  SWadView view{data, size};
  uint64_t position = 8;
  while (position + 8 <= size && !GameFile_LoadFailed) {
    SChunk chunk;
    chunk.id = view.U32(uint32_t(position));
    chunk.size = view.U32(uint32_t(position + 4));
    chunk.offset = uint32_t(position + 8);
    chunk.data = data + chunk.offset;
    if (!view.Contains(chunk.offset, chunk.size)) return;  // reported by Wad_CheckContainer
    position = uint64_t(chunk.offset) + chunk.size;
    if (chunk.size != 0) visit(chunk);
  }
}
