// Frames, the pooled operand stack and the run loop.
#include "interpreter/vm_frame.h"

#include <sys/mman.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/console.h"
#include "foundation/game_file.h"
#include "foundation/gc_hooks.h"
#include "foundation/memory.h"
#include "foundation/object.h"
#include "foundation/report_name.h"
#include "foundation/run_globals.h"
#include "foundation/test_settings.h"
#include "foundation/threads.h"
#include "interpreter/vm_break.h"
#include "interpreter/vm_error.h"
#include "interpreter/vm_exceptions.h"
#include "interpreter/vm_handlers.h"
#include "interpreter/vm_instruction.h"
#include "interpreter/vm_level_holds.h"
#include "interpreter/vm_stack_check.h"
#include "interpreter/object_ops.h"

SVMFrame* VMCurrentFrame = nullptr;
bool VMStartsEvaluation = false;
const SVMFrame* VMEvaluationFrame = nullptr;
SValue* VMArguments = nullptr;
int32_t VMArgumentCount = 0;
int32_t VMLevelLimit = INT32_MAX;
// (Before the bounds below that derive from it, in this file; a constant in
// a build without the test settings.)
const int32_t VMMaxScriptLevels = int32_t(TestLimits_Get("recursion", VM_MAX_SCRIPT_LEVELS));

namespace {

// The stack-chunk pool: chunks of 33 x 32768 + 16 bytes, each linked through
// its first 8 bytes; 31 aligned blocks of each are free, the highest taken
// first. The free blocks are those given back (freeList, linked through their
// first 8 bytes, last in first out), then those of the newest chunk never
// taken (fresh down to freshEnd). A fresh block is filled (0x78, its first 8
// bytes linking the next block down) only when taken, as if the whole chunk
// had been filled and linked when made, so untaken blocks cost no pages; of
// a block only the first VM_STACK_SIZE bytes are filled, the part a stack
// uses (the rest is never addressed). Chunks are never freed during the run.
struct SStackPool {
  uint8_t* chunks = nullptr;
  uint8_t* freeList = nullptr;
  uint8_t* fresh = nullptr;
  uint8_t* freshEnd = nullptr;
  int32_t chunkCount = 0;
  int32_t inUse = 0;
  int32_t freeCount = 0;
} g_pool;

constexpr uint64_t kChunkBytes = 33ull * VM_STACK_CHUNK + 16;
constexpr int32_t kBlocksPerChunk = 31;
constexpr uint8_t kStackChunkFill = 0x78;

uint8_t*& Link(uint8_t* p) { return *reinterpret_cast<uint8_t**>(p); }

void RefillPool() {
  auto* chunk = static_cast<uint8_t*>(MemoryManager::Alloc(kChunkBytes, __FILE__, __LINE__, false));
  Link(chunk) = g_pool.chunks;
  g_pool.chunks = chunk;
  ++g_pool.chunkCount;
  uintptr_t first = (reinterpret_cast<uintptr_t>(chunk) + 16 + VM_STACK_CHUNK - 1) & ~uintptr_t(VM_STACK_CHUNK - 1);
  g_pool.freshEnd = reinterpret_cast<uint8_t*>(first);
  g_pool.fresh = g_pool.freshEnd + uintptr_t(kBlocksPerChunk - 1) * VM_STACK_CHUNK;
  g_pool.freeCount += kBlocksPerChunk;
}

uint8_t* TakeFresh() {
  uint8_t* block = g_pool.fresh;
  uint8_t* next = block == g_pool.freshEnd ? nullptr : block - VM_STACK_CHUNK;
  g_pool.fresh = next;
  Memory_Prefault(block, VM_STACK_SIZE);
  std::memset(block, kStackChunkFill, VM_STACK_SIZE);
  Link(block) = next;
  return block;
}

// The block a run gave back last, held apart from the free list: taking it
// again reads nothing from its far end (where the list links lie).
uint8_t* g_lastBlock = nullptr;

uint8_t* TakeBlock() {
  if (uint8_t* block = std::exchange(g_lastBlock, nullptr)) {
    ++g_pool.inUse;
    --g_pool.freeCount;
    return block;
  }
  if (!g_pool.freeList && !g_pool.fresh) RefillPool();
  ++g_pool.inUse;
  --g_pool.freeCount;
  if (!g_pool.freeList) return TakeFresh();
  uint8_t* block = g_pool.freeList;
  g_pool.freeList = Link(block);
  return block;
}

bool InPool(const uint8_t* p) {
  for (uint8_t* chunk = g_pool.chunks; chunk; chunk = Link(chunk))
    if (p >= chunk && p < chunk + kChunkBytes) return true;
  return false;
}

// Gives back a stack block. pooled: the stack never grew (a grown one is
// larger than a pool block), so the block is the pool's without looking.
void GiveBack(uint8_t* memory, bool pooled) {
  if (pooled || InPool(memory)) {
    --g_pool.inUse;
    ++g_pool.freeCount;
    if (!g_lastBlock) {
      g_lastBlock = memory;
      return;
    }
    Link(memory) = g_pool.freeList;
    g_pool.freeList = memory;
  } else {
    MemoryManager::Free(memory);
  }
}

// Grown stacks lie at the top end of a reserved address range of
// VM_STACK_MAX_SIZE bytes: growing moves the start down and nothing is
// copied; pages are only committed once touched. One released range is
// kept for the next deep run, with the pages of its top 8 MiB.
uint8_t* g_spareRange = nullptr;
constexpr int32_t kKeptStackBytes = 8 << 20;

uint8_t* TakeReservation() {
  if (g_spareRange) return std::exchange(g_spareRange, nullptr);
  void* range = mmap(nullptr, size_t(VM_STACK_MAX_SIZE), PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(range, size_t(VM_STACK_MAX_SIZE), MADV_HUGEPAGE);  // fewer faults while it fills
#endif
  return static_cast<uint8_t*>(range);
}

// Gives back a stack: a pool block, a heap block, or a reserved range of
// which size bytes below its end were in use.
void ReleaseStack(uint8_t* stack, int32_t size, uint8_t* range) {
  if (!range) {
    GiveBack(stack, size == VM_STACK_SIZE);
    return;
  }
  if (g_spareRange) {
    munmap(range, size_t(VM_STACK_MAX_SIZE));
    return;
  }
  // The pages of the top end stay for the next run; deeper ones go back.
  if (size > kKeptStackBytes) {
#ifdef MADV_FREE
    madvise(range + VM_STACK_MAX_SIZE - size, size_t(size - kKeptStackBytes), MADV_FREE);
#else
    madvise(range + VM_STACK_MAX_SIZE - size, size_t(size - kKeptStackBytes), MADV_DONTNEED);
#endif
  }
  g_spareRange = range;
}

// The run's result: the item on top where the code ended, as many bytes of
// it as preparation found whole there, the rest zero (a typed item reads as
// a real's bits). A run that an error ended takes nothing (VM_EndFrame moved
// its instruction offset past the code).
void CopyResult(const SVMFrame* frame, const uint8_t* sp, SValue* result) {
  const VMBuffer* b = frame->buffer;
  int32_t at = frame->instructionOffset;
  if (!b || !b->resultBytes || at < 0 || at >= b->size) return;
  int32_t n = b->resultBytes[b->indexOf[at >> 2]];
  if (n == VM_RESULT_STRING && frame->base - sp >= 8) {
    // The record's reference moves to the result (the run's end leaves it).
    SValue text;
    std::memcpy(&text.pRefString, sp, sizeof text.pRefString);
    text.flags = 0;
    text.kind = VALUE_STRING;
    *result = text;
    return;
  }
  if (n == 0 || n > 16 || frame->base - sp < n) return;
  uint8_t bytes[sizeof(SValue)] = {};
  std::memcpy(bytes, sp, static_cast<size_t>(n));
  std::memcpy(static_cast<void*>(result), bytes, sizeof bytes);
}

void ReleaseValue(SValue& v) {
  if (SValue_NeedsRelease(v)) SValue_Free(v);
}

}  // namespace

bool VM_ReportStackUnderflow(SVMFrame* frame, const char* who) {
  VM_ErrorInFrame(frame, "%s :: Execution Error - stack underflow", who);
  VM_EndFrame(frame);
  return false;
}

SVMStackPoolStats VM_StackPoolStats() { return {g_pool.chunkCount, g_pool.inUse, g_pool.freeCount}; }

namespace {

// Locals objects of finished runs, kept with their cells for the next run.
// Only outside the object runtime (there a collection may still reach an
// object after its run), and only objects the run left as it found them.
constexpr int32_t kSpareLocals = 16;
CObjectBase* g_spareLocals[kSpareLocals];
int32_t g_spareLocalsCount = 0;

bool Reusable(const CObjectBase* o) {
  return !Game_ObjectRuntime && o->m_kind == OBJECT_KIND_PLAIN && o->m_slots && !o->m_pPropertyMap &&
         !o->m_pScopeLink && !o->m_pPrototype && !o->m_pPattern && !o->m_pOperations && o->m_flags == OBJECT_FLAG_EXTENSIBLE && o->m_defaultKind == VALUE_UNSET;
}

}  // namespace

CObjectBase* VM_CreateLocals(int32_t count) {
  uint32_t n = static_cast<uint32_t>(count > 0 ? count : 0);
  if (g_spareLocalsCount > 0 && !Game_ObjectRuntime) {
    CObjectBase* locals = g_spareLocals[g_spareLocalsCount - 1];
    if (locals->m_slotCapacity >= n && n > 0) {
      --g_spareLocalsCount;
      // As a fresh object: every cell unset, entered in the object table.
      for (uint32_t i = 0; i < n; ++i) {
        locals->m_slots[i].ptr = nullptr;
        locals->m_slots[i].flags = 0;
        locals->m_slots[i].kind = VALUE_UNSET;
      }
      locals->m_slotCount = n;
      ObjectTable_Enter(locals);
      locals->m_generation = 0;
      locals->m_creationStamp = GC_CollectionStamp;
      return locals;
    }
  }
  CObjectBase* locals = CObjectBase::Alloc(n, VALUE_UNSET, true);
  locals->m_pClassName = "Locals";
  locals->m_pPrototype = nullptr;
  return locals;
}

void VM_FreeLocals(CObjectBase* locals) {
  if (!locals) return;
  if (g_spareLocalsCount == kSpareLocals || !Reusable(locals)) {
    CObjectBase::Free(locals);
    return;
  }
  // What Free does, less giving back the cells' memory.
  ObjectTable_Leave(locals);
  locals->m_tableIndex = -1;
  locals->m_generation = 0;
  for (uint32_t i = 0; i < locals->m_slotCount; ++i) ReleaseValue(locals->m_slots[i]);
  locals->m_pClassName = "Locals";
  g_spareLocals[g_spareLocalsCount++] = locals;
}

uint8_t* VM_GrowStack(SVMFrame* frame, uint8_t* sp) {
  uint8_t* old = frame->stack;
  int32_t oldSize = frame->stackSize;
  // Doubling keeps the cost linear in the depth reached. Items are only
  // read after they were written, so the new part needs no clearing.
  int32_t added = oldSize <= VM_STACK_MAX_SIZE / 2 ? oldSize
                  : oldSize < VM_STACK_MAX_SIZE     ? VM_STACK_MAX_SIZE - oldSize
                                                    : VM_STACK_SIZE;
  if (added < VM_STACK_SIZE) added = VM_STACK_SIZE;
  int32_t newSize = oldSize + added;
  if (frame->reservation && newSize <= VM_STACK_MAX_SIZE) {
    // In place: the top end stays where it is, so nothing moves.
    frame->stack = old - added;
    frame->stackSize = newSize;
    return sp;
  }
  uint8_t* range = newSize <= VM_STACK_MAX_SIZE ? TakeReservation() : nullptr;
  uint8_t* grown = range ? range + VM_STACK_MAX_SIZE - newSize
                         : static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(newSize), __FILE__, __LINE__, false));
  std::memcpy(grown + added, old, static_cast<size_t>(oldSize));
  std::ptrdiff_t shift = (grown + added) - old;
  auto moved = [&](auto* p) {
    auto* bytes = reinterpret_cast<uint8_t*>(p);
    return (bytes >= old && bytes <= old + oldSize) ? reinterpret_cast<decltype(p)>(bytes + shift) : p;
  };
  sp = moved(sp);
  frame->base = moved(frame->base);
  frame->args = moved(frame->args);
  VMArguments = moved(VMArguments);
  ReleaseStack(old, oldSize, frame->reservation);
  frame->stack = grown;
  frame->stackSize = newSize;
  frame->reservation = range;
  return sp;
}

namespace {

// Runs started inside runs in a game without the object runtime (there the
// levels of the running frames hold them): each weighs VM_NATIVE_LEVEL_COST
// of the bound of script levels, as with the object runtime.
const int32_t kMaxNestedRuns = VMMaxScriptLevels / VM_NATIVE_LEVEL_COST;
int32_t g_nestedRuns = 0;

void RunFrame(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, SValue* result, CObjectBase* locals,
              int32_t argc, SValue* args, CObjectBase* argumentsObject);

// The nested run that may not start: a debugger's evaluation in a paused
// game fails alone; otherwise an object-runtime game gets the RangeError of
// endless recursion, any other the runtime error of a stack overflow (which
// ends the calling run when errors are ignored).
void RefuseNestedRun(const CCodeUnit* unit, const char* why) {
  if (VMStartsEvaluation) {
    VMStartsEvaluation = false;
    VMErrorRaised = true;
    return;
  }
  if (Game_ObjectRuntime) {
    VM_ObjectOps.throwRangeError("Maximum call stack size exceeded");
    return;
  }
  const SReportName name = Error_ReportName(unit->name ? unit->name : "<unnamed>", kMessageNameLimit);
  VM_ErrorInFrame(VMCurrentFrame, "Execution Error - stack overflow running %.*s%s: runs started inside runs %s",
                  name.length, name.text, name.marker, why);
}

// A run started inside a run, counted while it runs however it is left
// (apart from VM_ExecuteCode, whose every run would pay the guard's frame).
[[gnu::noinline]] void RunNested(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, SValue* result,
                                 CObjectBase* locals, int32_t argc, SValue* args, CObjectBase* argumentsObject) {
  struct SNestedRun {
    SNestedRun() { ++g_nestedRuns; }
    ~SNestedRun() { --g_nestedRuns; }
  } nested;
  RunFrame(unit, self, other, result, locals, argc, args, argumentsObject);
}

}  // namespace

void VM_ExecuteCode(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, SValue* result, CObjectBase* locals,
                    int32_t argc, SValue* args, int32_t ignored, CObjectBase* argumentsObject) {
  if (!unit || !unit->code) return;
  // A game a fatal error ended runs no more of its code (vm_error.h): the
  // frame's way into a run loop (RunFrame) refuses it, so that a run pays
  // for the end nothing beyond a test it makes anyway, and the trace does
  // not name it. Nothing else on the way there is kept from it: every unit
  // was prepared at load, and what a failed check or a refused nested run
  // would say is dropped as every report after the first fatal one is (a
  // RangeError as every throw while the end's delivery is pending), the end
  // it would repeat changing nothing.
  VMBuffer* buffer = unit->code;
  // Prepared once; a prepared buffer's start is an instruction start.
  if (__builtin_expect(!buffer->IsPrepared(), 0)) {
    if (!buffer->Prepare()) {
      VM_Error("%s", buffer->PrepareError().c_str());
      return;
    }
  }
  if (unit->entryOffset != 0 &&
      (unit->entryOffset < 0 || unit->entryOffset > buffer->size || !buffer->IsInstructionStart(unit->entryOffset))) {
    const SReportName name = Error_ReportName(unit->name ? unit->name : "<unnamed>", kMessageNameLimit);
    VM_Error("Invalid code in %.*s%s: entry offset %d is not an instruction start", name.length, name.text,
             name.marker, unit->entryOffset);
    return;
  }
  if (Run_TraceScripts && !VMRunGates.gameCodeEnded) DebugConsole->Output("script = %s\n", unit->name);
  if (!VMCurrentFrame) return RunFrame(unit, self, other, result, locals, argc, args, argumentsObject);
  // A run that a built-in starts while code runs (action_execute_script,
  // event_user, a script run by a function value) is a level of that code:
  // past the bound of levels it does not start. Where the thread's stack
  // runs low it goes on on a fresh one, as calls from native code do.
  if (Game_ObjectRuntime ? VMLevelLimit - VMCurrentFrame->depth < VM_NATIVE_LEVEL_COST
                         : g_nestedRuns >= kMaxNestedRuns)
    return RefuseNestedRun(unit, "nest too deep");
  auto run = [&] { RunNested(unit, self, other, result, locals, argc, args, argumentsObject); };
  if (Thread_StackHasRoom(VM_FRESH_STACK_BELOW)) return run();
  if (Thread_StackUsed() < VM_MAX_NATIVE_STACK_BYTES && Thread_RunOnFreshStack(run)) return;
  if (!Thread_StackHasRoom(VM_STACK_RESERVE_BYTES)) return RefuseNestedRun(unit, "have used up the native stack");
  run();
}

namespace {

// What a run changes of the interpreter's state (the frame chain, the
// argument globals, the bound of levels, the debugger's evaluation mark, its
// stack, locals, entry arguments and the records its levels hold), given
// back however the run is left:
// at its end, after its error, or by an exception that leaves it (an exit
// that unwinds, a report that could not be made). A frame older than it
// never sees one that is gone.
class CRunLevel {
 public:
  CRunLevel(SVMFrame& frame, SValue* olderArgs, int32_t olderArgCount)
      : m_frame(frame),
        m_olderArgs(olderArgs),
        m_olderArgCount(olderArgCount),
        m_olderLevelLimit(VMLevelLimit),
        m_olderEvaluation(VMEvaluationFrame) {}
  CRunLevel(const CRunLevel&) = delete;
  CRunLevel& operator=(const CRunLevel&) = delete;
  ~CRunLevel() {
    VMEvaluationFrame = m_olderEvaluation;
    if (VM_FrameEndsWithRecords()) VM_EndFrameRecords(&m_frame);
    if (m_frame.holds) VM_ReleaseFrameHolds(&m_frame);
    // Entry arguments still on the stack (a frame ended by an error, or a run
    // whose code never took them) are released here.
    for (int32_t i = 0; i < m_frame.argc; ++i) ReleaseValue(m_frame.args[i]);
    if (m_frame.older) m_frame.older->newer = nullptr;
    VMCurrentFrame = m_frame.older;
    VMLevelLimit = m_olderLevelLimit;
    VMArguments = m_olderArgs;
    VMArgumentCount = m_olderArgCount;
    if (m_frame.localsShared == 0 && m_frame.locals) {
      VM_FreeLocals(m_frame.locals);
      m_frame.locals = nullptr;
    }
    ReleaseStack(m_frame.stack, m_frame.stackSize, m_frame.reservation);
  }
  int32_t OlderLevelLimit() const { return m_olderLevelLimit; }

 private:
  SVMFrame& m_frame;
  SValue* const m_olderArgs;
  const int32_t m_olderArgCount;
  const int32_t m_olderLevelLimit;
  const SVMFrame* const m_olderEvaluation;
};

void RunFrame(CCodeUnit* unit, CObjectBase* self, CObjectBase* other, SValue* result, CObjectBase* locals,
              int32_t argc, SValue* args, CObjectBase* argumentsObject) {
  VMBuffer* buffer = unit->code;
  if (argc < 0 || !args) argc = 0;

  // Every field set one by one: a cleared frame costs a string store.
  SVMFrame frame;
  frame.newer = nullptr;
  frame.older = nullptr;
  frame.localsShared = 0;
  frame.locals = nullptr;
  frame.handlerIndex = 0;
  frame.depth = 0;
  frame.instructionOffset = 0;
  frame.reservation = nullptr;
  frame.holds = nullptr;
  frame.self = self;
  frame.other = other;
  frame.stack = TakeBlock();
  frame.stackSize = VM_STACK_SIZE;
  frame.buffer = buffer;
  frame.unit = unit;
  frame.pc = unit->entryOffset;

  // Entry arguments end 16 bytes below the top; the base record lies under them.
  uint8_t* top = frame.stack + frame.stackSize;
  // Arguments that would not leave room for the base record and a working
  // stack are cut to what fits.
  int32_t maxArgs = (VM_STACK_SIZE - 16 - static_cast<int32_t>(sizeof(SVMCallRecord)) - 2048) / 16;
  if (argc > maxArgs) argc = maxArgs;
  auto* entryArgs = reinterpret_cast<SValue*>(top - 16 - 16 * argc);
  for (int32_t i = 0; i < argc; ++i) {
    entryArgs[i].kind = VALUE_UNDEFINED;
    SValue_Copy(entryArgs[i], args[i]);
  }
  frame.args = entryArgs;
  frame.argc = argc;
  SValue* savedArgs = VMArguments;
  int32_t savedArgCount = VMArgumentCount;
  frame.olderArgs = savedArgs;
  frame.olderArgCount = savedArgCount;
  VMArguments = entryArgs;
  VMArgumentCount = argc;

  // The base record: zero but for its base offset, written in place.
  frame.base = reinterpret_cast<uint8_t*>(entryArgs) - sizeof(SVMCallRecord);
  // Copied from a constant: a cleared block compiles to a string store, slow to start.
  static constexpr SVMCallRecord kBaseRecord{0, 0, -1, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0};
  std::memcpy(frame.base, &kBaseRecord, sizeof kBaseRecord);

  SVMFrame* previous = VMCurrentFrame;
  if (previous) previous->newer = &frame;
  frame.older = previous;
  // From here the run's level gives back what the run changes, however it is left.
  const CRunLevel level(frame, savedArgs, savedArgCount);
  VMCurrentFrame = &frame;
  if (Game_ObjectRuntime)
    VMLevelLimit = previous ? level.OlderLevelLimit() - previous->depth - VM_NATIVE_LEVEL_COST : VMMaxScriptLevels;

  const int32_t localsCount = VARI_LocalCount > buffer->localsCount ? VARI_LocalCount : buffer->localsCount;
  if (locals) {
    frame.locals = locals;
    frame.localsShared = 1;
  } else if ((localsCount <= 0 || !buffer->reachesLocals) && !Game_ObjectRuntime) {
    // A locals object without slots, or one the code never reaches, holds
    // nothing a script could see.
    frame.locals = nullptr;
    frame.localsShared = 1;
  } else {
    frame.locals = VM_CreateLocals(localsCount);
    frame.localsShared = 0;
  }
  if (Game_ObjectRuntime && frame.locals) {
    CGCOwnerHold hold(frame.locals);
    SValue* cell = frame.locals->m_slots ? (frame.locals->m_slotCount > 0 ? &frame.locals->m_slots[0] : nullptr)
                                         : frame.locals->GetOrAddMapValue(0);
    if (cell) {
      uint32_t k = SValue_Kind(*cell);
      if (k == VALUE_STRING || k == VALUE_ARRAY) SValue_Free(*cell);
      cell->pObj = argumentsObject;
      cell->flags = 5;
      cell->kind = VALUE_OBJECT;
    }
  }

  // A debugger evaluation's bound is kept by the debug loop. An evaluation
  // always runs within its bound, so only that loop's frames look at the
  // debugger's mark (the level gives the outer one back).
  try {
#if VANTOR_TEST_SETTINGS
    CMemoryScriptSpan onScriptPath;  // where the refusals of VANTOR_TEST_FAIL_ALLOC are made
#endif
    // One test of what keeps a run off the plain loop (vm_error.h): a game
    // whose code ended starts nothing here, the frame is given back unrun.
    if (VM_Debugger.isConnected() || VMRunGates.Any()) {
      if (VMRunGates.gameCodeEnded) return;
      if (VMStartsEvaluation) VMEvaluationFrame = &frame;
      VMStartsEvaluation = false;
      VM_RunDebug(&frame, result, false);
    } else {
      VM_Run(&frame, result);
    }
  } catch (const std::bad_alloc&) {
    // Memory refused to the code or a built-in it called (what they held is
    // given back as the exception leaves them): a runtime error, and the
    // frame's code ends. It names the code that met it: a script the frame's
    // code called runs in the frame.
    const char* running = VM_FrameName(&frame) ? VM_FrameName(&frame) : unit->name;
    const SReportName shown = Error_ReportName(running ? running : "<unnamed>", kMessageNameLimit);
    VM_ErrorInFrame(&frame, "Out of memory running %.*s%s", shown.length, shown.text, shown.marker);
    VM_EndFrame(&frame);
  }
}


// A script level ran off its end: it yields the real 0.
uint8_t* FallOffLevel(SVMFrame* frame) { return VM_PushRunOffResult(VM_RunOffScript(frame)); }

// After an instruction: grows the stack when it runs low, and ends the frame
// when the code took more from the stack than its level pushed (it would eat
// into the call record below; the frame's pc is at its end then).
[[gnu::noinline]] uint8_t* CheckStack(SVMFrame* frame, uint8_t* sp) {
  if (VM_StackLow(frame, sp)) sp = VM_GrowStack(frame, sp);
  if (sp > frame->base) {
    const SReportName name = Error_ReportName(VM_FrameName(frame) ? VM_FrameName(frame) : "<unnamed>",
                                              kMessageNameLimit);
    VM_ErrorInFrame(frame, "Execution Error - stack underflow in %.*s%s", name.length, name.text, name.marker);
    VM_EndFrame(frame);
    sp = frame->base;
  }
  return sp;
}

inline bool StackNeedsCheck(const SVMFrame* frame, const uint8_t* sp) {
  return __builtin_expect(VM_StackLow(frame, sp) || sp > frame->base, 0);
}

// The debug loop: decodes each handler from the opcode table (so patched
// break words are seen and fast forms are not used) and gives the debugger
// its look before each instruction.
void RunDebug(SVMFrame* frame, SValue* result) {
  uint8_t* sp = frame->base;
  int32_t savedArgCount = VMArgumentCount;
  VMCurrentFrame = frame;
  for (;;) {
    int32_t index = frame->buffer->indexOf[frame->pc >> 2];
    frame->handlerIndex = index + 1;
    while (frame->pc < frame->buffer->size) {
      int32_t pc = frame->pc;
      frame->instructionOffset = pc;
      const auto* word = reinterpret_cast<const uint32_t*>(frame->buffer->code + pc);
      VM_DebugBeforeInstruction(frame);
      if (frame->pc != pc) continue;  // the debugger ended or moved the frame
      VMHandler handler = VM_OpcodeTable[Instr_Opcode(*word)];
      frame->pc = pc + Instr_Length(*word);
      sp = handler(*word, sp, word + 1, frame);
      if (StackNeedsCheck(frame, sp)) {
        sp = CheckStack(frame, sp);
        if (frame->pc >= frame->buffer->size) break;
      }
      frame->handlerIndex++;
    }
    if (JS_ExceptionState.deliveryPending) {
      if (JS_DeliverException(frame, sp)) continue;
      break;
    }
    if (frame->depth <= 0) break;
    sp = FallOffLevel(frame);
  }
  VMArgumentCount = savedArgCount;
  if (result && sp < frame->base) CopyResult(frame, sp, result);
  if (frame->buffer->leavesItems) VM_GiveBackRunEnd(frame, sp, result && sp < frame->base);
}

}  // namespace

void VM_Run(SVMFrame* frame, SValue* result) { VM_RunPlain(frame, result); }

uint8_t* VM_CheckStack(SVMFrame* frame, uint8_t* sp) { return CheckStack(frame, sp); }
uint8_t* VM_FallOffLevel(SVMFrame* frame) { return FallOffLevel(frame); }
void VM_CopyResult(const SVMFrame* frame, const uint8_t* sp, SValue* result) { CopyResult(frame, sp, result); }

void VM_RunDebug(SVMFrame* frame, SValue* result, bool freeLocals) {
  RunDebug(frame, result);
  if (freeLocals && frame->localsShared > 0 && frame->locals) {
    CObjectBase::Free(frame->locals);
    frame->locals = nullptr;
  }
}
