// libFuzzer target over the requests the IDE debugger sends: the first byte
// picks what reads the rest. 0: a watch or breakpoint condition (its layout
// and fix-ups), then run as the debugger runs it when its code calls nothing
// (no word of it, instruction or operand, has the opcode of a call or of a
// break word, which may call): errors, the bound of instructions and the
// result are the evaluation's; otherwise one of the answered commands, read
// with a list, a map, a grid and a buffer in existence for it to name.
#include <cstdint>

#include "foundation/value.h"
#include "fuzz_support.h"
#include "interpreter/vm_instruction.h"
#include "library/library_services.h"
#include "network/debug_commands.h"
#include "network/debug_wire.h"

namespace {

bool Setup() {
  fuzz::QuietRunner();
  InitDSFunctions();
  InitBufferFunctions();
  fuzz::CallDrop("ds_list_add", {fuzz::Real(fuzz::CallReal("ds_list_create", {})), fuzz::Real(1), fuzz::Text("two")});
  fuzz::CallDrop("ds_map_add", {fuzz::Real(fuzz::CallReal("ds_map_create", {})), fuzz::Text("k"), fuzz::Real(3)});
  fuzz::CallDrop("ds_grid_create", {fuzz::Real(3), fuzz::Real(2)});
  fuzz::CallDrop("buffer_create", {fuzz::Real(64), fuzz::Real(1), fuzz::Real(1)});
  return true;
}

// Whether no 4-byte word of the code could start a call.
bool CallsNothing(const std::vector<uint8_t>& code) {
  for (size_t at = 0; at + 4 <= code.size(); at += 4) {
    const uint32_t w = uint32_t(code[at]) | uint32_t(code[at + 1]) << 8 | uint32_t(code[at + 2]) << 16 |
                       uint32_t(code[at + 3]) << 24;
    if (Instr_Opcode(w) == OP_CALL || Instr_Opcode(w) == OP_BREAK) return false;
  }
  return true;
}

constexpr uint32_t kCommands[] = {DBG_FRAME_STATUS, DBG_INSTANCES, DBG_OBJECTS, DBG_VM_STATE, DBG_ARRAYS,
                                  DBG_DS,           DBG_PING,      DBG_BUFFERS, DBG_SET_DS,   DBG_SURFACES};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = Setup();
  (void)ready;
  if (size == 0) return 0;
  const uint8_t pick = data[0];
  CDebugReader in(data + 1, size - 1);
  if (pick == 0) {
    SDebugWatch watch;
    if (Debug_ReadWatch(in, watch) && CallsNothing(watch.code)) {
      SValue result{};
      Debug_EvaluateWatch(watch, result);
      SValue_Clear(result);
    }
  } else {
    CDebugWriter out;
    Debug_ReadCommand(kCommands[(pick - 1) % (sizeof kCommands / sizeof kCommands[0])], out, in);
  }
  fuzz::ResetErrors();
  return 0;
}
