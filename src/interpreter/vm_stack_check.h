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
