/*
 * Resolves the names that bytecode refers to while a game loads, writing the results straight into
 * the loaded file image. Code_RecordEntries checks the code entries and publishes them, and
 * Code_ConvertOldBytecode later walks that list to renumber old opcodes. The VARI and FUNC loaders
 * look up each name and pass its number to PatchChain, which follows the links stored in the
 * operand words and overwrites them, so a chain can be walked just once. Damage goes to
 * GameFile_Damaged, and the loader loops stop once GameFile_LoadFailed is set.
 * Code_CreateGlobalObject needs the counts that VARI_Load leaves, so it runs after it.
 */
#include "runner/code_chunks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/object.h"
#include "foundation/process_exit.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/interpreter_services.h"
#include "interpreter/object_ops.h"
#include "interpreter/vm_error.h"
#include "rendering/rendering_services.h"
#include "runner/game_data.h"
#include "runner/game_header.h"
#include "world/world_services.h"


namespace {

// Index under which the name "arguments" is entered, both before the variable entries are read and
// for an entry of that name with index -6.
constexpr int32_t kArgumentsSlot = 10000000;
// Bit 30 of an instruction word: operand bytes follow, sized by the type in bits 16 to 19. It lies
// outside the opcode bits, so renumbering keeps it.
constexpr uint32_t kOperandFollows = 1u << 30;

// Copies bytes instead of casting the pointer, so the address needs no alignment; chain positions
// in PatchChain are not checked for it.
uint32_t ReadWord(const uint8_t* at) {
  uint32_t value;
  std::memcpy(&value, at, 4);
  return value;
}

void WriteWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// After an unresolved name: the process ends, or in a run launched by another
// game the game ends and loading goes on.
void UnresolvedName() {
  if (Run_HasExitGame) {
    Game_End();
    return;
  }
  Process_Exit(1);
}

// Patches the occurrence chain of one name. Each occurrence's operand word
// holds the distance to the next one in its low distanceBits bits; budget
// bounds the total number of occurrences patched for the chunk (a real file
// has no more occurrences than instruction words).
template <typename Patch>
void PatchChain(uint32_t first, uint32_t count, int distanceBits, uint64_t& budget, Patch&& patch) {
  // Held in 64 bits so that adding a distance cannot wrap at 4 GiB and land back in the file.
  uint64_t position = first;
  for (uint32_t i = 0; i < count; ++i) {
    // The budget is shared by all the names of a chunk, so many short chains are bounded as well
    // as one long one.
    if (budget == 0) {
      GameFile_Damaged("The references of the code are damaged (more than the code can hold)");
      return;
    }
    --budget;
    // References are operand words of the bytecode; a chain that leaves the
    // code is not followed.
    if (!Code_Area.Holds(position, 8)) return;
    // A position names the instruction word and the operand is the word after it, hence the 8
    // bytes asked for above.
    uint8_t* operand = GameFile.base + position + 4;
    uint32_t word = ReadWord(operand);
    // Shifting up and back down extends the sign, so a link can lead backwards. With 28 bits,
    // 0x5FFFFFF8 becomes 0xFFFFFF80 and then -8: the next occurrence is 8 bytes earlier.
    int32_t distance = int32_t(word << (32 - distanceBits)) >> (32 - distanceBits);
    // The distance has to be taken before this write, which replaces the bits that held it.
    WriteWord(operand, patch(word));
    // A zero link ends the chain even when count promises more; going on would patch the same word
    // again.
    if (distance == 0) return;
    position += int64_t(distance);
  }
}

uint64_t ReferenceBudget() { return uint64_t(GameFile.size) / 4; }

}  // namespace

void Code_ClearEntries() {
  Code_Entries.clear();
  Code_EntryCount = 0;
  Code_EntryOffsets = nullptr;
  Code_HasChunk = false;
}

// Entries are gathered in a local vector and published after the last one passes. The old list is
// cleared first, so a failure leaves no list at all rather than the previous one.
bool Code_RecordEntries(uint32_t count, const uint32_t* offsets, bool newLayout) {
  Code_ClearEntries();
  SWadView view = Wad_View();
  std::vector<SCodeEntry> entries(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t entry = offsets[i];
    SCodeEntry& e = entries[i];
    // The header, 20 bytes or 8 by layout, must lie in the file before its fields are read.
    if (!view.Contains(entry, newLayout ? 20 : 8) || !view.ReadString(view.U32(entry), e.name)) {
      GameFile_Damaged("Code entry %u lies outside the file", i);
      return false;
    }
    e.length = view.U32(entry + 4);
    // In the new layout the start is relative to the field that holds it: an entry at 1000 with
    // -212 in that field starts at 1000 + 12 - 212 = 800. In the old layout the bytecode follows
    // the 8-byte header. Signed 64-bit arithmetic lets a start before the file show as negative.
    int64_t start = newLayout ? int64_t(entry) + 12 + int32_t(view.U32(entry + 12)) : int64_t(entry) + 8;
    if (start < 0 || !Code_Area.Holds(uint64_t(start), e.length)) {
      GameFile_Damaged("The bytecode of code entry %u lies outside the code", i);
      return false;
    }
    // Instructions are read as whole words in place.
    if (start % 4 != 0) {
      GameFile_Damaged("The bytecode of code entry %u is not aligned", i);
      return false;
    }
    e.code = GameFile.base + start;
    if (newLayout) {
      std::memcpy(&e.localsCount, view.base + entry + 8, 2);
      std::memcpy(&e.argumentWord, view.base + entry + 10, 2);
      e.entryOffset = view.U32(entry + 16);
      if (e.entryOffset > e.length) {
        GameFile_Damaged("The entry offset of code entry %u lies outside its bytecode", i);
        return false;
      }
    }
  }
  Code_Entries = std::move(entries);
  Code_HasChunk = true;
  Code_EntryCount = count;
  // The caller's pointer is kept, not a copy, so the offsets must outlive the recorded list.
  Code_EntryOffsets = offsets;
  return true;
}

bool Code_EntryBytecode(uint32_t index, uint8_t*& code, uint32_t& length) {
  if (index >= Code_Entries.size()) return false;
  code = Code_Entries[index].code;
  length = Code_Entries[index].length;
  return true;
}

// Moves the 5-bit opcode in bits 24 to 28: 0 and 31 stay, 1 to 16 become 5 to 20, 17 to 22 all
// become 21, and 23 to 30 become 22 to 29.
uint32_t Code_ConvertOldWord(uint32_t word) {
  uint32_t old = (word >> 24) & 0x1F;
  uint32_t current;
  if (old == 0) current = 0;
  else if (old <= 16) current = old + 4;
  else if (old <= 22) current = 21;
  else if (old <= 30) current = old - 1;
  else current = 31;
  uint32_t result = (word & ~(0x1Fu << 24)) | current << 24;
  // Six old opcodes share number 21, so bits 8 to 15 record which one it was, as 1 to 6 when the
  // top three bits are clear. For example 0x13050000 (old opcode 19) becomes 0x15050300.
  if (current == 21) result = (result & ~0xFF00u) | (((word >> 24) - 16) & 0xFF) << 8;
  return result;
}

int32_t Code_ConvertOldBytecode(uint32_t offset, uint32_t size) {
  // Nothing here remembers an earlier run, and a second one would renumber again (1 to 5, then 5
  // to 9), so the caller must convert a chunk once.
  if (Game_NewLayout || !Code_HasChunk || offset != Code_Area.begin) return 1;
  for (const SCodeEntry& entry : Code_Entries) {
    uint8_t* code = entry.code;
    uint32_t length = entry.length;
    for (uint32_t pc = 0; pc + 4 <= length;) {
      uint32_t word = ReadWord(code + pc);
      WriteWord(code + pc, Code_ConvertOldWord(word));
      pc += 4;
      // Operand bytes must be stepped over, or they would be rewritten as if they were opcodes.
      if (word & kOperandFollows) pc += uint32_t(VM_OperandSize(int32_t((word >> 16) & 0xF)));
    }
  }
  return 1;
}

int32_t VARI_Load(uint32_t offset, uint32_t size) {
  // Zeroed before anything can fail; the old layout has no counts, so they stay zero on that path.
  VARI_GlobalCount = VARI_InstanceCount = VARI_LocalCount = 0;
  if (!Game_NewLayout) return VARI_LoadOld(offset, size);
  if (size < 12) {
    GameFile_Damaged("The variable chunk is too short (%u bytes)", size);
    return 1;
  }
  SWadView view = Wad_View();
  VARI_GlobalCount = int32_t(view.U32(offset));
  VARI_InstanceCount = int32_t(view.U32(offset + 4));
  VARI_LocalCount = int32_t(view.U32(offset + 8));
  if (VARI_InstanceCount == 0) VARI_InstanceCount = 2;
  // A count above 0x7FFFFFFF in the file turns negative in the cast and is refused here. The sum
  // is taken in 64 bits so it cannot overflow, and the extra 2 leaves room for the instance count
  // substituted above.
  if (VARI_GlobalCount < 0 || VARI_InstanceCount < 0 || VARI_LocalCount < 0 ||
      uint64_t(VARI_GlobalCount) + uint64_t(VARI_InstanceCount) > ReferenceBudget() + 2 ||
      uint64_t(VARI_LocalCount) > ReferenceBudget()) {
    GameFile_Damaged("The variable counts of the variable chunk are out of range");
    VARI_GlobalCount = VARI_InstanceCount = VARI_LocalCount = 0;
    return 1;
  }
  Code_Variable_Init(VARI_GlobalCount, VARI_InstanceCount);
  ReleaseConsole->Output("got %d global variables\n", VARI_GlobalCount);
  ReleaseConsole->Output("got %d instance variables\n", VARI_InstanceCount);
  ReleaseConsole->Output("got %d local variables\n", VARI_LocalCount);
  Code_Variable_SetName("arguments", -1, kArgumentsSlot);

  uint64_t budget = ReferenceBudget();
  // After the 12-byte header come 20-byte entries: name, scope, index, occurrence count, first
  // occurrence. A shorter remainder at the end is ignored.
  for (uint32_t at = 12; at + 20 <= size && !GameFile_LoadFailed; at += 20) {
    uint32_t entry = offset + at;
    const char* name;
    if (!view.ReadString(view.U32(entry), name) || !name) {
      GameFile_Damaged("A variable name lies outside the file");
      return 1;
    }
    int32_t scope = int32_t(view.U32(entry + 4));
    int32_t index = int32_t(view.U32(entry + 8));
    // A variable id is 100000 + index and must fit the 28 bits of an operand.
    if (index != -6 && (index < 0 || index > 0x0FFFFFFF - 100000)) {
      const SReportName shown = Error_ReportName(name, kMessageNameLimit);
      GameFile_Damaged("Variable %.*s%s has an index out of range (%d)", shown.length, shown.text, shown.marker,
                       index);
      return 1;
    }
    int32_t id;
    // Index -6 is the one negative value let through above. Such a name is entered with -6 as
    // scope and index, except "arguments", which gets its fixed slot.
    if (index == -6) {
      id = std::strcmp(name, "arguments") == 0 ? Code_Variable_SetName(name, -1, kArgumentsSlot)
                                               : Code_Variable_SetName(name, -6, -6);
    } else if (scope == VARIABLE_SCOPE_SELF && index >= VARI_InstanceCount) {
      // An instance index past the chunk's own instance count is no slot of
      // the name list: its name is not entered in the name map, through
      // which objects would grow their slot arrays to the index.
      id = VARIABLE_ID_BASE + index;
    } else {
      id = Code_Variable_SetName(name, scope, index);
    }
    if (id < 0) {
      const SReportName shown = Error_ReportName(name, kMessageNameLimit);
      VM_Error("Error on load\nUnable to find variable %.*s%s\n", shown.length, shown.text, shown.marker);
      UnresolvedName();
    }
    // The top four bits of the operand word are kept and the id fills the rest: id 100005
    // (0x186A5) turns 0xA0000010 into 0xA00186A5.
    PatchChain(view.U32(entry + 16), view.U32(entry + 12), 28, budget,
               [id](uint32_t word) { return (word & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu); });
  }
  return 1;
}

// Old entries are 12 bytes (name, occurrence count, first occurrence) with no header, scope or
// index, so the id comes from the name alone.
int32_t VARI_LoadOld(uint32_t offset, uint32_t size) {
  SWadView view = Wad_View();
  uint64_t budget = ReferenceBudget();
  for (uint32_t at = 0; at + 12 <= size && !GameFile_LoadFailed; at += 12) {
    uint32_t entry = offset + at;
    const char* name;
    if (!view.ReadString(view.U32(entry), name) || !name) {
      GameFile_Damaged("A variable name lies outside the file");
      return 1;
    }
    int32_t id = Code_Variable_FindOrAdd(name);
    if (id < 0) {
      char text[kMessageBytes];
      const SReportName shown = Error_ReportName(name, kMessageNameLimit);
      std::snprintf(text, sizeof(text), "Error on load\nUnable to find variable %.*s%s\n", shown.length, shown.text,
                    shown.marker);
      Error_Show(text, true);
      UnresolvedName();
    }
    PatchChain(view.U32(entry + 8), view.U32(entry + 4), 29, budget,
               [id](uint32_t word) { return (word & 0xF0000000u) | (uint32_t(id) & 0x0FFFFFFFu); });
  }
  return 1;
}

namespace {

// Serves both layouts. The caller must make sure that count entries of 12 bytes fit the chunk,
// since the reads here are not checked against it.
void LoadFunctionEntries(uint32_t first, uint32_t count) {
  SWadView view = Wad_View();
  uint64_t budget = ReferenceBudget();
  for (uint32_t i = 0; i < count && !GameFile_LoadFailed; ++i) {
    uint32_t entry = first + 12 * i;
    const char* name;
    if (!view.ReadString(view.U32(entry), name) || !name) {
      GameFile_Damaged("A function name lies outside the file");
      return;
    }
    int32_t index = -1;
    if (!Code_Function_Find(name, index) || index < 0) {
      char text[kMessageBytes];
      const SReportName shown = Error_ReportName(name, kMessageNameLimit);
      std::snprintf(text, sizeof(text), "Error on load\nUnable to find function %.*s%s\n", shown.length, shown.text,
                    shown.marker);
      Error_Show(text, true);
      UnresolvedName();
    }
    // A function reference uses the whole operand word, both as a 32-bit link and then as the
    // index, so nothing of the old word is kept.
    PatchChain(view.U32(entry + 8), view.U32(entry + 4), 32, budget, [index](uint32_t) { return uint32_t(index); });
  }
}

}  // namespace

int32_t FUNC_Load(uint32_t offset, uint32_t size) {
  if (!Game_NewLayout) return FUNC_LoadOld(offset, size);
  SWadView view = Wad_View();
  // The size test comes first so that size - 4 cannot wrap. The product is 64-bit: a count of
  // 0x20000000 needs 0x180000000 bytes, which 32 bits would cut to 0x80000000.
  if (size < 4 || uint64_t(view.U32(offset)) * 12 > size - 4) {
    GameFile_Damaged("The function list does not fit its chunk");
    return 1;
  }
  uint32_t count = view.U32(offset);
  LoadFunctionEntries(offset + 4, count);
  if (GameFile_LoadFailed) return 1;
  // The locals fill the rest of the chunk after the function list; the fit check above keeps this
  // length from going below zero.
  uint32_t localsAt = offset + 4 + 12 * count;
  Code_Variable_LoadLocals(std::span<const uint8_t>(GameFile.base + localsAt, offset + size - localsAt),
                           std::span<const uint8_t>(GameFile.base, uint32_t(GameFile.size)));
  return 1;
}

int32_t FUNC_LoadOld(uint32_t offset, uint32_t size) {
  LoadFunctionEntries(offset, size / 12);
  return 1;
}

// Can be called again for another game: the previous object is freed first. One object is sized
// for the larger of the global and instance counts.
void Code_CreateGlobalObject() {
  if (GlobalObject) CObjectBase::Free(GlobalObject);
  uint32_t slots = uint32_t(Code_Variable_CellCount(std::max(VARI_GlobalCount, VARI_InstanceCount)));
  GlobalObject = CObjectBase::Alloc(slots, VALUE_UNSET, true);
  GlobalObject->m_pScopeLink = nullptr;
  // It is also the whole scope chain until the object runtime links its
  // namespace object behind it.
  JS_CurrentScope = GlobalObject;
}
