// With-blocks: DoPushEnv collects the block's target instances and runs the
// body for the first; DoPopEnv runs it again for each further instance and
// finally restores self and other.
//
// The block's record on the operand stack, always VM_WITH_RECORD_BYTES (40)
// from the bottom up: the saved self (8 bytes), the saved other (8 bytes),
// then three 8-byte words of iteration state, the state word on top:
//   single  0 (the two words beneath unused);
//   pair    the second instance, still to run;
//   many    the marker -1 over the position after the last entry to run,
//           over the instance array (entry 0 null, entries 1.. the
//           instances still to run).
// One size for every form, so what a level holds above a record lies at
// cells preparation knows (vm_stack_check.h).
#include <cstddef>
#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/prefetch.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_frame.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instances.h"
#include "interpreter/vm_operands.h"

namespace {

constexpr int64_t kManyMarker = -1;

// The with-list: the target instances in the order found, each once.
std::vector<CObjectBase*>& WithList() {
  static std::vector<CObjectBase*> list;
  return list;
}

// Moves an instance found again to the end of the list.
void AddFoundAgain(std::vector<CObjectBase*>& list, CObjectBase* instance) {
  for (size_t k = 0; k < list.size(); ++k) {
    if (list[k] != instance) continue;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(k));
    break;
  }
  list.push_back(instance);
}

// The object's live instances (with its descendants'), then those waiting on
// the pending lists, each moved to the end when it was found before.
void CollectObject(std::vector<CObjectBase*>& list, int32_t objectIndex) {
  VM_Instances.appendOfObject(objectIndex, list);
  static std::vector<CObjectBase*> pending;
  pending.clear();
  VM_PendingInstances(objectIndex, pending);
  for (CObjectBase* instance : pending) AddFoundAgain(list, instance);
}

// The state words over the saved self and other at sp: the state word on
// top, the two beneath it.
uint8_t* PushState(uint8_t* sp, int64_t state, int64_t position = 0, CObjectBase** entries = nullptr) {
  sp -= 24;
  VM_Write(sp + 16, entries);
  VM_Write(sp + 8, position);
  VM_Write(sp, state);
  return sp;
}

// Writes the saved self and other at the 16 bytes ending at top; answers the
// position under them.
uint8_t* SaveSelfOther(uint8_t* top, SVMFrame* frame) {
  VM_Write(top - 8, frame->self);
  VM_Write(top - 16, frame->other);
  return top - 16;
}

// The block is skipped; where the error that skips it ended the game's code
// (VM_EndFrame), the frame stays ended.
uint8_t* SkipBlock(uint8_t* sp, SVMFrame* frame, uint32_t word) {
  sp = PushState(sp, 0);
  if (!VM_FrameEnded(frame)) VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
  return sp;
}

// The open with-blocks' instance lists (see VM_WithUnwind): each with its
// frame and its distance from the frame's stack top end.
struct SOpenList {
  const SVMFrame* frame;
  int64_t distance;
  CObjectBase** entries;
};
std::vector<SOpenList>& OpenLists() {
  static std::vector<SOpenList> lists;
  return lists;
}

void NoteOpen(const SVMFrame* frame, const uint8_t* sp, CObjectBase** entries) {
  OpenLists().push_back({frame, frame->stack + frame->stackSize - sp, entries});
  VMWithListsOpen = OpenLists().size();
  // The level marks its record: its end gives the list back if it is open
  // still (a level without the mark opened none, and pays no test for them).
  if (uint8_t* record = frame->base) {
    uintptr_t bits;
    std::memcpy(&bits, record + offsetof(SVMCallRecord, tryRecord), sizeof bits);
    bits |= VM_TRY_WITH_MARK;
    std::memcpy(record + offsetof(SVMCallRecord, tryRecord), &bits, sizeof bits);
  }
}

// The block's list closes: it and any list left open above it go.
void NoteClosed(CObjectBase** entries) {
  std::vector<SOpenList>& lists = OpenLists();
  for (size_t k = lists.size(); k-- > 0;) {
    if (lists[k].entries != entries) continue;
    for (size_t above = k + 1; above < lists.size(); ++above) MemoryManager::Free(lists[above].entries);
    lists.resize(k);
    break;
  }
  VMWithListsOpen = lists.size();
}

}  // namespace

size_t VMWithListsOpen = 0;

void VM_WithUnwind(const SVMFrame* frame, int64_t height) {
  // The lists under the handler's frame's own are those of the frames it
  // runs inside (a built-in's callback is a frame of its own): they stay.
  std::vector<SOpenList>& lists = OpenLists();
  while (!lists.empty() && lists.back().frame == frame && lists.back().distance > height) {
    MemoryManager::Free(lists.back().entries);
    lists.pop_back();
  }
  VMWithListsOpen = lists.size();
}

void VM_WithEndFrame(const SVMFrame* frame) {
  std::vector<SOpenList>& lists = OpenLists();
  while (!lists.empty() && lists.back().frame == frame) {
    MemoryManager::Free(lists.back().entries);
    lists.pop_back();
  }
  VMWithListsOpen = lists.size();
}

VM_HANDLER(DoPushEnv) {
  if (word & (1u << 23)) {
    if (!VM_Holds(frame, sp, 16, "DoPushEnv")) return sp;
    // The target is an object value; the saved self and other take its place.
    SValue value = VM_LoadValue(sp);
    uint8_t* top = sp + 16;
    bool isObject = SValue_Kind(value) == VALUE_OBJECT && value.pObj;
    if (!isObject) {
      VM_ErrorInFrame(frame, "FOo");
      VM_ReleaseStackValue(value, sp);
      return SkipBlock(SaveSelfOther(top, frame), frame, word);
    }
    sp = PushState(SaveSelfOther(top, frame), 0);
    frame->other = frame->self;
    frame->self = value.pObj;
    return sp;
  }

  if (!VM_Holds(frame, sp, 4, "DoPushEnv")) return sp;
  int32_t target = VM_Read<int32_t>(sp);
  sp = SaveSelfOther(sp + 4, frame);
  CObjectBase* oldSelf = frame->self;
  CObjectBase* oldOther = frame->other;

  std::vector<CObjectBase*>& list = WithList();
  list.clear();
  switch (target) {
    case SEL_SELF: case SEL_GLOBAL_OR_SELF:
      if (oldSelf) list.push_back(oldSelf);
      break;
    case SEL_OTHER:
      if (oldOther) list.push_back(oldOther);
      break;
    case SEL_ALL: VM_Instances.appendAll(list); break;
    case SEL_GLOBAL:
      VM_ErrorInFrame(frame, "Cannot use global in with statement");
      return SkipBlock(sp, frame, word);
    case SEL_LOCAL:
      VM_ErrorInFrame(frame, "Cannot use local in with statement");
      return SkipBlock(sp, frame, word);
    default:
      if (target >= 100000) {
        if (CObjectBase* instance = VM_Instances.findLive(target)) list.push_back(instance);
      } else if (target >= 0) {
        CollectObject(list, target);
      }
      break;
  }

  if (list.empty()) return SkipBlock(sp, frame, word);
  frame->other = oldSelf;
  size_t n = list.size();
  if (n == 1) {
    frame->self = list[0];
    if (target == SEL_OTHER) frame->other = oldSelf;
    return PushState(sp, 0);
  }
  if (n == 2) {
    frame->self = list[0];
    return PushState(sp, reinterpret_cast<int64_t>(list[1]));
  }
  // Three or more: the last found runs first, then the others backwards.
  auto* entries = static_cast<CObjectBase**>(MemoryManager::Alloc(n * sizeof(CObjectBase*), __FILE__, __LINE__, false));
  entries[0] = nullptr;
  for (size_t k = 0; k + 1 < n; ++k) entries[k + 1] = list[k];
  frame->self = list[n - 1];
  sp = PushState(sp, kManyMarker, static_cast<int64_t>(n), entries);
  NoteOpen(frame, sp, entries);
  return sp;
}

CObjectBase** VM_WithMany(const uint8_t* sp, const SVMFrame* frame, int64_t& position) {
  if (frame->base - sp < VM_WITH_RECORD_BYTES || VM_Read<int64_t>(sp) != kManyMarker) return nullptr;
  position = VM_Read<int64_t>(sp + 8);
  return VM_Read<CObjectBase**>(sp + 16);
}

void VM_WithSetPosition(uint8_t* sp, int64_t position) { VM_Write(sp + 8, position); }

VM_HANDLER(DoPopEnv) {
  if (!VM_Holds(frame, sp, VM_WITH_RECORD_BYTES, "DoPopEnv")) return sp;
  int64_t state = VM_Read<int64_t>(sp);
  bool leaving = Instr_TypeByte(word) == 0xF0;
  if (state == kManyMarker) {
    auto* entries = VM_Read<CObjectBase**>(sp + 16);
    if (!leaving) {
      int64_t position = VM_Read<int64_t>(sp + 8) - 1;
      if (position > 0 && entries[position]) {
        VM_Write(sp + 8, position);
        frame->self = entries[position];
        // The instances still to run are scattered: fetch the next ones early.
        for (int64_t ahead = position - 1; ahead > 0 && ahead >= position - 2; --ahead) {
          Cache_Prefetch(entries[ahead]);
          Cache_Prefetch(reinterpret_cast<const uint8_t*>(entries[ahead]) + 64);
        }
        VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
        return sp;
      }
    }
    NoteClosed(entries);
    MemoryManager::Free(entries);
  } else if (state != 0 && !leaving) {
    // The pair's second instance runs; the record is a single one's now.
    VM_Write(sp, int64_t(0));
    frame->self = reinterpret_cast<CObjectBase*>(state);
    VM_Jump(frame, frame->instructionOffset + 4 * Instr_BranchOffset(word));
    return sp;
  }
  sp += 24;
  frame->other = VM_Read<CObjectBase*>(sp);
  frame->self = VM_Read<CObjectBase*>(sp + 8);
  return sp + 16;
}
