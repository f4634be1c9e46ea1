// The stack-shape check that preparation runs over a unit's code after its
// structural checks (targets, operands and ids are known to be sound).
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "interpreter/code_unit.h"

struct SStackCheckFault {
  int32_t offset = 0;
  char detail[200] = {};
};

// The strings and values a script level still holds on its stack where a
// return or an exit leaves it, beneath what it returns, as every path to
// that instruction leaves them (none where paths differ in height): per
// instruction offset, each item's place as the count of 4-byte cells from
// the level's call record to the item's lowest byte, negative for a string
// record's pointer. The level gives them back as it leaves
// (VM_ReleaseLeftItems); a handler's path reaching the instruction drops
// its entry (the walks of the check do not vouch for its shape there).
// The same, per call, of the items beneath the call's arguments: a level
// that an exception leaves or cuts back while it is suspended in the call
// gives them back (VM_ReleaseItemsAtCall).
struct SLeftItems {
  std::unordered_map<int32_t, std::vector<int32_t>> at;
};

// Whether every path from offset 0 and from entryOffset reads each stack
// item as what was pushed, never takes more than its level pushed, and
// meets other paths with the same shape. starts lists the instruction
// offsets; indexOf maps a word offset to its instruction index. endBytes
// (one per instruction) receives, where a path may end after that
// instruction, the bytes of the whole item on top (16 for a value, 0 for none
// that a run's result may take); 0xFF where no path ends.
bool VM_CheckStackShapes(const VMBuffer& buffer, const int32_t* indexOf, const std::vector<int32_t>& starts,
                         int32_t entryOffset, uint8_t* endBytes, SStackCheckFault& fault, SLeftItems* left = nullptr,
                         SLeftItems* atCalls = nullptr);

// When the code falls off its end, the last straight run of instructions
// (none of them a branch, a return, an exit or a with-block edge) is what
// ran last: each of them takes the end bytes of the last one (a form or
// chain that runs several instructions notes the first one's offset).
void VM_SpreadEndOverTail(const VMBuffer& buffer, const std::vector<int32_t>& starts, uint8_t* endBytes);

// Whether the paths from a handler offset of a prepared buffer (where an
// exception resumes its level: the level's stack as the try statement whose
// hook call is at hookOffset found it, levelBytes, and the thrown value on
// it) read each item as what was pushed, as the check above; walked once
// per offset, hook and height. A hook offset of -1 with levelBytes 0: an
// empty stack. Where such a path ends, the buffer's resultBytes take the
// smaller of the bytes found. sendsOn: for a finally block, the offset of
// its own finish call, which sends the exception on (a path ends there).
// False (with the fault) for bad code, an offset that starts no
// instruction, or a height the code never had at the hook.
bool VM_CheckHandlerShapes(VMBuffer& buffer, int32_t offset, int32_t hookOffset, int32_t levelBytes,
                           int32_t sendsOn, SStackCheckFault& fault);
void VM_FreeHandlerShapes(SHandlerShapes* shapes);

// The built-in indices of the try hook and the finish of a finally block,
// which the checks above recognise calls of (registered at start-up).
void VM_SetTryCalls(int32_t tryHook, int32_t finishFinally);

// The offset of the finish call that ends the finally block starting at
// start (-1 when none does): the first one past those of the try
// statements with a finally block begun inside it. A hook's finally offset
// comes from its constant pushes, else from what VM_NoteHookFinally last
// noted for it.
int32_t VM_FinallyBlockEnd(VMBuffer& buffer, int32_t start);
// A try hook call at hookOffset was given finallyOffset (kept with the code).
void VM_NoteHookFinally(VMBuffer& buffer, int32_t hookOffset, int32_t finallyOffset);
