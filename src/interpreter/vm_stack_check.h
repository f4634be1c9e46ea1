// The stack-shape check that preparation runs over a unit's code after its
// structural checks (targets, operands and ids are known to be sound).
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/code_unit.h"

struct SStackCheckFault {
  int32_t offset = 0;
  char detail[200] = {};
};

// Whether every path from offset 0 and from entryOffset reads each stack
// item as what was pushed, never takes more than its level pushed, and
// meets other paths with the same shape. starts lists the instruction
// offsets; indexOf maps a word offset to its instruction index. endBytes
// (one per instruction) receives, where a path may end after that
// instruction, the bytes of the whole item on top (16 for a value, 0 for none
// that a run's result may take); 0xFF where no path ends.
bool VM_CheckStackShapes(const VMBuffer& buffer, const int32_t* indexOf, const std::vector<int32_t>& starts,
                         int32_t entryOffset, uint8_t* endBytes, SStackCheckFault& fault);

// When the code falls off its end, the last straight run of instructions
// (none of them a branch, a return, an exit or a with-block edge) is what
// ran last: each of them takes the end bytes of the last one (a form or
// chain that runs several instructions notes the first one's offset).
void VM_SpreadEndOverTail(const VMBuffer& buffer, const std::vector<int32_t>& starts, uint8_t* endBytes);

// Whether the paths from a handler offset of a prepared buffer (where an
// exception resumes its level, the thrown value alone on the level's
// stack) read each item as what was pushed, as the check above; walked
// once per offset. Where such a path ends, the buffer's resultBytes take
// the smaller of the bytes found. False (with the fault) for bad code, or
// an offset that starts no instruction.
bool VM_CheckHandlerShapes(VMBuffer& buffer, int32_t offset, SStackCheckFault& fault);
void VM_FreeHandlerShapes(SHandlerShapes* shapes);
