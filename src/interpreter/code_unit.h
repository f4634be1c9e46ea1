// Code units: the game's code entries and their prepared bytecode.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/value.h"

class CGameInstance;
class CObjectBase;
struct SVMFrame;

// An instruction handler: (instruction word, stack pointer, pointer to the
// word after the instruction, running frame) -> new stack pointer.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint32_t* operand, SVMFrame* frame);

class CCodeUnit;
class VMBuffer;

// What a script call of a prepared buffer found its callee to be, valid
// while Code_Generation holds `generation` (0: nothing found yet).
// The form the plain run loop runs an instruction in (0: its handler).
using VMForm = uint16_t;

struct SCallSite {
  CCodeUnit* unit;
  VMBuffer* buffer;      // the callee's prepared code
  const VMForm* forms;
  const uint8_t* code;
  uint32_t generation;
  // Whether the callee's level goes without a locals object: 2 always (it
  // asks for none), 1 unless the object runtime runs, 0 it has one.
  int32_t withoutLocals;
};

// A counted loop's back edge as the run loop's loop forms run it (pushX v;
// push c; add/sub.T.v; pop.v.v v; b L, where L starts pushX v; push k;
// cmp.T.v; bf/bt M): what never changes, decoded once by preparation.
struct SLoopStep {
  double step;   // added to v at each turn (c, or -c for a subtraction)
  double bound;  // k
  int32_t id;    // v's variable id
  // Where the run goes on when it stays in the loop (never the code's end;
  // the loop form knows which outcome of the comparison that is).
  int32_t stayPc, stayIndex;
  int32_t leaveAt;  // the bf/bt's offset: the last instruction run when the run leaves
};

// Grows whenever what a script index calls may change: a script, a code
// unit or a prepared buffer goes or is replaced, the script table changes.
// Never 0.
extern uint32_t Code_Generation;
inline void Code_CalleesChanged() {
  if (++Code_Generation == 0) Code_Generation = 1;
}

struct SHandlerShapes;
struct SLeftItems;

class VMBuffer {
 public:
  VMBuffer() = default;
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;
  virtual ~VMBuffer();

  // Prepares once for threaded dispatch; checks the bytecode first. False
  // (with PrepareError() set) when the code is malformed; nothing is run then.
  bool Prepare();
  bool IsPrepared() const { return handlers != nullptr; }
  const std::string& PrepareError() const { return prepareError; }
  // Whether a byte offset starts an instruction (the end counts); prepared buffers only.
  bool IsInstructionStart(int32_t offset) const;

  int32_t size = 0;           // bytes of bytecode
  int32_t localsCount = 0;
  int32_t argumentWord = 0;
  int32_t entryOffset = 0;        // where runs start besides offset 0 (its unit's entry)
  const uint8_t* code = nullptr;
  VMHandler* handlers = nullptr;  // one per instruction, then a null entry
  int32_t* indexOf = nullptr;     // per 4-byte word: the instruction index there
  int32_t* endOf = nullptr;       // per instruction: the offset after it (where the run goes on)
  // Per instruction: the bytes of the whole item on top that a run ending after
  // it leaves as its result (16 a value; VM_RESULT_STRING a string's record;
  // 0xFF where no run ends).
  uint8_t* resultBytes = nullptr;
  // The handler offsets walked so far and what their walks found
  // (VM_CheckHandlerShapes); null until an exception first takes one.
  SHandlerShapes* handlerShapes = nullptr;
  // The strings and values levels hold on their stacks where they may be
  // given up (vm_stack_check.h); null when there are none anywhere.
  SLeftItems* leftItems = nullptr;
  // Whether a place where a level leaves (a return, an exit, the code's
  // end) holds any of them: a level leaving there that holds nothing else
  // pays this one test (vm_frame.h, VM_GiveBack), and a frame's own code
  // none (its end form is another; raised through SetLeavesItems alone).
  bool leavesItems = false;
  void SetLeavesItems(bool leaves);
  // Per instruction: the form the plain run loop runs it in (0: its handler).
  VMForm* forms = nullptr;
  // The callees the script calls the run loop runs itself found, one entry
  // per instruction from the first such call to the last (null in buffers
  // without them): the entry of instruction i is callSites[i - firstCallSite].
  SCallSite* callSites = nullptr;
  int32_t firstCallSite = 0;
  // The counted loops' back edges the run loop runs as loop forms, one
  // entry per instruction from the first to the last (null in buffers
  // without them). Instruction i's is at loopStepBase + i * sizeof
  // (SLoopStep): the address the entries would start at for instruction 0,
  // so that the loop finds one with a shift and an add.
  SLoopStep* loopSteps = nullptr;
  uintptr_t loopStepBase = 0;
  // Whether the code may read or write its level's locals (a local or
  // local-or-self selector, the enclosing scopes, an argument of an outer
  // scope, or a selector chosen at run time); found by preparation.
  bool reachesLocals = true;
  bool ownsCode = false;          // code is a private copy, freed with the buffer
  const char* name = nullptr;     // the owning unit's name, for messages

 private:
  std::string prepareError;
};

class CCodeUnit {
 public:
  CCodeUnit(int32_t index, bool flag);
  CCodeUnit(const CCodeUnit&) = delete;
  CCodeUnit& operator=(const CCodeUnit&) = delete;
  virtual ~CCodeUnit();

  CCodeUnit* next = nullptr;
  CCodeUnit* prev = nullptr;  // the newer neighbour in the global list; unlinking takes O(1)
  int32_t kind = 1;
  const char* source = nullptr;
  VMBuffer* code = nullptr;
  VMBuffer* lineTable = nullptr;
  const char* sourceText = nullptr;
  const char* name = nullptr;
  int32_t index = -1;
  uint8_t unlisted = 0;
  int32_t entryOffset = 0;
  int32_t localsCount = 0;
  uint16_t argumentCount = 0;
  uint16_t callFlags = 0;

 private:
  void ReadDebugData(int32_t entryIndex);
};

// callFlags bits.
constexpr uint16_t CODE_FLAG_ARGUMENTS_OBJECT = 1;
constexpr uint16_t CODE_FLAG_LOCALS_OUTLIVE = 2;
constexpr uint16_t CODE_FLAG_NO_LOCALS = 4;

// The global list of code units (newest first) and its count. Linked both
// ways, so releasing any unit takes constant time however many there are.
extern CCodeUnit* Code_UnitList;
extern int32_t Code_UnitCount;

// The code-unit table of room and instance creation code.
int32_t Code_AddCodeUnit(int32_t index, bool flag);
CCodeUnit* Code_GetCodeUnit(int32_t slot);
void Code_FreeCodeUnits();

// Runs a unit for self and other; result keeps its content for a unit without code.
void Code_Run(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag);
bool Code_Execute(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag);
bool Code_ExecuteScript(CGameInstance* self, CGameInstance* other, CCodeUnit* unit, SValue* result, int flag);

// Prepares (and so checks) a unit's bytecode at load time. On malformed code
// reports "Error on load\n..." as a fatal error and answers false.
bool Code_PrepareUnit(CCodeUnit* unit);
