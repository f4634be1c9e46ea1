/*
 * Holds the loaded game file's shared state and the bounds-checked reads over its bytes.
 * Wad_CheckContainer walks the chunk headers of a raw buffer; Wad_View, Wad_ReadPointerList and
 * Strg_Get work on the globals, so those must be filled first. The checks here that refuse a file
 * report through GameFile_Damaged, which latches GameFile_LoadFailed.
 */
#include "foundation/game_file.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/console.h"

SWadFile GameFile;
bool GameFile_LoadFailed = false;
uint32_t Strg_Count = 0;
const uint32_t* Strg_Offsets = nullptr;
uint32_t Code_EntryCount = 0;
const uint32_t* Code_EntryOffsets = nullptr;
bool Code_HasChunk = false;
uint32_t Glob_Count = 0;
const int32_t* Glob_CodeIndexes = nullptr;
uint32_t Tpag_Count = 0;
const uint32_t* Tpag_Offsets = nullptr;

SCodeArea Code_Area;
std::vector<SCodeEntry> Code_Entries;
int32_t VARI_GlobalCount = 0;
int32_t VARI_InstanceCount = 0;
int32_t VARI_LocalCount = 0;

uint8_t* DebugSide_Data = nullptr;
uint32_t DebugSide_Size = 0;
const uint8_t* DebugSide_LineTables = nullptr;
uint32_t DebugSide_LineTableCount = 0;
const uint8_t* DebugSide_Instances = nullptr;
uint32_t DebugSide_InstanceCount = 0;
const uint8_t* DebugSide_Sources = nullptr;
uint32_t DebugSide_SourceCount = 0;

// Takes the lowest byte first, so 0x4D524F46 gives "FORM". Bytes outside printable ASCII become
// '?', which keeps a damaged id readable in an error message.
std::string Wad_ChunkName(uint32_t id) {
  char letters[5] = {char(id & 0xFF), char(id >> 8 & 0xFF), char(id >> 16 & 0xFF), char(id >> 24 & 0xFF), 0};
  for (int i = 0; i < 4; ++i) {
    if (static_cast<unsigned char>(letters[i]) < 32 || static_cast<unsigned char>(letters[i]) > 126) letters[i] = '?';
  }
  return letters;
}

uint32_t SWadView::U32(uint32_t offset) const {
  uint32_t value;
  // Copied rather than cast because the offset may be unaligned. No bounds check happens here:
  // callers must know that four bytes are there, or use ReadU32.
  std::memcpy(&value, base + offset, 4);
  return value;
}

bool SWadView::ReadU32(uint64_t offset, uint32_t& out) const {
  if (!Contains(offset, 4)) return false;
  out = U32(uint32_t(offset));
  return true;
}

bool SWadView::ReadString(uint32_t offset, const char*& out) const {
  out = nullptr;
  // Offset 0 stands for no string: it succeeds with a null result, so callers must handle null
  // even on true.
  if (offset == 0) return true;
  if (offset >= size) return false;
  // The terminator must lie inside the view, or later string calls would run past its end.
  const void* nul = std::memchr(base + offset, 0, size - offset);
  if (!nul) return false;
  out = reinterpret_cast<const char*>(base + offset);
  return true;
}

SWadView Wad_View() { return SWadView{GameFile.base, uint32_t(GameFile.size)}; }

bool Wad_ReadPointerList(SWadView view, uint32_t offset, uint32_t size, const char* what, uint32_t& count) {
  // Testing size first keeps size - 4 from wrapping, and the 64-bit product keeps a huge count
  // from passing. A 12-byte chunk holds at most 2 entries.
  if (size < 4 || !view.ReadU32(offset, count) || uint64_t(count) * 4 > size - 4) {
    GameFile_Damaged("The %s list does not fit its chunk", what);
    return false;
  }
  return true;
}

void GameFile_Damaged(const char* format, ...) {
  char detail[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(detail, sizeof(detail), format, args);
  va_end(args);
  // Only the first failure is printed; later ones just keep the flag set.
  if (!GameFile_LoadFailed) ErrorConsole->Output("Error on load\n%s\n", detail);
  GameFile_LoadFailed = true;
}

bool Wad_CheckContainer(const uint8_t* data, int64_t size, const char* name) {
  if (!data || size < 8) {
    GameFile_Damaged("The game file %s is too short to be a game data file", name);
    return false;
  }
  if (size > INT32_MAX) {
    GameFile_Damaged("The game file %s is too large", name);
    return false;
  }
  SWadView view{data, uint32_t(size)};
  uint32_t magic = view.U32(0);
  if (magic != WAD_MAGIC && magic != WAD_MAGIC_REVERSED) {
    GameFile_Damaged("The file %s is not a game data file (no FORM header)", name);
    return false;
  }
  if (view.U32(4) != uint32_t(size) - 8) {
    GameFile_Damaged("The game file %s is damaged: its length field is %u, the file holds %u bytes after the header",
                     name, view.U32(4), uint32_t(size) - 8);
    return false;
  }
  // The position is 64-bit so that adding a length cannot wrap. A bare 8-byte header has no chunks
  // and passes.
  uint64_t position = 8;
  while (position < uint64_t(size)) {
    if (position + 8 > uint64_t(size)) {
      GameFile_Damaged("The game file %s is damaged: a chunk header runs past the end of the file", name);
      return false;
    }
    uint32_t length = view.U32(uint32_t(position + 4));
    if (!view.Contains(position + 8, length)) {
      GameFile_Damaged("The game file %s is damaged: chunk %s runs past the end of the file", name,
                       Wad_ChunkName(view.U32(uint32_t(position))).c_str());
      return false;
    }
    position += 8 + uint64_t(length);
  }
  return true;
}

const char* Strg_Get(int32_t index) {
  if (index < 0 || uint32_t(index) >= Strg_Count) return nullptr;
  // Skips the four bytes ahead of the characters. The pointer leads into the game file's own
  // memory and must not outlive it.
  return reinterpret_cast<const char*>(GameFile.base + Strg_Offsets[index] + 4);
}
