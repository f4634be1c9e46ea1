// The game's structure as the IDE reads it after connecting (command 2) and
// the debug side file (command 21).
#include <cstring>

#include "foundation/builtins.h"
#include "foundation/console.h"
#include "foundation/game_file.h"
#include "foundation/run_globals.h"
#include "foundation/variable_names.h"
#include "interpreter/builtin_variables.h"
#include "interpreter/code_unit.h"
#include "interpreter/scripts.h"
#include "network/debug_commands.h"
#include "network/debug_game.h"
#include "network/debug_wire.h"
#include "network/net_protocol.h"

namespace {

// Chunk tags: the u32 whose hexadecimal form spells the tag.
constexpr uint32_t Tag(const char (&t)[5]) {
  // The first letter lands in the highest byte: "VER_" becomes 0x5645525F. The array reference
  // takes exactly four characters plus the terminator, so a tag of any other length does not
  // compile.
  return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
         uint32_t(uint8_t(t[3]));
}
constexpr uint32_t kOsType = 3;

// Widened to 64 bits so that the field has one width on 32-bit and 64-bit builds alike.
uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// The list length is unknown until the walk ends, so the count is reserved first and patched in
// afterwards.
void WriteCode(CDebugWriter& out) {
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  for (CCodeUnit* unit = Code_UnitList; unit; unit = unit->next, ++count) {
    out.U32(uint32_t(unit->index));
    out.String(unit->name);
    // A unit that starts partway into its bytecode, or has none, still gets its index and name,
    // but a length of 0 and no bytes.
    if (unit->entryOffset != 0 || !unit->code || !unit->code->code) {
      out.U32(0);
      continue;
    }
    const uint32_t n = uint32_t(unit->code->size);
    // The length leaves out the padding: 10 bytes of bytecode announce 10 and occupy 12.
    out.U32(n);
    out.Raw(unit->code->code, n);
    // Padding to a multiple of 4 counted from the bytecode's own length.
    for (uint32_t p = n; p % 4 != 0; ++p) out.U8(0);
  }
  out.Patch(at, count);
  DebugConsole->Output("%d code buffers added (%d)\n", int(count), int(out.Size()));
}

// An entry's position is its script index, so empty slots are written too instead of being
// skipped.
void WriteScripts(CDebugWriter& out) {
  const size_t at = out.Placeholder();
  uint32_t count = 0;
  for (int32_t i = 0; i < Script_Count; ++i, ++count) {
    CScript* script = Script_Items ? Script_Items[i] : nullptr;
    CCodeUnit* unit = script ? script->GetCode() : nullptr;
    // This marker stands in place of the index and both addresses: 4 bytes come before the name
    // here, 20 in the other branch.
    if (!unit || unit->index < 0 || !unit->code) {
      out.U32(0xFFFFFFFFu);
    } else {
      out.U32(uint32_t(unit->index));
      out.U64(Address(unit->code->code));
      // The second address is where the script itself begins: bytecode at 0x1000 with an entry
      // offset of 0x40 gives 0x1040.
      out.U64(Address(unit->code->code) + uint64_t(unit->entryOffset));
    }
    out.String(Script_GetName(i));
  }
  out.Patch(at, count);
}

// The built-in names here and the string table at the end are written only outside version 2.
// Nothing in the chunk marks their absence, so the reader has to know which kind of game it is
// talking to.
void WriteFunctions(CDebugWriter& out) {
  out.U32(uint32_t(Code_Function_Count));
  for (int32_t i = 0; i < Code_Function_Count; ++i) out.String(Code_Function_Table[i]->name);
  if (!Run_Version2) {
    out.U32(uint32_t(Variable_BuiltIn_Count()));
    for (int32_t i = 0; i < Variable_BuiltIn_Count(); ++i) out.String(Variable_BuiltIn_GetName(i));
  }
  size_t at = out.Placeholder();
  uint32_t n = 0;
  for (int32_t i = 0; i < Code_Variable_GlobalNames.used; ++i) {
    // Unused slots are skipped, so each name carries its own slot number and the count is patched
    // once known.
    if (!Code_Variable_GlobalNames.items[i]) continue;
    out.S32(i);
    out.String(Code_Variable_GlobalNames.items[i]);
    ++n;
  }
  out.Patch(at, n);
  at = out.Placeholder();
  n = 0;
  for (int32_t i = 0; i < Code_Variable_InstanceNames.used; ++i) {
    if (!Code_Variable_InstanceNames.items[i]) continue;
    // Offsets keep the kinds of variable apart: global slot 7 is sent as 7, instance slot 7 as
    // 100007, and the eighth local of a code entry as 200007.
    out.S32(i + 100000);
    out.String(Code_Variable_InstanceNames.items[i]);
    ++n;
  }
  out.Patch(at, n);
  out.U32(uint32_t(Code_Variable_LocalsCount));
  for (int32_t i = 0; i < Code_Variable_LocalsCount; ++i) {
    const SCodeLocals& locals = Code_Variable_Locals[i];
    out.String(locals.codeName);
    out.U32(uint32_t(locals.count));
    for (int32_t k = 0; k < locals.count; ++k) {
      // Numbering restarts for each code entry, so a local's id means something only together with
      // its entry.
      out.S32(k + 200000);
      out.String(locals.names ? locals.names[k] : nullptr);
    }
  }
  if (!Run_Version2) {
    out.U64(Address(Strg_Offsets));
    out.U32(Strg_Count);
    for (uint32_t i = 0; i < Strg_Count; ++i) out.String(Strg_Get(int32_t(i)));
  }
}

// The n-th INST name of the side file, or null.
const char* SideInstanceName(uint32_t n) {
  if (!DebugSide_Data || !DebugSide_Instances || n >= DebugSide_InstanceCount) return nullptr;
  // The index is widened before multiplying, so a large n cannot wrap the offset.
  const uint32_t at = NetProtocol::GetWord(DebugSide_Instances + 4 * uint64_t(n));
  // Like the source entries: the offset of a word holding the text's offset.
  if (at == 0 || uint64_t(at) + 4 > DebugSide_Size) return nullptr;
  // Two hops: if the word at offset 40 holds 200, the name starts at byte 200. The text must also
  // end in a zero byte inside the file, or a reader of the string would run past the data.
  const uint32_t text = NetProtocol::GetWord(DebugSide_Data + at);
  if (text >= DebugSide_Size || !std::memchr(DebugSide_Data + text, 0, DebugSide_Size - text)) return nullptr;
  return reinterpret_cast<const char*>(DebugSide_Data + text);
}

}  // namespace

// Chunks follow one another in a fixed order, so adding or moving one changes the format for the
// IDE.
void Debug_WriteGameStructure(CDebugWriter& out) {
  out.Clear();
  out.U32(NetProtocol::kDebugMagic);
  out.U32(0);
  out.U32(DBG_GAME_STRUCTURE);
  out.U32(Tag("VER_"));
  out.U32(8);
  out.U32(kOsType);
  out.U32(Tag("CODE"));
  WriteCode(out);
  out.U32(Tag("OBJ_"));
  // An unset hook still leaves a zero word, so the next tag stays where the reader expects it.
  if (Debug_Game.writeObjects) Debug_Game.writeObjects(out);
  else out.U32(0);
  out.U32(Tag("SCRT"));
  WriteScripts(out);
  out.U32(Tag("FUNC"));
  WriteFunctions(out);
  out.U32(Tag("CCOD"));
  // The name lookup goes along as a callback; it answers null when no side file is loaded, which
  // the hook has to allow for.
  if (Debug_Game.writeCreationCode) Debug_Game.writeCreationCode(out, SideInstanceName);
  else out.U32(0);
  out.U32(Tag("TMLN"));
  if (Debug_Game.writeTimelines) Debug_Game.writeTimelines(out);
  else out.U32(0);
  // The size at offset 4 counts the whole message, header included, so it is patched last.
  out.Patch(4, uint32_t(out.Size()));
}

// Unlike the structure reply, no command word follows the size. With no side file the reply is 12
// bytes: magic, size and a zero word.
void Debug_WriteZTDebug(CDebugWriter& out) {
  out.Clear();
  out.U32(NetProtocol::kDebugMagic);
  out.U32(0);
  if (DebugSide_Data && DebugSide_Size > 0) out.Raw(DebugSide_Data, DebugSide_Size);
  else out.U32(0);
  out.Patch(4, uint32_t(out.Size()));
}
