// What a script level gives back, in one place: every way out of a level
// (a return, an exit, running off its end, an exception passing it or
// cutting it back to a handler, a stack overflow's unwind, a frame's own
// code ending) names the offset it stands at and the height it cuts to, and
// VM_GiveBack gives back what lies above that height.
#include <cstring>

#include "foundation/object.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_instruction.h"
#include "interpreter/vm_level_holds.h"
#include "interpreter/vm_operands.h"
#include "interpreter/vm_stack_check.h"

namespace {

// The items of the chain from node that lie wholly more than kept bytes
// under the level's record at base go, but for a value at taken (which a
// run's result took). The chain goes down the cells: the first item within
// kept ends it.
void ReleaseItems(uint8_t* base, const SLeftItems& left, int32_t node, int64_t kept, const uint8_t* taken) {
  const int64_t takenCells = taken ? (base - taken) / 4 : 0;
  for (; node != 0; node = left.nodes[size_t(node)].below) {
    const int32_t item = left.nodes[size_t(node)].item;
    const int64_t cells = item > 0 ? item : -int64_t(item);
    if (4 * cells - (item > 0 ? 16 : 8) < kept) break;
    if (cells == takenCells) continue;
    uint8_t* at = base - 4 * cells;
    if (item > 0) {
      SValue v;
      std::memcpy(&v, at, sizeof v);
      VM_ReleaseStackValue(v, at);
    } else {
      SRefString* text;
      std::memcpy(&text, at, sizeof text);
      if (text) SRefString::Release(text);
    }
  }
}

}  // namespace

void VM_GiveBack(SVMFrame* frame, int32_t at, int64_t kept, int32_t resumeAt, const uint8_t* taken) {
  uint8_t* base = frame->base;
  if (!base) return;
  const VMBuffer* buffer = frame->buffer;
  if (buffer && buffer->leftItems) {
    if (const int32_t node = buffer->leftItems->NodeAt(at)) ReleaseItems(base, *buffer->leftItems, node, kept, taken);
  }
  const int64_t level = VM_LevelDistance(frame, base);
  if (frame->holds) {
    if (resumeAt < 0) VM_ReleaseLevelHolds(frame, base);
    else VM_ReleaseHoldsFrom(frame, level + kept);
  }
  if (VMWithListsOpen) VM_WithUnwind(frame, level + kept);
  if (resumeAt >= 0) {
    // A handler goes on in the level: the finally blocks it leaves drop
    // their completions (its own try record stays for its code to unhook).
    if (VMExceptionRecords) JS_DropLeftFinallies(frame, level, resumeAt);
    return;
  }
  void* chain;
  std::memcpy(&chain, base + offsetof(SVMCallRecord, tryRecord), sizeof chain);
  if (chain) {
    std::memset(base + offsetof(SVMCallRecord, tryRecord), 0, sizeof chain);
    VM_ReleaseTryRecords(frame, base, chain);
  }
}

void VM_GiveBackRunEnd(SVMFrame* frame, const uint8_t* sp, bool resultTaken) {
  const VMBuffer* buffer = frame->buffer;
  const int32_t at = frame->instructionOffset;
  if (!buffer || !buffer->leftItems || VM_FrameEnded(frame) || at < 0) return;
  // A return or an exit ended the code, else it ran off its end. The run's
  // result takes a value or a string's record on top whole.
  uint32_t word;
  std::memcpy(&word, buffer->code + at, sizeof word);
  const uint32_t op = Instr_Opcode(word);
  const int32_t n = buffer->resultBytes ? buffer->resultBytes[buffer->indexOf[at >> 2]] : 0;
  const bool whole = n == 16 || n == VM_RESULT_STRING;
  VM_GiveBack(frame, op == OP_RET || op == OP_EXIT ? at : buffer->size, 0, -1, resultTaken && whole ? sp : nullptr);
}
