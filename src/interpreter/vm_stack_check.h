// The stack-shape check that preparation runs over a unit's code after its
// structural checks (targets, operands and ids are known to be sound).
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "interpreter/code_unit.h"

struct SStackCheckFault {
  int32_t offset = 0;
  // The fault's text; empty while none was found (only its first byte is
  // cleared: an exception's handler is checked on every throw).
  char detail[200];
  SStackCheckFault() { detail[0] = 0; }
};

// The strings and values a script level's stack holds where the level may
// be given up, as every path there leaves them (none where paths differ in
// height): per instruction offset, each item's place as the count of 4-byte
// cells from the level's call record to the item's lowest byte, negative
// for a string record's pointer. At a return, beneath what it returns; at
// an exit, all; at the code's size, what the code leaves where it runs off
// its end; at any other instruction that may throw, beneath what it takes
// (a call's arguments, a member read's object), however deep. With-block
// records take their one size (VM_WITH_RECORD_BYTES), so the items above
// them are noted too. The level gives them back as it leaves, or where an
// exception cuts its stack (vm_frame.h, VM_GiveBack). A handler's walk
// (VM_CheckHandlerShapes) joins what its paths leave at each place they
// reach with what the unit's own walk and the handler walks before found
// there: only items each has whole at the same cells stay.
//
// A place's items are a chain of nodes, the item nearest the top first,
// each over the node of the items beneath it (node 0: none). Places whose
// stacks hold the same items beneath share their nodes: a long literal's
// elements cost a node each, not a list at each element.
struct SLeftNode {
  int32_t item;
  int32_t below;
};
struct SLeftPlace {
  int32_t height;  // the cells of the level's stack there (beneath what the instruction takes)
  int32_t node;
};
struct SLeftItems {
  std::vector<SLeftNode> nodes{SLeftNode{0, 0}};
  std::unordered_map<uint64_t, int32_t> made;  // (below, item) to its node
  std::unordered_map<int32_t, SLeftPlace> at;
  // Whether a place where a level leaves (a return, an exit, the code's
  // end) holds any item: a level that leaves elsewhere holding nothing
  // looks no further.
  bool atLeaving = false;
  // The node of each place in at, by the place's 4-byte word (0: none; the
  // code's size has a word too), kept with at (Note, Forget): an exception
  // passing a level finds in one read whether its place holds anything.
  std::vector<int32_t> nodeAt;

  int32_t NodeAt(int32_t offset) const {
    const size_t word = size_t(uint32_t(offset) >> 2);
    return word < nodeAt.size() ? nodeAt[word] : 0;
  }
  void Note(int32_t offset, int32_t codeSize, const SLeftPlace& place) {
    at[offset] = place;
    const size_t word = size_t(uint32_t(offset) >> 2);
    if (word >= nodeAt.size()) nodeAt.resize(std::max(word, size_t(uint32_t(codeSize) >> 2)) + 1, 0);
    nodeAt[word] = place.node;
  }
  void Forget(int32_t offset) {
    at.erase(offset);
    const size_t word = size_t(uint32_t(offset) >> 2);
    if (word < nodeAt.size()) nodeAt[word] = 0;
  }

  // The node of item over below.
  int32_t Node(int32_t below, int32_t item);
  // The items both chains hold at the same cells.
  int32_t Common(int32_t a, int32_t b);
};

// Whether a place's item goes where a level's stack is cut back to kept
// bytes under its call record, the value whose lowest byte lies taken cells
// under it staying with a run's result (0: none took one).
inline bool VM_ItemGoes(int32_t item, int64_t kept, int64_t taken) {
  const int64_t cells = item > 0 ? item : -int64_t(item);
  if (4 * cells - (item > 0 ? 16 : 8) < kept) return false;
  return cells != taken;
}

// A run's result where its code ends with a string's record on top: the
// result is that text (a string value holding the record's reference),
// never the record's address read as a number.
constexpr uint8_t VM_RESULT_STRING = 0x88;
// Two paths ending after one instruction: the bytes the run's result takes
// there (nothing where a string's record meets anything else).
inline uint8_t VM_JoinResultBytes(uint8_t have, uint8_t got) {
  if (have == 0xFF || have == got) return got;
  if (got == 0xFF) return have;
  if (have == VM_RESULT_STRING || got == VM_RESULT_STRING) return 0;
  return got < have ? got : have;
}

// The property every prepared buffer holds, whatever code preparation
// accepts (the loader's fuzz target checks it): at each place, the items
// noted lie within the level's stack there and apart from each other, and
// where a frame's own code ends (a return, an exit, its code's end) the run's
// result, which takes the item on top, never takes one that goes; each
// place's node is the one its word holds (NodeAt), and no other word holds
// one. False with the offset and what is wrong.
bool VM_LeftItemsGoOnce(const VMBuffer& buffer, SStackCheckFault& fault);

// Whether every path from offset 0 and from entryOffset reads each stack
// item as what was pushed, never takes more than its level pushed, and
// meets other paths with the same shape. starts lists the instruction
// offsets; indexOf maps a word offset to its instruction index. endBytes
// (one per instruction) receives, where a path may end after that
// instruction, the bytes of the whole item on top (16 for a value,
// VM_RESULT_STRING for a string's record, 0 for none that a run's result
// may take); 0xFF where no path ends.
bool VM_CheckStackShapes(const VMBuffer& buffer, const int32_t* indexOf, const std::vector<int32_t>& starts,
                         int32_t entryOffset, uint8_t* endBytes, SStackCheckFault& fault, SLeftItems* left = nullptr);

// When the code falls off its end, the last straight run of instructions
// (none of them a branch, a return, an exit or a with-block edge) is what
// ran last: each of them takes the end bytes of the last one (a form or
// chain that runs several instructions notes the first one's offset).
void VM_SpreadEndOverTail(const VMBuffer& buffer, const std::vector<int32_t>& starts, uint8_t* endBytes);

// Whether the paths from a handler offset of a prepared buffer (where an
// exception resumes its level: the level's stack as the try statement whose
// hook call is at hookOffset found it, levelBytes, and the thrown value on
// it) read each item as what was pushed, as the check above; walked once
// per offset, hook and height (again when the hook's shape changed since). A hook offset of -1 with levelBytes 0: an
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
